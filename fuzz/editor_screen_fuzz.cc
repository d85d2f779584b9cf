// Fuzzes the line editor's drawing: random keys, pastes, resizes and stops
// on a model of a terminal screen that wraps at its width, moves a wide
// character that does not fit to the next row, loses half of a wide
// character drawn over, and on a resize wraps anew the rows it wrapped
// into each other (the columns written in them), the cursor staying on its
// character, as tmux does.  After every event the rows from the prompt on
// must show the prompt and the line (kept by fuzz/line_model.h) exactly
// where the wrap puts them, blanks everywhere else, and the cursor must
// stand where the line's cursor is.
//
// Input: byte 0 the width (2 to 17 columns), byte 1 the prompt (bits 0-4:
// its length; bit 7: it ends with a wide character), byte 2 flags (bit 0:
// Cyrillic letters are one column wide), byte 3 the line's limit in bytes,
// then keyboard events as fake_terminal_event reads them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/byte_rules.h"
#include "console/editor_terminal.h"
#include "console/line_editor.h"
#include "fuzz/fake_terminal.h"
#include "fuzz/line_model.h"

namespace {

void dump();

void check(bool ok) {
  if (ok) return;
  if (getenv("EDITOR_SCREEN_DEBUG")) dump();
  std::abort();
}

// One column of the screen: the first column of a character holds its
// bytes, the second of a wide one holds "", a blank " ".
using Row = std::vector<std::string>;

struct Screen {
  int width = 10;
  int cyrillic_width = 2;
  std::vector<Row> rows;
  std::vector<bool> wrapped;  // the row goes on in the next one
  std::vector<int> used;      // columns written in the row
  int row = 0;
  int column = 0;  // width: behind the last column, before the wrap
  int prompt_row = 0;
  int start_row = 0;  // where the prompt ended: the line's start
  int start_column = 0;
  std::string prompt;
  const uint8_t* input = nullptr;
  size_t left = 0;
  LineModel* model = nullptr;
  bool done = false;
} screen;

int width_of(const std::string& c) {
  if (c.size() == 1) return 1;
  return static_cast<unsigned char>(c[0]) == 0x84 ? screen.cyrillic_width : 2;
}

void next_row() {
  ++screen.row;
  screen.column = 0;
  if (screen.row == static_cast<int>(screen.rows.size())) {
    screen.rows.emplace_back(static_cast<size_t>(screen.width), " ");
    screen.wrapped.push_back(false);
    screen.used.push_back(0);
  }
}

std::string& at(int r, int c) { return screen.rows[static_cast<size_t>(r)][static_cast<size_t>(c)]; }

void put(const std::string& c, int w) {
  if (screen.column + w > screen.width) {
    screen.wrapped[static_cast<size_t>(screen.row)] = true;
    next_row();
  }
  check(screen.column + w <= screen.width);  // wider than a row: never
  if (at(screen.row, screen.column).empty()) at(screen.row, screen.column - 1) = " ";
  if (screen.column + w < screen.width && at(screen.row, screen.column + w).empty())
    at(screen.row, screen.column + w) = " ";
  at(screen.row, screen.column) = c;
  for (int i = 1; i < w; ++i) at(screen.row, screen.column + i) = "";
  screen.column += w;
  int& used = screen.used[static_cast<size_t>(screen.row)];
  if (used < screen.column) used = screen.column;
}

// The rows wrapped anew at width w; where the prompt's row and the line's
// start go with them.
void rewrap(int w) {
  std::vector<Row> old;
  old.swap(screen.rows);
  std::vector<bool> old_wrapped;
  old_wrapped.swap(screen.wrapped);
  std::vector<int> old_used;
  old_used.swap(screen.used);
  int old_row = screen.row, old_column = screen.column, old_prompt_row = screen.prompt_row;
  screen.width = w;
  for (size_t r = 0; r < old.size();) {
    std::vector<std::pair<std::string, int>> chars;
    int cursor_at = -1;
    size_t first = r;
    bool prompt_here = false;
    for (;; ++r) {
      if (static_cast<int>(r) == old_prompt_row) prompt_here = true;
      for (int c = 0; c < old_used[r]; ++c) {
        const std::string& cell = old[r][static_cast<size_t>(c)];
        if (cell.empty()) {
          if (!chars.empty()) ++chars.back().second;
          continue;
        }
        if (static_cast<int>(r) == old_row && c == old_column) cursor_at = static_cast<int>(chars.size());
        chars.push_back({cell, 1});
      }
      if (!old_wrapped[r] || r + 1 == old.size()) break;
    }
    bool cursor_here = old_row >= static_cast<int>(first) && old_row <= static_cast<int>(r);
    if (cursor_here && cursor_at < 0) cursor_at = static_cast<int>(chars.size());
    // The prompt begins its line (it is written behind a line end).
    if (prompt_here) screen.prompt_row = static_cast<int>(screen.rows.size());
    ++r;
    screen.rows.emplace_back(static_cast<size_t>(w), " ");
    screen.wrapped.push_back(false);
    screen.used.push_back(0);
    int c = 0;
    for (size_t i = 0; i <= chars.size(); ++i) {
      if (i < chars.size() && c + chars[i].second > w) {
        screen.wrapped.back() = true;
        screen.rows.emplace_back(static_cast<size_t>(w), " ");
        screen.wrapped.push_back(false);
        screen.used.push_back(0);
        c = 0;
      }
      if (cursor_here && static_cast<int>(i) == cursor_at) {
        screen.row = static_cast<int>(screen.rows.size()) - 1;
        screen.column = c;
      }
      if (i == chars.size()) break;
      screen.rows.back()[static_cast<size_t>(c)] = chars[i].first;
      for (int k = 1; k < chars[i].second; ++k) screen.rows.back()[static_cast<size_t>(c + k)] = "";
      c += chars[i].second;
      screen.used.back() = c;
    }
  }
  // The line starts where the prompt's characters end at the new width.
  int r = screen.prompt_row, c = 0;
  for (const std::string& ch : LineModel::split(screen.prompt)) {
    int cw = width_of(ch);
    if (c + cw > w) {
      ++r;
      c = 0;
    }
    c += cw;
  }
  screen.start_row = r;
  screen.start_column = c;
}

void show(const std::string& text) {
  for (const std::string& c : LineModel::split(text)) put(c, width_of(c));
}

// The line as the wrap places it, from where the prompt ended.
void expect_screen() {
  size_t cursor = 0;
  const std::vector<std::string> cells = screen.model->shown(&cursor);
  int r = screen.start_row, col = screen.start_column;
  int cursor_row = -1, cursor_column = -1;
  std::vector<Row> want(screen.rows.begin() + screen.start_row, screen.rows.end());
  for (Row& row : want) row.assign(static_cast<size_t>(screen.width), " ");
  // The prompt's own columns are not the line's.
  for (int c = 0; c < screen.start_column && c < screen.width; ++c)
    want[0][static_cast<size_t>(c)] = at(screen.start_row, c);
  for (size_t i = 0; i < cells.size(); ++i) {
    std::string shown = cells[i] == "\x1A" ? "^Z" : cells[i];
    int w = cells[i] == "\x1A" ? 2 : width_of(cells[i]);
    if (col + w > screen.width) {
      ++r;
      col = 0;
    }
    if (i == cursor) {
      cursor_row = r;
      cursor_column = col;
    }
    check(r - screen.start_row < static_cast<int>(want.size()));
    Row& row = want[static_cast<size_t>(r - screen.start_row)];
    if (shown == "^Z") {
      row[static_cast<size_t>(col)] = "^";
      row[static_cast<size_t>(col) + 1] = "Z";
    } else {
      row[static_cast<size_t>(col)] = shown;
      for (int k = 1; k < w; ++k) row[static_cast<size_t>(col + k)] = "";
    }
    col += w;
  }
  if (cursor_row < 0) {
    cursor_row = r;
    cursor_column = col;
  }
  for (size_t i = 0; i < want.size(); ++i) check(screen.rows[static_cast<size_t>(screen.start_row) + i] == want[i]);
  // Behind a full row the cursor may wait there or stand at the next row.
  bool at_cursor = screen.row == cursor_row && screen.column == cursor_column;
  if (cursor_column == screen.width)
    at_cursor = at_cursor || (screen.row == cursor_row + 1 && screen.column == 0);
  check(at_cursor);
}

void dump() {
  for (size_t r = 0; r < screen.rows.size(); ++r) {
    std::string line;
    for (const std::string& c : screen.rows[r]) line += c.empty() ? "_" : c;
    fprintf(stderr, "%2zu|%s|%s\n", r, line.c_str(), static_cast<int>(r) == screen.prompt_row ? " <prompt" : "");
  }
  fprintf(stderr, "cursor %d,%d  line [%s] at %zu\n", screen.row, screen.column,
          screen.model ? screen.model->joined().c_str() : "", screen.model ? screen.model->cursor : 0);
}

}  // namespace

