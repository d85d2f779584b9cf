# An error nothing catches: the program's own handler ends it with the
# error's text and SIGABRT, the terminal given back first.  The probe is built and linked as the program.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_executable(uncaught_error_probe ${CMAKE_CURRENT_LIST_DIR}/uncaught_error_probe.cc
    ${CMAKE_SOURCE_DIR}/app/uncaught_error.cc)
  velnordm_program_code(uncaught_error_probe)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/app/uncaught_error.cc
    PROPERTIES COMPILE_OPTIONS "-fexceptions;-fasynchronous-unwind-tables")
  target_link_options(uncaught_error_probe PRIVATE -static-libstdc++ -static-libgcc)
  velnordm_driven_test(uncaught_error_test STARTS uncaught_error_probe
    DEFINITIONS VELNORDM_UNCAUGHT_PROBE="$<TARGET_FILE:uncaught_error_probe>")
endif()
