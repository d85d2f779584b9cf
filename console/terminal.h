// The platform under the console: raw and line input, key decoding into DOS
// key bytes, the display in the terminal's encoding, and giving the terminal
// back as it was.  One implementation per platform (terminal_posix.cc).
#ifndef VELNORDM_CONSOLE_TERMINAL_H_
#define VELNORDM_CONSOLE_TERMINAL_H_

#include <cstddef>
#include <string>

/// How a line read from the console ended.
enum class ConsoleLine {
  Line,        ///< a line (with its newline, unless the input ended first)
  Cut,         ///< the first part of a line longer than any prompt takes;
               ///< the rest was dropped
  End,         ///< end of input before any byte
  Unstorable,  ///< the line held a character Shift-JIS cannot store
};

/// Takes over the terminal for the run: settings, signals, encoding.
void terminal_start();

/// The next key as a DOS key byte (Shift-JIS for characters); -1 when
/// standard input has ended.
int terminal_read_key();

/// Reads the next line from standard input into line, as Shift-JIS.
ConsoleLine terminal_read_line(std::string& line);

/// Shows Shift-JIS bytes on standard output.
void terminal_write(const char* bytes, size_t n);

/// True when standard output is the console, not a file or a pipe.
bool terminal_output_is_console();

/// True when standard input is the console, not a file or a pipe.
bool terminal_input_is_console();

/// Columns of a row of the terminal; 0 when it cannot tell.
int terminal_columns();

/// Columns the terminal gives one Shift-JIS character.
int terminal_char_width(const std::string& sjis);

/// Shows Shift-JIS text at the cursor past the display line, for the line
/// editor, which keeps its own account of the screen.
void terminal_show(const std::string& sjis);

/// Moves the cursor rows down (up when negative) and from column from (-1:
/// not known) to column to.
void terminal_move_cursor(int rows, int from, int to);

/// Ends the program now if a signal asked it to end (for long work
/// between two reads).
void terminal_check_signals();

/// A Shift-JIS text in the system's encoding for names and commands.
std::string terminal_system_text(const char* shift_jis);

/// Gives the terminal its settings from before the run; the next read
/// takes it over again.
void terminal_restore();

#endif  // VELNORDM_CONSOLE_TERMINAL_H_
