# velnordm.exe on wine's console in tmux; with VELNORDM_WINDOWS_PROGRAM set
# (.ci/windows does that), skipped otherwise.
velnordm_driven_test(windows_console_test TIMEOUT 120)
