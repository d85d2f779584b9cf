# The search dialogs, end to end.
velnordm_driven_test(search_test STARTS velnordm)
