# Keys at single-key prompts, pasted text, stop and continue, and the
# terminal given back: through a pseudo-terminal.  A paste whose end never
# comes waits out the 5 s a paste may pause, and so does the paste delayed
# past it: those tests carry the label slow.
velnordm_driven_test(keys_test STARTS velnordm
  SLOW "Paste.AtTheMenuNothingRuns:Paste.ADelayedPasteRunsNothing")

# The driver of these tests gives back every pty it opens.
velnordm_driven_test(pty_driver_test STARTS velnordm)
