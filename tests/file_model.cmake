# The word files random runs leave behind, against a model of them; a long
# soak of one run.
add_executable(file_model_test ${CMAKE_CURRENT_LIST_DIR}/file_model_test.cc)
target_link_libraries(file_model_test PRIVATE pty_driver GTest::gtest_main)
add_dependencies(file_model_test velnordm)
gtest_discover_tests(file_model_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300)