KeyEvent editor_next_event() {
  expect_screen();
  KeyEvent e = fake_terminal_event(&screen.input, &screen.left);
  switch (e.kind) {
    case KeyEvent::Continued:
      // The shell wrote rows of its own meanwhile, below the others.
      screen.row = static_cast<int>(screen.rows.size()) - 1;
      next_row();
      next_row();
      break;
    case KeyEvent::Resized:
      rewrap(2 + (screen.width * 7 + 3) % 16);
      break;
    case KeyEvent::Key:
    case KeyEvent::Paste:
    case KeyEvent::End:
      break;
  }
  if (screen.model->apply(e) != LineModel::Going) screen.done = true;
  return e;
}

int editor_screen_width() { return screen.width; }

int editor_cursor_column() { return screen.column; }

int editor_char_width(const std::string& c) { return width_of(c); }

std::vector<int> editor_prompt_widths() {
  std::vector<int> widths;
  for (const std::string& c : LineModel::split(screen.prompt)) widths.push_back(width_of(c));
  return widths;
}

void editor_clear_screen() {
  for (size_t r = 0; r < screen.rows.size(); ++r) {
    screen.rows[r].assign(static_cast<size_t>(screen.width), " ");
    screen.wrapped[r] = false;
    screen.used[r] = 0;
  }
  screen.row = 0;
  screen.column = 0;
}

