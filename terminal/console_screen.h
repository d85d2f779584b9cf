// What the output to the Windows console's screen decides beyond the
// console's calls: which characters to measure and what a measure says,
// and the console's wrap at the end of a row, which comes at once where a
// terminal waits for the next character.  Plain data and logic, so that it
// is tested on any system.
#ifndef VELNORDM_TERMINAL_CONSOLE_SCREEN_H_
#define VELNORDM_TERMINAL_CONSOLE_SCREEN_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/display_line.h"

/// A place in the console's screen buffer, or its size.
struct ConsoleCell {
  int column = 0;
  int row = 0;
};

/// Whether the last write filled its row to the end: the console's cursor
/// is on the next row already, where a terminal's would still wait behind
/// the row's last character.
struct ConsoleWrap {
  bool pending = false;
};

/// True when text just written to the console ends with a character, not
/// a control byte: only then can the console have wrapped at once.
bool may_wrap_at_once(std::string_view written);

/// Notes the cursor's column after a write that may have wrapped at once
/// (-1: not known): at the start of a row it did.
void note_write_end(ConsoleWrap& wrap, int column);

/// How many bytes at the start of Shift-JIS text for the line editor the
/// console has done already: the line end a terminal needs behind a full
/// row.  Afterwards no wrap is pending.
size_t line_end_done(ConsoleWrap& wrap, const std::string& sjis);

/// Where the cursor goes to move rows down (up when negative) to column to
/// from where it stands, in a buffer of size: behind a full row it is on
/// the next row already; never outside the buffer's rows, nor right of its
/// last column.  Afterwards no wrap is pending.
ConsoleCell cursor_target(ConsoleWrap& wrap, ConsoleCell cursor, ConsoleCell size, int rows, int to);

/// The cells from at to the end of a buffer of size.
unsigned long cells_to_end(ConsoleCell at, ConsoleCell size);

/// True for a Shift-JIS character whose columns the console is asked: all
/// but ASCII.
bool is_measured_character(const std::string& sjis);

/// The characters among n Shift-JIS bytes on their way to the console
/// whose columns are not known yet (line.known_widths), each once, in
/// order; a lead byte the last write left waiting (line.pending_lead) is
/// joined with the first byte.
std::vector<std::string> characters_to_measure(const DisplayLine& line, const char* bytes, size_t n);

/// The columns the console gives a character, from where its cursor stood
/// after writing it alone at the start of the buffer's first row (row -1:
/// it was not measured); its columns on a Shift-JIS console when the
/// measure tells nothing.
int measured_columns(const std::string& sjis, ConsoleCell after);

#endif  // VELNORDM_TERMINAL_CONSOLE_SCREEN_H_
