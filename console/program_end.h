// How the program ends.
#ifndef VELNORDM_CONSOLE_PROGRAM_END_H_
#define VELNORDM_CONSOLE_PROGRAM_END_H_

#include "terminal/program_exit.h"

/// Ends the program: pending output is written, the terminal is restored
/// and the process exits (exit_process): stdio buffers are not flushed, so
/// what a dialog writes must be handed to the system at once.
[[noreturn]] void end_program(int status);

/// Ends the program after a break or a signal: pending output is dropped,
/// the terminal is restored.
[[noreturn]] void end_program_abruptly(int status);

/// Ends the program because standard input has ended at a key read, with
/// the status set by set_end_of_input_status (0, as after quitting, unless
/// set otherwise).
[[noreturn]] void end_program_at_end_of_input();

/// The status an end of standard input at a key read ends the program with
/// from now on.
void set_end_of_input_status(int status);

/// From now on an error that nothing catches (memory running out, say)
/// gives the terminal back, the cursor at the start of a fresh row, before
/// the handler that was set says what it was and ends the program.
void give_terminal_back_on_uncaught_errors();


#endif  // VELNORDM_CONSOLE_PROGRAM_END_H_
