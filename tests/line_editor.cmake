# The line editor of the line prompts, through a pseudo-terminal and tmux.
velnordm_driven_test(line_editor_e2e_test STARTS velnordm)
