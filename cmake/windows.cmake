# windows.cmake: the Windows build, a cross build with cmake/mingw-i686.cmake or
# mingw-x86_64.cmake (see `make windows`). The top-level CMakeLists.txt includes it
# before any target: the program on platform/win32 as plenrow.exe, the archive tool
# pak.exe, and the tests that need no SDL, run under Wine.
# Static libraries only: the programs need no DLL beyond the system's own.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# printf and its kin from mingw-w64 itself: C99 formats (%zu) and the same text as on
# Linux, where msvcrt's would differ.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)

set(PLENROW_PROGRAM_BACKEND win32)
set(PLENROW_FILES platform_win32_files)
# The libraries the backend calls: DirectDraw (and its interface ids), DrawDib, the
# multimedia timer, GDI and the window system.
set(PLENROW_WIN32_LIBRARIES ddraw dxguid msvfw32 winmm gdi32 user32)

# What the Windows build takes from the Linux build as it stands: the data
# (plenrow.pak, the same bytes on every platform) and the icon and cursor files that
# tools/icon draws.
set(PLENROW_HOST_BUILD "" CACHE PATH "the Linux build folder, holding plenrow.pak and icons/")
foreach(file plenrow.pak icons/plenrow.ico icons/plenrow.cur)
    if(NOT EXISTS "${PLENROW_HOST_BUILD}/${file}")
        message(FATAL_ERROR "PLENROW_HOST_BUILD (\"${PLENROW_HOST_BUILD}\") lacks ${file}: "
                            "name a Linux build folder after `make build`")
    endif()
endforeach()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/plenrow.pak
    COMMAND ${CMAKE_COMMAND} -E copy ${PLENROW_HOST_BUILD}/plenrow.pak ${CMAKE_BINARY_DIR}/plenrow.pak
    DEPENDS ${PLENROW_HOST_BUILD}/plenrow.pak VERBATIM)
add_custom_target(data ALL DEPENDS ${CMAKE_BINARY_DIR}/plenrow.pak)

if(CMAKE_CROSSCOMPILING)
    # Tests run under Wine, in a Wine prefix of this build's own (scripts/wine-run.sh).
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh ${CMAKE_BINARY_DIR}/wine)
    # The test programs are given Linux paths through Wine's drive Z:, the Linux root.
    set(PLENROW_TEST_PATH_ROOT "Z:")
endif()

# The release for Windows users: plenrow-VERSION-win32.zip with plenrow.exe,
# plenrow.pak and README.txt (CR LF, for Notepad), every file given the same date
# whatever the build's hour, so the same build gives the same zip. `make windows-zip`
# makes it from the i686 build.
set(PLENROW_ZIP ${CMAKE_BINARY_DIR}/plenrow-${PROJECT_VERSION}-win32.zip)
configure_file(${CMAKE_SOURCE_DIR}/dist/windows/README.txt.in ${CMAKE_BINARY_DIR}/zip/README.txt @ONLY
    NEWLINE_STYLE CRLF)
add_custom_command(OUTPUT ${PLENROW_ZIP}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:plenrow> ${CMAKE_BINARY_DIR}/plenrow.pak ${CMAKE_BINARY_DIR}/zip/
    COMMAND ${CMAKE_COMMAND} -E rm -f ${PLENROW_ZIP}
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip
            ${CMAKE_COMMAND} -E tar cf ${PLENROW_ZIP} --format=zip "--mtime=2026-12-01 00:00:00"
            plenrow.exe plenrow.pak README.txt
    DEPENDS plenrow ${CMAKE_BINARY_DIR}/plenrow.pak ${CMAKE_BINARY_DIR}/zip/README.txt
    VERBATIM)
add_custom_target(windows_zip DEPENDS ${PLENROW_ZIP})
