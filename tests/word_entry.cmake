# Word entry through the real program: files byte for byte, dialogs, and
# the word file kept whole through failures and breaks.
velnordm_driven_test(word_entry_test STARTS velnordm)

# Word files read back by a CSV reader that is not ours.
add_test(NAME WordFileCsv.ReadByAnotherReader
         COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/word_file_csv_test.py $<TARGET_FILE:velnordm>)
