# The program through pipes from one table of transcripts; with
# VELNORDM_WINDOWS_PROGRAM set, the Windows program under wine too
# (.ci/windows does that).
add_executable(pipe_transcripts_test ${CMAKE_CURRENT_LIST_DIR}/pipe_transcripts_test.cc
  ${CMAKE_SOURCE_DIR}/wordfile/word_class.cc)
target_link_libraries(pipe_transcripts_test PRIVATE pty_driver GTest::gtest_main)
add_dependencies(pipe_transcripts_test velnordm)
gtest_discover_tests(pipe_transcripts_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300)
