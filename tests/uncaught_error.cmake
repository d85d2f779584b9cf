# An error nothing catches: the program's own handler ends it with the
# error's text and SIGABRT, the terminal given back first.  The probe is built and linked as the program.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_executable(uncaught_error_probe ${CMAKE_CURRENT_LIST_DIR}/uncaught_error_probe.cc
    ${CMAKE_SOURCE_DIR}/app/uncaught_error.cc)
  velnordm_program_code(uncaught_error_probe)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/app/uncaught_error.cc
    PROPERTIES COMPILE_OPTIONS "-fexceptions;-fasynchronous-unwind-tables")
  target_link_options(uncaught_error_probe PRIVATE -static-libstdc++ -static-libgcc)
  add_executable(uncaught_error_test ${CMAKE_CURRENT_LIST_DIR}/uncaught_error_test.cc)
  target_link_libraries(uncaught_error_test PRIVATE pty_driver GTest::gtest_main)
  target_compile_definitions(uncaught_error_test PRIVATE
    VELNORDM_UNCAUGHT_PROBE="$<TARGET_FILE:uncaught_error_probe>")
  add_dependencies(uncaught_error_test uncaught_error_probe)
  gtest_discover_tests(uncaught_error_test DISCOVERY_TIMEOUT 30)
endif()
