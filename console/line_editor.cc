#include "console/line_editor.h"

#include <set>
#include <utility>
#include <vector>

#include "console/editor_terminal.h"
#include "console/codeset.h"

namespace {

// Columns of a row when the terminal cannot tell: the line never wraps.
constexpr int kUnboundedWidth = 1 << 20;

// How many lines each kind of prompt remembers.
constexpr size_t kHistorySize = 100;

// Key bytes the editor acts on.
constexpr unsigned char kCtrlA = 0x01;
constexpr unsigned char kCtrlC = 0x03;
constexpr unsigned char kCtrlD = 0x04;
constexpr unsigned char kCtrlE = 0x05;
constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kNewline = 0x0A;
constexpr unsigned char kEnter = 0x0D;
constexpr unsigned char kCtrlU = 0x15;
constexpr unsigned char kCtrlW = 0x17;
constexpr unsigned char kCtrlZ = 0x1A;
constexpr unsigned char kRubout = 0x7F;

// Scan codes of the keys without a character the editor acts on.
constexpr unsigned char kScanHome = 0x47;
constexpr unsigned char kScanUp = 0x48;
constexpr unsigned char kScanLeft = 0x4B;
constexpr unsigned char kScanRight = 0x4D;
constexpr unsigned char kScanEnd = 0x4F;
constexpr unsigned char kScanDown = 0x50;
constexpr unsigned char kScanDelete = 0x53;

// One character as the screen shows it.
struct Cell {
  size_t at;          // where its bytes start in the line
  std::string shown;  // what the terminal is given
  int width;
  int row;            // rows below the prompt's row
  int column;
};

bool operator==(const Cell& a, const Cell& b) {
  return a.at == b.at && a.shown == b.shown && a.row == b.row && a.column == b.column;
}

struct Editor {
  std::string text;  // the line, Shift-JIS
  size_t cursor = 0;  // a byte offset at the start of a character
  size_t limit = 0;
  LineKind kind = LineKind::Other;
  int width = kUnboundedWidth;  // columns of a row
  int start = 0;                // the column the line begins in
  std::vector<Cell> shown;      // what the screen holds now
  int row = 0;                  // where the terminal's cursor is; the
  int column = 0;               // column equals width behind a full row
  int rows = 0;                 // the last row the line has reached
  size_t recalled = 0;          // the history line shown; its size: none
  std::string typed;            // the line typed, while history is shown
};

std::vector<std::string> history[static_cast<int>(LineKind::CommandLine) + 1];

std::vector<std::string>& history_of(LineKind kind) { return history[static_cast<int>(kind)]; }

size_t char_length(const std::string& s, size_t i) {
  return i + 1 < s.size() && is_sjis_lead(static_cast<unsigned char>(s[i])) ? 2 : 1;
}

// The start of the character before byte offset i.
size_t char_before(const std::string& s, size_t i) {
  size_t p = 0, last = 0;
  while (p < i) {
    last = p;
    p += char_length(s, p);
  }
  return last;
}

bool is_blank_at(const std::string& s, size_t i) {
  return s[i] == ' ' || s.compare(i, 2, "\x81\x40") == 0;
}

int screen_width() {
  int w = editor_screen_width();
  return w > 0 ? w : kUnboundedWidth;
}

// Where every character of the line stands on the screen.
std::vector<Cell> layout(const Editor& e) {
  std::vector<Cell> cells;
  int row = 0, column = e.start;
  for (size_t i = 0; i < e.text.size(); i += char_length(e.text, i)) {
    Cell c;
    c.at = i;
    std::string bytes = e.text.substr(i, char_length(e.text, i));
    if (bytes[0] == static_cast<char>(kCtrlZ)) {
      c.shown = "^Z";
      c.width = 2;
    } else {
      c.shown = bytes;
      c.width = editor_char_width(bytes);
    }
    if (column + c.width > e.width && column > 0) {
      ++row;
      column = 0;
    }
    c.row = row;
    c.column = column;
    column += c.width;
    cells.push_back(c);
  }
  return cells;
}

// Moves the terminal's cursor to row, column.  Before a character is shown
// there, the cursor behind a full row is where it should be already.
void go(Editor& e, int row, int column, bool to_show) {
  if (e.row == row && e.column == column) return;
  if (to_show && e.column >= e.width && row == e.row + 1 && column == 0) return;
  int from = e.column < e.width ? e.column : -1;
  if (row > e.rows) {
    if (e.rows != e.row) editor_move(e.rows - e.row, from, from);
    for (; e.rows < row; ++e.rows) editor_next_row();
    if (column > 0) editor_move(0, 0, column);
  } else {
    editor_move(row - e.row, from, column);
  }
  e.row = row;
  e.column = column;
}

void show_cell(Editor& e, const Cell& c) {
  go(e, c.row, c.column, true);
  editor_show(c.shown);
  e.row = c.row;
  e.column = c.column + c.width;
  if (e.row > e.rows) e.rows = e.row;
}

// Blanks the columns in the set, a run at a time.
void blank(Editor& e, const std::set<std::pair<int, int>>& columns) {
  for (auto it = columns.begin(); it != columns.end();) {
    int row = it->first, first = it->second, n = 0;
    while (it != columns.end() && it->first == row && it->second == first + n) {
      ++n;
      ++it;
    }
    go(e, row, first, true);
    editor_show(std::string(static_cast<size_t>(n), ' '));
    e.row = row;
    e.column = first + n;
    if (e.row > e.rows) e.rows = e.row;
  }
}

// Puts the terminal's cursor where the editing cursor stands.
void place_cursor(Editor& e) {
  for (const Cell& c : e.shown)
    if (c.at == e.cursor) return go(e, c.row, c.column, false);
  if (e.shown.empty()) {
    // Behind a prompt that fills its row the line begins on the next one.
    if (e.start < e.width) go(e, 0, e.start, false);
    else if (e.row != 0 || e.column < e.width) go(e, 1, 0, false);
    return;
  }
  const Cell& last = e.shown.back();
  if (last.column + last.width < e.width) return go(e, last.row, last.column + last.width, false);
  // Behind a full row: the terminal waits there for the next character.
  if (e.row == last.row && e.column >= e.width) return;
  go(e, last.row, last.column, false);
  show_cell(e, last);
}

// Shows the line as it is now: from the first character that changed, and
// blanks where characters no longer are.
void refresh(Editor& e) {
  std::vector<Cell> now = layout(e);
  size_t k = 0;
  while (k < now.size() && k < e.shown.size() && now[k] == e.shown[k]) ++k;
  std::set<std::pair<int, int>> freed;
  for (size_t i = k; i < e.shown.size(); ++i)
    for (int x = 0; x < e.shown[i].width; ++x) freed.insert({e.shown[i].row, e.shown[i].column + x});
  for (size_t i = k; i < now.size(); ++i) {
    show_cell(e, now[i]);
    for (int x = 0; x < now[i].width; ++x) freed.erase({now[i].row, now[i].column + x});
  }
  e.shown = now;
  blank(e, freed);
  place_cursor(e);
}

// Shows the prompt and the whole line again from the cursor's row, over
// whatever the rows held.
void redraw(Editor& e) {
  editor_move(0, -1, 0);
  editor_clear_below();
  editor_show_prompt();
  e.width = screen_width();
  e.start = editor_cursor_column();
  e.row = 0;
  e.column = e.start;
  e.rows = 0;
  e.shown.clear();
  refresh(e);
}

// The edit actions, one each.

void insert(Editor& e, const std::string& bytes) {
  if (e.text.size() + bytes.size() > e.limit) {
    editor_bell();
    return;
  }
  e.text.insert(e.cursor, bytes);
  e.cursor += bytes.size();
}

void erase_before(Editor& e) {
  if (e.cursor == 0) return;
  size_t p = char_before(e.text, e.cursor);
  e.text.erase(p, e.cursor - p);
  e.cursor = p;
}

void erase_under(Editor& e) {
  if (e.cursor < e.text.size()) e.text.erase(e.cursor, char_length(e.text, e.cursor));
}

void move_left(Editor& e) {
  if (e.cursor > 0) e.cursor = char_before(e.text, e.cursor);
}

void move_right(Editor& e) {
  if (e.cursor < e.text.size()) e.cursor += char_length(e.text, e.cursor);
}

void kill_line(Editor& e) {
  e.text.clear();
  e.cursor = 0;
}

void erase_word(Editor& e) {
  size_t p = e.cursor;
  while (p > 0 && is_blank_at(e.text, char_before(e.text, p))) p = char_before(e.text, p);
  while (p > 0 && !is_blank_at(e.text, char_before(e.text, p))) p = char_before(e.text, p);
  e.text.erase(p, e.cursor - p);
  e.cursor = p;
}

// Up (step -1) and Down (step 1) through the lines entered earlier.
void recall(Editor& e, int step) {
  const std::vector<std::string>& lines = history_of(e.kind);
  if ((step < 0 && e.recalled == 0) || (step > 0 && e.recalled == lines.size())) return;
  size_t next = e.recalled + static_cast<size_t>(step);
  const std::string& line = next == lines.size() ? e.typed : lines[next];
  if (line.size() > e.limit) {
    editor_bell();
    return;
  }
  if (e.recalled == lines.size()) e.typed = e.text;
  e.recalled = next;
  e.text = next == lines.size() ? e.typed : lines[next];
  e.cursor = e.text.size();
}

void paste(Editor& e, const std::string& bytes) {
  bool refused = false;
  for (size_t i = 0; i < bytes.size(); i += char_length(bytes, i)) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == kEnter || b == kNewline) continue;
    size_t n = char_length(bytes, i);
    if (b < 0x20 || b == kRubout || (n == 1 && is_sjis_lead(b)) ||
        e.text.size() + n > e.limit) {
      refused = true;
      continue;
    }
    e.text.insert(e.cursor, bytes, i, n);
    e.cursor += n;
  }
  if (refused) editor_bell();
}