void editor_show(const std::string& text) {
  if (getenv("EDITOR_SCREEN_TRACE")) fprintf(stderr, "show [%s] at %d,%d\n", text.c_str(), screen.row, screen.column);
  for (size_t i = 0; i < text.size();) {
    size_t n = i + 1 < text.size() && is_sjis_lead(static_cast<unsigned char>(text[i])) ? 2 : 1;
    std::string c = text.substr(i, n);
    put(c, width_of(c));
    i += n;
  }
}

void editor_move(int rows, int from, int to) {
  if (getenv("EDITOR_SCREEN_TRACE")) fprintf(stderr, "move %d %d %d at %d,%d\n", rows, from, to, screen.row, screen.column);
  if (from >= 0) check(from == screen.column && screen.column < screen.width);
  screen.row += rows;
  check(screen.row >= 0);
  if (screen.row >= static_cast<int>(screen.rows.size())) screen.row = static_cast<int>(screen.rows.size()) - 1;
  check(to >= 0 && to < screen.width);
  screen.column = to;
}

void editor_next_row() {
  if (getenv("EDITOR_SCREEN_TRACE")) fprintf(stderr, "next row at %d,%d\n", screen.row, screen.column);
  next_row();
}

void editor_clear_below() {
  check(screen.column < screen.width);
  // The cursor's row no longer wraps into the next one (as tmux has it).
  screen.wrapped[static_cast<size_t>(screen.row)] = false;
  for (size_t r = static_cast<size_t>(screen.row) + (screen.column > 0); r < screen.rows.size(); ++r) {
    screen.used[r] = 0;
    screen.wrapped[r] = false;
  }
  for (size_t r = static_cast<size_t>(screen.row); r < screen.rows.size(); ++r)
    for (size_t c = r == static_cast<size_t>(screen.row) ? static_cast<size_t>(screen.column) : 0;
         c < screen.rows[r].size(); ++c)
      screen.rows[r][c] = " ";
}

void show_prompt() {
  screen.column = 0;
  screen.prompt_row = screen.row;
  show(screen.prompt);
  screen.start_row = screen.row;
  screen.start_column = screen.column;
}

void editor_show_prompt() { show_prompt(); }

void editor_bell() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  screen = Screen{};
  screen.width = 2 + data[0] % 16;
  // A prompt as wide as the row at most.
  int n = data[1] & 31;
  if (n > screen.width) n = screen.width;
  screen.prompt = std::string(static_cast<size_t>(n), '>');
  if ((data[1] & 0x80) && n + 2 <= screen.width) screen.prompt += "\x88\x9F";  // a kanji
  screen.cyrillic_width = (data[2] & 1) ? 1 : 2;
  size_t limit = data[3];
  screen.input = data + 4;
  screen.left = size - 4;
  screen.rows.assign(1, Row(static_cast<size_t>(screen.width), " "));
  screen.wrapped.assign(1, false);
  screen.used.assign(1, 0);
  forget_line_history();
  LineHistory history;
  // Lines one after another, each behind its prompt on a row of its own.
  for (;;) {
    show_prompt();
    LineModel model(history, limit);
    screen.model = &model;
    screen.done = false;
    std::string line;
    EditEnd end = edit_line(line, limit, LineKind::Other);
    check(screen.done);
    if (end == EditEnd::End) return 0;
    expect_screen();
    if (end == EditEnd::Break) return 0;
    check(line == model.joined());
    next_row();
  }
}
