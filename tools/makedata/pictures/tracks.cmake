# The track list, tools/makedata/tracks.txt, becomes the rows of the pictures' table of
# tracks (pictures/tracks.inc in the build tree, included by pictures/tracks.cpp):
# each line "file | title | line" gives {"file", "title", "line"}, spaces around the
# fields dropped, lines starting with # and empty lines skipped. Written only when it
# changes, so an unchanged list does not rebuild the pictures.
get_filename_component(track_list ${CMAKE_CURRENT_LIST_DIR}/../tracks.txt ABSOLUTE)
file(READ ${track_list} text)
string(REPLACE "\r" "" text "${text}")
string(REPLACE "\\" "\\\\" text "${text}")
string(REPLACE "\"" "\\\"" text "${text}")
string(REGEX REPLACE "(^|\n)#[^\n]*" "\\1" text "${text}")
set(field "[ \t]*([^|\n]*[^|\n \t])[ \t]*")
string(REGEX REPLACE "${field}\\|${field}\\|${field}" "    {\"\\1\", \"\\2\", \"\\3\"}," rows "${text}")
string(REGEX MATCH "(^|\n)[ \t]*[^ \t\n{][^\n]*" bad "${rows}")
if(bad)
    string(STRIP "${bad}" bad)
    message(FATAL_ERROR "${track_list}: not of the form \"file | title | line\": ${bad}")
endif()
string(REGEX REPLACE "\n[ \t\n]*\n" "\n" rows "${rows}")
string(REGEX REPLACE "^[ \t\n]*\n" "" rows "${rows}")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/pictures/tracks.inc CONTENT "@rows@" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${track_list})
target_include_directories(makedata_pictures PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/pictures)
