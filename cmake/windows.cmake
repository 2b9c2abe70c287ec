# windows.cmake: the Windows build, a cross build with cmake/mingw-i686.cmake or
# mingw-x86_64.cmake (see `make windows`). The top-level CMakeLists.txt includes it
# before any target: the program on platform/win32 as plenrow.exe, the archive tool
# pak.exe, and the tests that need no SDL, run under Wine.
# Static libraries only: the programs need no DLL beyond the system's own.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# The places find_library and find_path give are cached. When PLENROW_WINDOWS_LIBS
# names another folder (scripts/windows-libs.sh builds anew under a new name whenever a
# version or the script changes), every cached place inside the folder named before is
# dropped and looked for again; else the build would go on linking the old libraries.
# (A build configured before this was kept names no folder: there, any cached place in
# a windows-libs cache other than this one is dropped.)
get_cmake_property(cached_names CACHE_VARIABLES)
foreach(name ${cached_names})
    get_property(type CACHE ${name} PROPERTY TYPE)
    if(NOT type MATCHES "^(FILEPATH|PATH)$")
        continue()
    endif()
    set(value "${${name}}")
    string(FIND "${value}" "${PLENROW_WINDOWS_LIBS}/" in_current)
    if(PLENROW_WINDOWS_LIBS_FOUND_IN)
        string(FIND "${value}" "${PLENROW_WINDOWS_LIBS_FOUND_IN}/" in_before)
        set(stale FALSE)
        if(in_before EQUAL 0 AND NOT in_current EQUAL 0)
            set(stale TRUE)
        endif()
    else()
        set(stale FALSE)
        if(value MATCHES "/windows-libs/" AND NOT in_current EQUAL 0)
            set(stale TRUE)
        endif()
    endif()
    if(stale)
        unset(${name} CACHE)
    endif()
endforeach()
set(PLENROW_WINDOWS_LIBS_FOUND_IN "${PLENROW_WINDOWS_LIBS}" CACHE INTERNAL
    "the PLENROW_WINDOWS_LIBS that the cached library places were found in")

# No link time in the PE header: the same sources give the same bytes. Windows 7 (6.1)
# as the least system, in the header where the loader looks: the programs import calls
# that came with Vista (GetTickCount64, GetFinalPathNameByHandleW), and an older Windows
# then refuses them with its own message rather than "entry point not found".
add_link_options(-Wl,--no-insert-timestamp
    -Wl,--major-subsystem-version,6,--minor-subsystem-version,1,--major-os-version,6,--minor-os-version,1)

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

# plenrow_program_rc(OUT LIBRARY): the program's .rc file (resources/plenrow.rc.in) at
# OUT, with the DLL file LIBRARY as "BASS_DLL": icon 101 and cursor 102 as the Linux
# build's tools/icon drew them, the player's art "INDICATOR" as its tools/makedata
# painted it, the version resource and the application manifest. The
# program and the tests' stand-in program (another library, the same resources) take
# theirs from it. Call it in the folder of the target that compiles OUT.
set(PLENROW_MANIFEST_FILE ${CMAKE_BINARY_DIR}/resources/plenrow.manifest)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(PLENROW_MANIFEST_ARCH amd64)
else()
    set(PLENROW_MANIFEST_ARCH x86)
endif()
configure_file(${CMAKE_SOURCE_DIR}/resources/plenrow.manifest.in ${PLENROW_MANIFEST_FILE} @ONLY)
function(plenrow_program_rc out library)
    set(PLENROW_ICON_FILE ${PLENROW_HOST_BUILD}/icons/plenrow.ico)
    set(PLENROW_CURSOR_FILE ${PLENROW_HOST_BUILD}/icons/plenrow.cur)
    set(PLENROW_BASS_DLL_LINE "BASS_DLL RCDATA \"${library}\"")
    # the player's state on screen, as the Linux build's data builder painted it
    set(PLENROW_INDICATOR_FILE ${PLENROW_HOST_BUILD}/art/indicator.raw)
    configure_file(${CMAKE_SOURCE_DIR}/resources/plenrow.rc.in ${out} @ONLY)
    # (the resource compiler does not tell what the .rc file names)
    set_source_files_properties(${out} PROPERTIES OBJECT_DEPENDS
        "${PLENROW_ICON_FILE};${PLENROW_CURSOR_FILE};${PLENROW_MANIFEST_FILE};${library};${PLENROW_INDICATOR_FILE}")
endfunction()

# plenrow_strip(TARGET): the program as it is given to people, with no symbols and no
# debug sections (those of the C runtime and the libraries linked in); what they held
# is kept beside it, in NAME.exe.debug, for developers, whose debuggers find it through
# the program's debug link.
# (objcopy writes the time of its run into the header it writes, unless given one.)
function(plenrow_strip target)
    set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${objcopy} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
        COMMAND ${objcopy} --strip-all --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
        VERBATIM)
endfunction()

if(CMAKE_CROSSCOMPILING)
    # Tests run under Wine, in a Wine prefix of this build's own (scripts/wine-run.sh).
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh ${CMAKE_BINARY_DIR}/wine)
    # The test programs are given Linux paths through Wine's drive Z:, the Linux root.
    set(PLENROW_TEST_PATH_ROOT "Z:")
endif()

# The release for Windows users: plenrow-VERSION-win32.zip with plenrow.exe,
# plenrow.pak and README.txt (CR LF, for Notepad), the same bytes from every build of
# the same sources: each file given the same date and mode whatever the build's hour,
# time zone and umask, and no entry carrying more (zip -X: no access or change times,
# no owner). `make windows-zip` makes it from the i686 build.
find_program(PLENROW_ZIP_TOOL zip)
if(NOT PLENROW_ZIP_TOOL)
    message(FATAL_ERROR "zip is missing: scripts/deps.sh windows installs it")
endif()
set(PLENROW_ZIP ${CMAKE_BINARY_DIR}/plenrow-${PROJECT_VERSION}-win32.zip)
configure_file(${CMAKE_SOURCE_DIR}/dist/windows/README.txt.in ${CMAKE_BINARY_DIR}/zip/README.txt @ONLY
    NEWLINE_STYLE CRLF)
set(zip_files plenrow.exe plenrow.pak README.txt)
add_custom_command(OUTPUT ${PLENROW_ZIP}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:plenrow> ${CMAKE_BINARY_DIR}/plenrow.pak ${CMAKE_BINARY_DIR}/zip/
    COMMAND chmod 0644 ${zip_files}
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC touch -d "2026-12-01 00:00:00" ${zip_files}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${PLENROW_ZIP}
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${PLENROW_ZIP_TOOL} -q -X -9 ${PLENROW_ZIP} ${zip_files}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/zip
    DEPENDS plenrow ${CMAKE_BINARY_DIR}/plenrow.pak ${CMAKE_BINARY_DIR}/zip/README.txt
    VERBATIM)
add_custom_target(windows_zip DEPENDS ${PLENROW_ZIP})