void remember(const Editor& e) {
  std::vector<std::string>& lines = history_of(e.kind);
  if (e.text.empty() || (!lines.empty() && lines.back() == e.text)) return;
  if (lines.size() == kHistorySize) lines.erase(lines.begin());
  lines.push_back(e.text);
}

// A key without a character: false when the editor has no use for it.
bool named_key(Editor& e, unsigned char scan) {
  switch (scan) {
    case kScanLeft: move_left(e); return true;
    case kScanRight: move_right(e); return true;
    case kScanHome: e.cursor = 0; return true;
    case kScanEnd: e.cursor = e.text.size(); return true;
    case kScanDelete: erase_under(e); return true;
    case kScanUp: recall(e, -1); return true;
    case kScanDown: recall(e, 1); return true;
  }
  return false;
}

// Acts on one key; true when it ends the editing with *end.
bool key(Editor& e, const std::string& bytes, EditEnd* end) {
  unsigned char b = static_cast<unsigned char>(bytes[0]);
  if (bytes.size() == 2 && b == 0x00) {
    if (!named_key(e, static_cast<unsigned char>(bytes[1]))) editor_bell();
    return false;
  }
  if (bytes.size() == 2 || (b >= 0x20 && b != kRubout && !is_sjis_lead(b))) {
    insert(e, bytes);
    return false;
  }
  switch (b) {
    case kEnter:
    case kNewline: *end = EditEnd::Line; return true;
    case kCtrlC: *end = EditEnd::Break; return true;
    case kCtrlD:
      if (e.text.empty()) {
        *end = EditEnd::End;
        return true;
      }
      break;
    case kBackspace:
    case kRubout: erase_before(e); return false;
    case kCtrlA: e.cursor = 0; return false;
    case kCtrlE: e.cursor = e.text.size(); return false;
    case kCtrlU: kill_line(e); return false;
    case kCtrlW: erase_word(e); return false;
    case kCtrlZ: insert(e, bytes); return false;
  }
  editor_bell();
  return false;
}

