# The disk's commands. `make run` builds and starts it, `make test` runs every test.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
WIN32_BUILD ?= build-win32
WIN64_BUILD ?= build-win64
INSTALL_BUILD ?= build-install
DEB_BUILD ?= build-deb
JOBS ?= $(shell nproc)
ARGS ?=
# bench-memory: runs of each program, and another build's plenrow to measure beside
RUNS ?= 5
OTHER_PLENROW ?=
MAKEFLAGS += --no-print-directory

PREFIX ?= /usr/local
# The fuzz build's compiler: Debian's default clang with its libFuzzer (scripts/deps.sh
# installs both); another with `make fuzz CLANG=clang-15`.
CLANG ?= clang
CLANGXX ?= $(subst clang,clang++,$(CLANG))

.PHONY: all deps build run test unit e2e asan fuzz bench valgrind install uninstall deb deb-test clean bench-memory \
	bench-start bench-cpu bench-pack \
	windows-deps windows windows-zip windows-test windows-bench

all: build

deps:
	@scripts/deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The disk always ends with exit code 1, so only another code (a crash) fails the run.
run: build
	cd $(BUILD) && ./plenrow $(ARGS) || [ $$? -eq 1 ]

# Unit and program tests, end-to-end tests under Xvfb, the sanitizer build, a short
# run of every fuzz target, the Windows build's tests under Wine, and the Debian package
# on a clean root. Each target names what it needs, so `make -j test` runs them side by
# side once the release build is done.
test: unit e2e asan fuzz windows-test deb-test

unit: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

e2e: build
	@scripts/run-e2e.sh $(BUILD)

# Its program tests read the release build's plenrow.pak (the sanitizer build makes none).
asan: build
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLENROW_SANITIZE=ON \
		-DPLENROW_DATA_DIR=$(CURDIR)/$(BUILD) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_C_COMPILER=$(CLANG) -DCMAKE_CXX_COMPILER=$(CLANGXX) \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLENROW_FUZZ=ON -DPLENROW_TESTS=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	@scripts/run-fuzz.sh $(FUZZ_BUILD) 20

windows-deps:
	@scripts/deps.sh windows

# plenrow.exe and pak.exe for 32-bit (the one we ship) and 64-bit Windows, with the
# Linux build's data. Their libraries come from Debian's source packages, built once
# into a cache outside the clone (scripts/windows-libs.sh).
windows: build windows-deps
	@libs=$$(JOBS=$(JOBS) scripts/windows-libs.sh) && \
	for target in i686:$(WIN32_BUILD) x86_64:$(WIN64_BUILD); do \
		arch=$${target%%:*}; dir=$${target#*:}; \
		cmake -S . -B $$dir -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-$$arch.cmake -DCMAKE_BUILD_TYPE=Release \
			-DPLENROW_WINDOWS_LIBS=$$libs/$$arch -DPLENROW_HOST_BUILD=$(CURDIR)/$(BUILD) >/dev/null && \
		cmake --build $$dir -j $(JOBS) || exit 1; \
	done

# The release for Windows users: $(WIN32_BUILD)/plenrow-VERSION-win32.zip.
windows-zip: windows
	@cmake --build $(WIN32_BUILD) --target windows_zip
	@ls $(WIN32_BUILD)/plenrow-*-win32.zip

# Under Wine: the unit and program tests of both builds, then the real 32-bit program
# end to end under Xvfb (a failed one run once more, and said so), and the zip unpacked and run;
# and the release built once more, in another folder, to the same bytes.
windows-test: windows-zip
	ctest --test-dir $(WIN32_BUILD) --output-on-failure -j $(JOBS)
	ctest --test-dir $(WIN64_BUILD) --output-on-failure -j $(JOBS)
	@E2E_SECOND_RUN=1 scripts/run-e2e.sh $(BUILD) e2e/windows $(WIN32_BUILD)
	@JOBS=$(JOBS) scripts/windows-same-bytes.sh $(WIN32_BUILD)

# The track switch's cost on Linux and under Wine, by one benchmark, side by side.
windows-bench: windows
	@scripts/switch-bench.sh $(BUILD) $(WIN32_BUILD)

# The installed program knows its prefix (it takes the installed archive when the
# working directory has none), so the install is built for it in a folder of its own,
# without the tests: $(BUILD) stays as it was. $(INSTALL_BUILD) keeps the lists of the
# files and the folders written, which `make uninstall` removes.
install: deps
	@cmake -S . -B $(INSTALL_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
		-DPLENROW_TESTS=OFF >/dev/null
	@cmake --build $(INSTALL_BUILD) -j $(JOBS)
	@scripts/install.sh $(INSTALL_BUILD) $(PREFIX)

uninstall:
	@scripts/uninstall.sh $(INSTALL_BUILD)

# The Debian package, built from debian/ with debhelper in $(DEB_BUILD)/, and checked by lintian.
deb:
	@scripts/deps.sh deb
	@JOBS=$(JOBS) scripts/deb.sh $(DEB_BUILD)

# The package on a clean Debian root made by mmdebstrap: installed with apt, run, purged.
deb-test: deb
	@scripts/deb-test.sh $(DEB_BUILD)

bench: build
	$(BUILD)/plenrow_bench

# The disk's peak resident size over a whole run beside a plain SDL program's, under Xvfb.
bench-memory: build
	@xvfb-run -a -s "-screen 0 1024x768x24" bench/rss.sh $(BUILD) $(RUNS) $(OTHER_PLENROW)

# The time from start to the loading picture, without a window manager, beside a plain
# SDL program's first frame, under Xvfb.
bench-start: build
	@xvfb-run -a -s "-screen 0 1024x768x24" bench/start.sh $(BUILD) $(RUNS) $(OTHER_PLENROW)

# The disk's share of a core while it plays windowed, and the sound server's, beside
# openmpt123 playing the same module, under Xvfb (ROUNDS rounds, 2 unless given;
# OTHER_PLENROW=path to measure another build beside it).
bench-cpu: build
	@xvfb-run -a -s "-screen 0 1024x768x24" bench/cpu.sh $(BUILD) $(or $(ROUNDS),2) 20 $(OTHER_PLENROW)

# `pak create` beside `gzip -9` from 1 KB to 100 MB of text: time and peak memory, on
# one processor and on all (ROUNDS=N rounds, 2 unless given; KIND=noise for noise).
bench-pack: build
	@bench/pack.sh $(BUILD) $(or $(ROUNDS),2) $(or $(KIND),text)

# A whole run of the disk under valgrind's memcheck (also one of the tests of `unit`).
valgrind: build
	@scripts/valgrind-run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WIN32_BUILD) $(WIN64_BUILD) $(INSTALL_BUILD) $(DEB_BUILD)
