// How the program ends.
#ifndef VELNORDM_CONSOLE_PROGRAM_END_H_
#define VELNORDM_CONSOLE_PROGRAM_END_H_

/// Ends the program: pending output is written, the terminal is restored
/// and the process exits (exit_process): stdio buffers are not flushed, so
/// what a dialog writes must be handed to the system at once.
[[noreturn]] void end_program(int status);

/// Ends the program after a break or a signal: pending output is dropped,
/// the terminal is restored.
[[noreturn]] void end_program_abruptly(int status);

/// Ends the program because standard input has ended at a key read: status
/// 0, as after quitting, unless a record is unfinished; then status 1.
[[noreturn]] void end_program_at_end_of_input();

/// Leaves the process with status: the last step of every end above.
[[noreturn]] void exit_process(int status);

/// A record is being entered: until clear_record_unfinished, an end of
/// input ends the program with status 1.
void mark_record_unfinished();

/// The record is complete, or given up.
void clear_record_unfinished();

#endif  // VELNORDM_CONSOLE_PROGRAM_END_H_
