# The scores are plain text in music/scores/; each becomes a string literal
# (scores/NAME.inc in the build tree) that scores.cpp includes.
file(GLOB SCORE_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/scores/*.txt)
foreach(score ${SCORE_FILES})
    get_filename_component(stem ${score} NAME_WE)
    file(READ ${score} text)
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/music/scores/${stem}.inc
         CONTENT "R\"score(@text@)score\"\n" @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${score})
endforeach()
target_include_directories(makedata_music PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/music)
target_link_libraries(makedata_music PUBLIC Threads::Threads)
