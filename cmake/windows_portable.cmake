# The Windows build while only the portable libraries build for Windows:
# their unit tests, run under wine.
if(VELNORDM_TESTS)
  add_executable(horspool_test search/horspool_test.cc search/horspool.cc)
  add_executable(word_class_test wordfile/word_class_test.cc wordfile/word_class.cc)
  foreach(t horspool_test word_class_test)
    target_link_libraries(${t} PRIVATE GTest::gtest_main)
    gtest_discover_tests(${t} DISCOVERY_TIMEOUT 60)
  endforeach()
endif()

# The word files' file-system calls.
if(VELNORDM_TESTS)
  add_executable(file_win32_test wordfile/file_win32_test.cc wordfile/file_win32.cc console/utf16_win32.cc)
  target_link_libraries(file_win32_test PRIVATE GTest::gtest_main)
  gtest_discover_tests(file_win32_test DISCOVERY_TIMEOUT 60)
endif()
