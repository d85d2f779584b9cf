# Word entry through the real program: files byte for byte, dialogs, and
# the word file kept whole through failures and breaks.
add_executable(word_entry_test word_entry_test.cc)
target_link_libraries(word_entry_test PRIVATE pty_driver GTest::gtest_main)
add_dependencies(word_entry_test velnordm)
gtest_discover_tests(word_entry_test DISCOVERY_TIMEOUT 30)

# Word files read back by a CSV reader that is not ours.
add_test(NAME WordFileCsv.ReadByAnotherReader
         COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/word_file_csv_test.py $<TARGET_FILE:velnordm>)