// Leaves the cursor behind the whole line.
void finish(Editor& e) {
  e.cursor = e.text.size();
  place_cursor(e);
}

// After a resize a line on one row stays where it is; a line that the
// terminal may have wrapped anew is shown again below the rows it took.
void resize(Editor& e) {
  int old_width = e.width;
  e.width = screen_width();
  if (e.width == old_width) return;
  std::vector<Cell> now = layout(e);
  if (e.rows == 0 && e.start < e.width && (now.empty() || now.back().row == 0)) return;
  editor_move(e.rows - e.row, -1, 0);
  editor_next_row();
  redraw(e);
}

}  // namespace

EditEnd edit_line(std::string& line, size_t limit, LineKind kind) {
  Editor e;
  e.limit = limit;
  e.kind = kind;
  e.width = screen_width();
  e.start = editor_cursor_column();
  e.column = e.start;
  e.recalled = history_of(kind).size();
  for (;;) {
    EditorEvent ev = editor_next_event();
    EditEnd end = EditEnd::End;
    switch (ev.kind) {
      case EditorEvent::Key:
        if (ev.bytes.empty()) continue;
        if (key(e, ev.bytes, &end)) {
          finish(e);
          if (end == EditEnd::Line) remember(e);
          line = end == EditEnd::End ? std::string() : e.text;
          return end;
        }
        break;
      case EditorEvent::Paste:
        paste(e, ev.bytes);
        break;
      case EditorEvent::Resized:
        resize(e);
        break;
      case EditorEvent::Continued:
        redraw(e);
        break;
      case EditorEvent::Ended:
        line.clear();
        return EditEnd::End;
    }
    refresh(e);
  }
}

void forget_line_history() {
  for (std::vector<std::string>& lines : history) lines.clear();
}
