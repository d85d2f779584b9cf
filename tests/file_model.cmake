# The word files random runs leave behind, against a model of them; a long
# soak of one run.  The two long runs carry the label slow: `ctest -LE slow`
# leaves them out.
velnordm_driven_test(file_model_test STARTS velnordm TIMEOUT 300
  SLOW "FileModel.RandomRunsLeaveTheFilesTheModelHolds:Soak.TenThousandRecordsThroughOnePipe")
