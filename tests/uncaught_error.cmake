# An error nothing catches (memory running out): the program gives the
# terminal back before the C++ runtime ends it.  The test starts the
# program within a small address space, which the GCC build (the C++
# runtime linked in) fits and a build with the runtime's shared library
# does not.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_executable(uncaught_error_test ${CMAKE_CURRENT_LIST_DIR}/uncaught_error_test.cc)
  target_link_libraries(uncaught_error_test PRIVATE pty_driver GTest::gtest_main)
  add_dependencies(uncaught_error_test velnordm)
  gtest_discover_tests(uncaught_error_test DISCOVERY_TIMEOUT 30)
endif()
