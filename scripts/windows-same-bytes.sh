#!/usr/bin/env bash
# windows-same-bytes.sh WINDOWS_BUILD: builds the release for Windows a second time,
# from nothing, in another folder (WINDOWS_BUILD/same-bytes/, with the same sources,
# toolchain and libraries), and compares what it gives with WINDOWS_BUILD's own: the
# program, its debug file and the zip must be the same bytes, whatever the hour and the
# folder of the build. Run by `make windows-test` after `make windows-zip`.
set -u
build=$(cd "${1:?usage: windows-same-bytes.sh WINDOWS_BUILD}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
again="$build/same-bytes"
rm -rf "$again"
start=$SECONDS
cmake -S "$source_dir" -B "$again" -DCMAKE_TOOLCHAIN_FILE="$(cached CMAKE_TOOLCHAIN_FILE)" \
    -DCMAKE_BUILD_TYPE="$(cached CMAKE_BUILD_TYPE)" -DPLENROW_WINDOWS_LIBS="$(cached PLENROW_WINDOWS_LIBS)" \
    -DPLENROW_HOST_BUILD="$(cached PLENROW_HOST_BUILD)" -DPLENROW_TESTS=OFF >"$again.log" 2>&1 &&
    cmake --build "$again" -j "${JOBS:-$(nproc)}" --target windows_zip >>"$again.log" 2>&1 || {
    tail -n 30 "$again.log"
    echo "windows-same-bytes: the second build failed (log: $again.log)"
    exit 1
}
status=0
for file in plenrow.exe plenrow.exe.debug "$(cd "$build" && ls plenrow-*-win32.zip)"; do
    if cmp -s "$build/$file" "$again/$file"; then
        echo "windows-same-bytes: $file: the same $(stat -c %s "$build/$file") bytes from both builds"
    else
        echo "windows-same-bytes: $file differs between $build and $again: $(cmp "$build/$file" "$again/$file" 2>&1)"
        status=1
    fi
done
echo "windows-same-bytes: the second build took $((SECONDS - start)) s"
[ $status = 0 ] && rm -rf "$again" "$again.log"
exit $status
