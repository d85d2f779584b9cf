// Running a command line through the system's command interpreter.
#ifndef VELNORDM_APP_COMMAND_LINE_H_
#define VELNORDM_APP_COMMAND_LINE_H_

#include <string>

/// Asks for a command line and runs it through the command interpreter,
/// waiting for it to end.  False when the line was refused and nothing ran.
/// When the interpreter cannot be started, says so and ends the program.
bool run_command_line();

/// The interpreter when COMSPEC names none.
std::string default_interpreter();

/// Runs interpreter with the interpreter's run-one-command switch and
/// command, or with no arguments when command is null; waits for it to
/// end.  False when it could not be started at all.
bool run_interpreter(const std::string& interpreter, const std::string* command);

#endif  // VELNORDM_APP_COMMAND_LINE_H_
