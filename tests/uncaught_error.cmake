# An error nothing catches (memory running out): the program gives the
# terminal back before the C++ runtime ends it.  The test starts the
# program within a small address space, which the GCC build (the C++
# runtime linked in) fits and a build with the runtime's shared library
# does not.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  velnordm_driven_test(uncaught_error_test STARTS velnordm)
endif()
