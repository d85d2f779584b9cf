// How the program ends, and the one file it must put right first.
#ifndef VELNORDM_CONSOLE_PROGRAM_END_H_
#define VELNORDM_CONSOLE_PROGRAM_END_H_

#include <cstdint>
#include <string>

/// Ends the program: pending output is written, the terminal is restored,
/// an unfinished file (below) is cut back, and the process exits.
[[noreturn]] void end_program(int status);

/// Ends the program after a break or a signal: pending output is dropped,
/// the terminal is restored, an unfinished file is cut back.
[[noreturn]] void end_program_abruptly(int status);

/// Ends the program because standard input has ended at a key read: status
/// 0, as after quitting, unless a file is unfinished; then status 1.
[[noreturn]] void end_program_at_end_of_input();

/// Leaves the process with status: the last step of every end above.
[[noreturn]] void exit_process(int status);

/// Marks the file at system_path as unfinished: if the program ends before
/// clear_unfinished_file, the file is cut back to length bytes and tail is
/// written behind them.  The process ends with exit_process: stdio buffers are
/// not flushed, so what a dialog writes must be handed to the system at once.
void mark_unfinished_file(const char* system_path, std::int64_t length,
                          const std::string& tail = std::string());

/// The marked file is complete again.
void clear_unfinished_file();

#endif  // VELNORDM_CONSOLE_PROGRAM_END_H_
