# The search's hits: whole characters only, and the same as a plain model
# of the rules over random word files.
add_executable(search_hits_test ${CMAKE_CURRENT_LIST_DIR}/search_hits_test.cc)
target_link_libraries(search_hits_test PRIVATE pty_driver GTest::gtest_main)
add_dependencies(search_hits_test velnordm)
gtest_discover_tests(search_hits_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300)
