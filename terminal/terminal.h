// The terminal as the console sees it, the one way in: taken over and
// given back, its keys and lines read, over the platform (platform.h).
// What is shown goes the one way out (terminal_output.h).
#ifndef VELNORDM_TERMINAL_TERMINAL_H_
#define VELNORDM_TERMINAL_TERMINAL_H_

#include <cstddef>
#include <string>

#include "terminal/keys.h"
#include "terminal/platform.h"

/// How a line read from the console ended.
enum class ConsoleLine {
  Line,        ///< a line (with its newline, unless the input ended first)
  Cut,         ///< the first part of a line longer than any prompt takes;
               ///< the rest was dropped
  End,         ///< end of input before any byte
  Unstorable,  ///< the line held a character Shift-JIS cannot store
};

/// Takes over the terminal for the run: settings, signals, encoding.
/// Called again (running the program more than once in one process), it
/// starts over, the signals apart: what was read ahead is dropped and the
/// encoding taken anew from the environment.
void terminal_start();

/// The next keyboard event, in key mode: no echo, no line editing.  When
/// standard input is no terminal, each character of the stream is a key.
KeyEvent terminal_read_event();

/// The next key when standard input is no terminal and its next byte,
/// already read, is a key by itself: what terminal_read_event would give,
/// without making an event.  False when a read or decoding is due
/// (terminal_read_event then gives the key).
bool terminal_stream_key(char& key);

/// Reads the next line from standard input, when it is no terminal, into
/// line, as Shift-JIS.  (On a terminal the line editor reads keys.)
ConsoleLine terminal_read_line(std::string& line);

/// Gives the terminal its settings from before the run, everything
/// written handed over; the next read takes it over again.
void terminal_restore();

/// Ends the program now if a signal asked it to end (for long work
/// between two reads).
void terminal_check_signals();

/// True when standard input is the console, not a file or a pipe.
inline bool terminal_input_is_console() { return platform_text().input_is_console; }

/// True when standard output is the console, not a file or a pipe.
inline bool terminal_output_is_console() { return platform_text().output_is_console; }

/// Columns of a row of the terminal; 0 when it cannot tell.
inline int terminal_columns() { return platform_columns(); }

/// A Shift-JIS text in the system's encoding for names and commands.
inline std::string terminal_system_text(const char* shift_jis) { return platform_system_text(shift_jis); }

/// A text in the system's encoding (a name from the environment) as
/// Shift-JIS to show; a character Shift-JIS lacks is shown as '?'.
std::string terminal_text_from_system(const std::string& system);

#endif  // VELNORDM_TERMINAL_TERMINAL_H_
