# What both Windows toolchain files share; they set PLENROW_MINGW_TRIPLET,
# CMAKE_SYSTEM_PROCESSOR and PLENROW_MINGW_ARCH_FLAGS first.
#
# PLENROW_WINDOWS_LIBS may name a folder with include/ and lib/ (the static libraries
# that scripts/windows-libs.sh builds); it is searched before the compiler's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${PLENROW_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PLENROW_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PLENROW_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${PLENROW_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${PLENROW_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

set(CMAKE_C_FLAGS_INIT "${PLENROW_MINGW_ARCH_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${PLENROW_MINGW_ARCH_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# try_compile projects see these too (the variables above are not passed on).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PLENROW_WINDOWS_LIBS)

set(CMAKE_FIND_ROOT_PATH /usr/${PLENROW_MINGW_TRIPLET})
if(PLENROW_WINDOWS_LIBS)
    list(PREPEND CMAKE_FIND_ROOT_PATH ${PLENROW_WINDOWS_LIBS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config must not offer the Linux libraries to a Windows build.
if(PLENROW_WINDOWS_LIBS)
    set(ENV{PKG_CONFIG_LIBDIR} "${PLENROW_WINDOWS_LIBS}/lib/pkgconfig")
else()
    set(ENV{PKG_CONFIG_LIBDIR} "/nonexistent")
endif()
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
