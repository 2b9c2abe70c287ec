# The disk's commands. `make run` builds and starts it, `make test` runs every test.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
ARGS ?=
MAKEFLAGS += --no-print-directory

PREFIX ?= /usr/local

.PHONY: all deps build run test unit e2e asan fuzz bench valgrind install clean

all: build

deps:
	@scripts/deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The disk always ends with exit code 1, so only another code (a crash) fails the run.
run: build
	cd $(BUILD) && ./plenrow $(ARGS) || [ $$? -eq 1 ]

# Unit and program tests, end-to-end tests under Xvfb, the sanitizer build, and a
# short run of every fuzz target. Each target names what it needs, so `make -j test`
# runs them side by side once the release build is done.
test: unit e2e asan fuzz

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
	@CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DPLENROW_FUZZ=ON -DPLENROW_TESTS=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	@scripts/run-fuzz.sh $(FUZZ_BUILD) 20

# The installed program knows its prefix: it takes the installed archive when the
# working directory has none. After `build`, so that no two recipes build $(BUILD) at once.
install: build
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	cmake --install $(BUILD)

bench: build
	$(BUILD)/plenrow_bench

# A whole run of the disk under valgrind's memcheck (also one of the tests of `unit`).
valgrind: build
	@scripts/valgrind-run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
