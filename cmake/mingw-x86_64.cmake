# Cross-building for 64-bit Windows with Debian's mingw-w64 (see mingw-i686.cmake).
set(PLENROW_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PLENROW_MINGW_ARCH_FLAGS "")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
