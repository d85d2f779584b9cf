# The program through pipes from one table of transcripts; with
# VELNORDM_WINDOWS_PROGRAM set, the Windows program under wine too
# (.ci/windows does that).
velnordm_driven_test(pipe_transcripts_test STARTS velnordm TIMEOUT 300
  SOURCES ${CMAKE_SOURCE_DIR}/wordfile/word_class.cc)
