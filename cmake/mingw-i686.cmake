# Cross-building for 32-bit Windows (the disk's own target, and the one we ship) with
# Debian's mingw-w64. The -posix compilers: the -win32 ones lack std::thread and
# std::mutex. Executables are fully static: they need no DLL beyond the system's own.
set(PLENROW_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
# The x87 unit rounds float arithmetic through its 80-bit registers: SSE2 gives the
# bits that Linux and x86_64 give, so the frames stay the same on every platform.
set(PLENROW_MINGW_ARCH_FLAGS "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
