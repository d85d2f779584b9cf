// The terminal as the console sees it: taken over and given back, its keys
// and lines read (terminal_reader.cc, the one way in), what the line editor
// shows and where it moves the cursor (terminal_output.cc, the one way
// out), over the platform (platform.h).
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
void terminal_start();

/// Starts over as terminal_start does, the signals apart: what was read
/// ahead is dropped and the encoding taken anew from the environment.
/// For running the program more than once in one process.
void terminal_restart();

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

/// Shows the echo of one key (a byte, or a character's two bytes).  On the
/// console a control byte is shown, never obeyed: as ^ and a letter (^[
/// for Escape), or as its picture on a UTF-8 terminal; only Enter's CR
/// returns the cursor, and the 0x00 of a key without a character shows as
/// nothing (a blank on a UTF-8 terminal).  To a file or a pipe the bytes go
/// unchanged.
void terminal_write_key(const char* bytes, size_t n);

/// Columns the terminal gives one Shift-JIS character.
int terminal_char_width(const std::string& sjis);

/// Shows Shift-JIS text at the cursor past the display line, for the line
/// editor, which keeps its own account of the screen.
void terminal_show(const std::string& sjis);

/// Blanks the row from the cursor on and the rows below it.
void terminal_clear_below();

/// Moves the cursor rows down (up when negative) and from column from (-1:
/// not known) to column to.
void terminal_move_cursor(int rows, int from, int to);

/// Ends the program now if a signal asked it to end (for long work
/// between two reads).
void terminal_check_signals();

/// A key or a line has been read: what is written from now on is what
/// terminal_show_again shows.
void terminal_note_read();

/// After a stop (the shell may have written over the screen): shows again
/// what was written since the last read, from the start of the first row
/// it began (the menu or the question being answered; the row the cursor
/// is on when no row was begun since), bells left out, the cursor where it
/// was.  Only the last rows of a long text are kept for it.
void terminal_show_again();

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
