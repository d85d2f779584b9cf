// The line editor's terminal, over the console's terminal (terminal.h).
#include "console/editor_terminal.h"

#include "text/byte_rules.h"
#include "terminal/terminal.h"
#include "terminal/terminal_output.h"

namespace {

// Farther up than any screen has rows: the cursor stops at the first.
constexpr int kAllRows = 1 << 14;

}  // namespace

KeyEvent editor_next_event() { return terminal_read_event(); }

int editor_screen_width() { return terminal_columns(); }

// Replays the prompt's widths from column 0 instead of asking the terminal, so the result holds
// only for a prompt begun at the start of a row.
int editor_cursor_column() {
  int width = terminal_columns();
  int column = 0;
  for (int w : editor_prompt_widths()) {
    // At width 80, a two-column character at column 79 starts the next row and leaves 2; one
    // ending exactly at 80 leaves 80. Width 0 never wraps.
    if (width > 0 && column + w > width) column = 0;
    column += w;
  }
  return column;
}

std::vector<int> editor_prompt_widths() {
  std::string row_text = row_prompt();
  std::vector<int> widths;
  // Steps by whole characters, so both bytes of a pair are measured together.
  for (size_t i = 0; i < row_text.size(); i += sjis_char_length(row_text, i))
    widths.push_back(terminal_char_width(row_text.substr(i, sjis_char_length(row_text, i))));
  return widths;
}

int editor_char_width(const std::string& sjis) { return terminal_char_width(sjis); }

void editor_show(const std::string& sjis) { terminal_show(sjis); }

void editor_move(int rows, int from, int to) { terminal_move_cursor(rows, from, to); }

void editor_clear_below() { terminal_clear_below(); }

void editor_clear_screen() {
  // Must come first: the clearing blanks only from the cursor on.
  terminal_move_cursor(-kAllRows, -1, 0);
  terminal_clear_below();
}

void editor_next_row() { terminal_show("\r\n"); }

void editor_show_prompt() { terminal_show(row_prompt()); }

void editor_bell() { terminal_show("\a"); }
