# The word files random runs leave behind, against a model of them; a long
# soak of one run.  The two long runs carry the label slow: `ctest -LE slow`
# leaves them out.
add_executable(file_model_test ${CMAKE_CURRENT_LIST_DIR}/file_model_test.cc)
target_link_libraries(file_model_test PRIVATE pty_driver GTest::gtest_main)
add_dependencies(file_model_test velnordm)
set(file_model_slow "FileModel.RandomRunsLeaveTheFilesTheModelHolds:Soak.TenThousandRecordsThroughOnePipe")
gtest_discover_tests(file_model_test TEST_FILTER "-${file_model_slow}"
  DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300)
gtest_discover_tests(file_model_test TEST_FILTER "${file_model_slow}"
  DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300 LABELS slow)
