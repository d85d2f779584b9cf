// What the POSIX terminal hands to the code that starts other programs.
#ifndef VELNORDM_TERMINAL_PLATFORM_POSIX_H_
#define VELNORDM_TERMINAL_PLATFORM_POSIX_H_

#include <signal.h>

/// The signals the terminal takes or ignores for the run; a program
/// started from here gets them back with their defaults.
const sigset_t& terminal_signals();

/// The signal mask the program started with, for a program started from
/// here.
const sigset_t& terminal_start_mask();

#endif  // VELNORDM_TERMINAL_PLATFORM_POSIX_H_
