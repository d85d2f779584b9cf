// What the line editor needs of the terminal: its keys as events, the
// columns of each character, and cursor movement.  Implemented over the
// platform's terminal (editor_terminal.cc, on terminal.h); the editor's
// tests link a fake.
#ifndef VELNORDM_CONSOLE_EDITOR_TERMINAL_H_
#define VELNORDM_CONSOLE_EDITOR_TERMINAL_H_

#include <cstddef>
#include <string>
#include <vector>

#include "terminal/keys.h"

/// Waits for the next event of the keyboard.
KeyEvent editor_next_event();

/// Columns of a row of the terminal; 0 when it cannot tell.
int editor_screen_width();

/// Column the cursor stands in now, behind the prompt (the screen width
/// when the prompt filled its row to the end).
int editor_cursor_column();

/// Columns of each character of the prompt shown last, in order.
std::vector<int> editor_prompt_widths();

/// Columns the terminal gives one Shift-JIS character.
int editor_char_width(const std::string& sjis);

/// Shows Shift-JIS text where the cursor stands; the cursor moves behind it
/// and the terminal wraps at the end of the row.
void editor_show(const std::string& sjis);

/// Moves the cursor rows down (up when negative) and from column from to
/// column to; from is -1 when the cursor stands behind a full row, where
/// the terminal waits to wrap.
void editor_move(int rows, int from, int to);

/// Blanks the row from the cursor on and every row below it.
void editor_clear_below();

/// Blanks the whole screen; the cursor goes to its first row and column.
void editor_clear_screen();

/// Moves the cursor to the start of the next row, scrolling when it is the
/// last one.
void editor_next_row();

/// Shows the prompt again on the row of the cursor, from its start (after
/// a stop, or when a resize spoiled the rows).
void editor_show_prompt();

/// Sounds the bell.
void editor_bell();

#endif  // VELNORDM_CONSOLE_EDITOR_TERMINAL_H_
