#include "console/line_editor.h"

#include <set>
#include <utility>
#include <vector>

#include "console/editor_terminal.h"
#include "text/byte_rules.h"
#include "terminal/keys.h"

namespace {

// Columns of a row when the terminal cannot tell: the line never wraps.
constexpr int kUnboundedWidth = 1 << 20;

// How many lines each kind of prompt remembers.
constexpr size_t kHistorySize = 100;

// What a key does.
enum class Action {
  Bell,            // nothing: the bell
  Insert,          // the character typed
  Accept,          // the line is delivered
  Break,           // the program is to end with the break
  EndOrDelete,     // the end of input on an empty line, else Delete
  EraseBefore,     // the character before the cursor
  EraseUnder,      // the character under the cursor
  Left,
  Right,
  Home,
  End,
  WordLeft,        // to the start of the word before the cursor
  WordRight,       // to the end of the word after the cursor
  KillToEnd,
  KillToStart,
  KillBlankWord,   // back to the blank before the cursor's word
  KillWordBefore,  // back to the start of the word before the cursor
  KillWordAfter,   // to the end of the word after the cursor
  Yank,            // the text killed last
  Older,           // the line entered before the one shown
  Newer,
  ClearScreen,     // the screen cleared, the prompt and the line shown again
  Search,          // the lines entered earlier searched backwards
  CancelSearch,    // while searching: the line as it was
};

// A key the editor acts on: a control byte, or (byte KeyNone) 0x00 and
// the scan code of a key without a character (Alt with a letter included).
struct Binding {
  unsigned char byte;
  unsigned char scan;
  Action action;
};

constexpr Binding kBindings[] = {
    {KeyEnter, 0, Action::Accept},
    {KeyNewline, 0, Action::Accept},
    {KeyCtrlC, 0, Action::Break},
    {KeyCtrlD, 0, Action::EndOrDelete},
    {KeyBackspace, 0, Action::EraseBefore},
    {KeyRubout, 0, Action::EraseBefore},
    {KeyNone, scan_code(DosKey::Delete), Action::EraseUnder},
    {KeyNone, scan_code(DosKey::Left), Action::Left},
    {KeyNone, scan_code(DosKey::Right), Action::Right},
    {KeyCtrlA, 0, Action::Home},
    {KeyNone, scan_code(DosKey::Home), Action::Home},
    {KeyCtrlE, 0, Action::End},
    {KeyNone, scan_code(DosKey::End), Action::End},
    {KeyNone, alt_scan_code('B'), Action::WordLeft},
    {KeyNone, scan_code(DosKey::Left, DosCtrlColumn), Action::WordLeft},
    {KeyNone, alt_scan_code('F'), Action::WordRight},
    {KeyNone, scan_code(DosKey::Right, DosCtrlColumn), Action::WordRight},
    {KeyCtrlK, 0, Action::KillToEnd},
    {KeyCtrlU, 0, Action::KillToStart},
    {KeyCtrlW, 0, Action::KillBlankWord},
    {KeyNone, alt_scan_code(KeyBackspace), Action::KillWordBefore},
    {KeyNone, alt_scan_code('D'), Action::KillWordAfter},
    {KeyCtrlY, 0, Action::Yank},
    {KeyNone, scan_code(DosKey::Up), Action::Older},
    {KeyNone, scan_code(DosKey::Down), Action::Newer},
    {KeyCtrlL, 0, Action::ClearScreen},
    {KeyCtrlR, 0, Action::Search},
    {KeyCtrlG, 0, Action::CancelSearch},
    {KeyEscape, 0, Action::CancelSearch},
    {KeyCtrlZ, 0, Action::Insert},
};

// True when bytes are the key b names.
bool is_key(const Binding& b, const std::string& bytes) {
  if (b.byte != KeyNone) return bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) == b.byte;
  return bytes.size() == 2 && bytes[0] == '\0' && static_cast<unsigned char>(bytes[1]) == b.scan;
}

// One character as the screen shows it.
struct Cell {
  size_t at;          // where its bytes start in the text shown
  std::string shown;  // what the terminal is given
  int width;
  int row;            // rows below the prompt's last row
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
  std::vector<int> used;        // columns written in each row, the prompt's
                                // included
  size_t recalled = 0;          // the history line shown; its size: none
  std::string typed;            // the line typed, while history is shown
  bool killing = false;         // the last key killed text
  // While searching the lines entered earlier: the line and the cursor as
  // they were, the line shown and the text searched for.
  bool searching = false;
  bool search_failed = false;
  std::string query;
  size_t found = 0;  // the line found, as recalled counts
  std::string text_before;
  size_t cursor_before = 0;
  size_t recalled_before = 0;
};

std::vector<std::string> history[static_cast<int>(LineKind::CommandLine) + 1];

// The text killed last, for Ctrl-Y; kept from prompt to prompt.
std::string killed;

// The text searched for last, taken again by Ctrl-R on an empty search.
std::string last_query;

std::vector<std::string>& history_of(LineKind kind) { return history[static_cast<int>(kind)]; }

// The start of the character before byte offset i.
size_t char_before(const std::string& s, size_t i) {
  size_t p = 0, last = 0;
  while (p < i) {
    last = p;
    p += sjis_char_length(s, p);
  }
  return last;
}

bool is_blank_at(const std::string& s, size_t i) {
  return s[i] == ' ' || s.compare(i, 2, "\x81\x40") == 0;
}

// A word is a run of characters that are neither blanks, punctuation nor
// symbols: letters and digits of every script, kana and kanji, with the
// marks that belong to words (ー, 々, ゝ, ヽ, 〃); Japanese text without a
// blank or a punctuation mark in it is one word.  Blanks, ASCII
// punctuation, the symbols and punctuation of the first row of two-byte
// characters (the ideographic space, 、。・「」 and their kin), the
// half-width ｡｢｣､･ and control characters stand between words.
bool is_word_at(const std::string& s, size_t i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  if (sjis_char_length(s, i) == 2) {
    unsigned char t = static_cast<unsigned char>(s[i + 1]);
    if (b == 0x81) return t >= 0x52 && t <= 0x5B;
    return !(b == 0x84 && t >= 0x9F);  // box drawing
  }
  if (b < 0x80) return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
  return b >= 0xA6 && b <= 0xDF;  // half-width katakana and their marks
}

// The starts of the characters before byte offset p, found in one pass
// from the line's start (a character's start is known only from there).
std::vector<size_t> char_starts_before(const std::string& s, size_t p) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < p; i += sjis_char_length(s, i)) starts.push_back(i);
  return starts;
}

// Back from byte offset p over the characters at which skip(s, i) holds,
// then over those at which it does not.
template <typename Test>
size_t back_over_then_to(const std::string& s, size_t p, Test skip) {
  std::vector<size_t> starts = char_starts_before(s, p);
  size_t k = starts.size();
  while (k > 0 && skip(s, starts[k - 1])) --k;
  while (k > 0 && !skip(s, starts[k - 1])) --k;
  return k < starts.size() ? starts[k] : p;
}

// Back from byte offset p over blanks, then to the blank before.
size_t blank_word_start(const std::string& s, size_t p) { return back_over_then_to(s, p, is_blank_at); }

bool is_no_word_at(const std::string& s, size_t i) { return !is_word_at(s, i); }

// The start of the word before byte offset p.
size_t word_start_before(const std::string& s, size_t p) { return back_over_then_to(s, p, is_no_word_at); }

// The end of the word at or after byte offset p.
size_t word_end_after(const std::string& s, size_t p) {
  while (p < s.size() && !is_word_at(s, p)) p += sjis_char_length(s, p);
  while (p < s.size() && is_word_at(s, p)) p += sjis_char_length(s, p);
  return p;
}

// Where text is found in line starting at a character, or npos.
size_t find_whole(const std::string& line, const std::string& text) {
  for (size_t i = 0; i + text.size() <= line.size(); i += sjis_char_length(line, i))
    if (line.compare(i, text.size(), text) == 0) return i;
  return std::string::npos;
}

int screen_width() {
  int w = editor_screen_width();
  return w > 0 ? w : kUnboundedWidth;
}

// What the rows show behind the prompt: the line, and while searching,
// what is searched for in front of it.
std::string search_label(const Editor& e) {
  return std::string(e.search_failed ? "(failed reverse-i-search)`" : "(reverse-i-search)`") + e.query +
         "': ";
}

std::string shown_text(const Editor& e) { return e.searching ? search_label(e) + e.text : e.text; }

size_t shown_cursor(const Editor& e) { return e.searching ? search_label(e).size() + e.cursor : e.cursor; }

// Where every character of the text shown stands on the screen.
std::vector<Cell> layout(const Editor& e) {
  std::vector<Cell> cells;
  std::string text = shown_text(e);
  int row = 0, column = e.start;
  for (size_t i = 0; i < text.size(); i += sjis_char_length(text, i)) {
    Cell c;
    c.at = i;
    std::string bytes = text.substr(i, sjis_char_length(text, i));
    if (bytes.size() == 1 && bytes[0] == KeyCtrlZ) {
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

// Notes that the columns of the cursor's row up to the cursor were written.
void wrote(Editor& e) {
  size_t row = static_cast<size_t>(e.row);
  if (e.used.size() <= row) e.used.resize(row + 1, 0);
  if (e.used[row] < e.column) e.used[row] = e.column;
}

void show_cell(Editor& e, const Cell& c) {
  go(e, c.row, c.column, true);
  editor_show(c.shown);
  e.row = c.row;
  e.column = c.column + c.width;
  if (e.row > e.rows) e.rows = e.row;
  wrote(e);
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
    wrote(e);
  }
}

// Puts the terminal's cursor where the editing cursor stands.
void place_cursor(Editor& e) {
  size_t cursor = shown_cursor(e);
  for (const Cell& c : e.shown)
    if (c.at == cursor) return go(e, c.row, c.column, false);
  if (e.shown.empty()) {
    // Behind a prompt that fills its row the line begins on the next one,
    // where the terminal wraps to; the cursor goes there once it has.
    if (e.start < e.width) go(e, 0, e.start, false);
    else if (e.rows > 0) go(e, 1, 0, false);
    return;
  }
  const Cell& last = e.shown.back();
  if (last.column + last.width < e.width) return go(e, last.row, last.column + last.width, false);
  // Behind a full row: the terminal waits there for the next character,
  // or the cursor stands at the start of the next row where the line
  // reached further before.
  if (e.rows > last.row) return go(e, last.row + 1, 0, false);
  if (e.row == last.row && e.column >= e.width) return;
  go(e, last.row, last.column, false);
  show_cell(e, last);
}

// Shows the line as it is now: from the first character that changed, and
// blanks where characters no longer are.  Rows are reached by writing
// through the end of the row before, blanks where a wide character did not
// fit included, so that the terminal holds the prompt and the line as one
// wrapped line, as it would typed text.
void refresh(Editor& e) {
  std::vector<Cell> now = layout(e);
  size_t k = 0;
  while (k < now.size() && k < e.shown.size() && now[k] == e.shown[k]) ++k;
  // A row the line has not reached yet is reached from the character before.
  if (k > 0 && k < now.size() && now[k].row > e.rows &&
      !(e.row == now[k - 1].row && e.column == now[k - 1].column + now[k - 1].width))
    --k;
  std::set<std::pair<int, int>> freed;
  for (size_t i = k; i < e.shown.size(); ++i)
    for (int x = 0; x < e.shown[i].width; ++x) freed.insert({e.shown[i].row, e.shown[i].column + x});
  for (size_t i = k; i < now.size(); ++i) {
    // A character that does not fit behind the one before (or the prompt).
    int before_row = i > 0 ? now[i - 1].row : 0;
    int end = i > 0 ? now[i - 1].column + now[i - 1].width : e.start;
    if (now[i].column == 0 && now[i].row == before_row + 1 && end < e.width) {
      if (now[i].row > e.rows) go(e, before_row, end, false);
      if (e.row == before_row && e.column == end) {
        editor_show(std::string(static_cast<size_t>(e.width - end), ' '));
        for (int x = end; x < e.width; ++x) freed.erase({e.row, x});
        e.column = e.width;
        wrote(e);
      }
    }
    show_cell(e, now[i]);
    for (int x = 0; x < now[i].width; ++x) freed.erase({now[i].row, now[i].column + x});
  }
  e.shown = now;
  blank(e, freed);
  place_cursor(e);
}

// Shows the prompt and the whole line again, rows_up rows above the
// cursor's row, over whatever the rows held.
void redraw(Editor& e, int rows_up = 0) {
  editor_move(-rows_up, -1, 0);
  editor_clear_below();
  editor_show_prompt();
  e.width = screen_width();
  e.start = editor_cursor_column();
  e.row = 0;
  e.column = e.start;
  e.rows = 0;
  e.used.assign(1, e.start);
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

// Pasted text as typed, its line ends left out: the characters that can
// be typed, as many as fit; the bell when one is left out.
void paste(Editor& e, const std::string& bytes) {
  bool refused = false;
  for (size_t i = 0; i < bytes.size(); i += sjis_char_length(bytes, i)) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == KeyEnter || b == KeyNewline) continue;
    size_t n = sjis_char_length(bytes, i);
    if (is_control_character(b) || (n == 1 && is_sjis_lead(b)) || e.text.size() + n > e.limit) {
      refused = true;
      continue;
    }
    e.text.insert(e.cursor, bytes, i, n);
    e.cursor += n;
  }
  if (refused) editor_bell();
}

void erase_before(Editor& e) {
  if (e.cursor == 0) return;
  size_t p = char_before(e.text, e.cursor);
  e.text.erase(p, e.cursor - p);
  e.cursor = p;
}

void erase_under(Editor& e) {
  if (e.cursor < e.text.size()) e.text.erase(e.cursor, sjis_char_length(e.text, e.cursor));
}

void move_left(Editor& e) {
  if (e.cursor > 0) e.cursor = char_before(e.text, e.cursor);
}

void move_right(Editor& e) {
  if (e.cursor < e.text.size()) e.cursor += sjis_char_length(e.text, e.cursor);
}

// Takes the text from..to out of the line into the killed text; with
// gather (keys that kill one after another) it joins what the keys before
// took, in the line's order.
void kill(Editor& e, size_t from, size_t to, bool gather) {
  if (from == to) return;
  if (!gather) killed.clear();
  if (from < e.cursor) killed.insert(0, e.text, from, to - from);
  else killed.append(e.text, from, to - from);
  e.text.erase(from, to - from);
  e.cursor = from;
}

// Ctrl-Y: the killed text at the cursor, as much of it as fits.
void yank(Editor& e) {
  size_t n = 0;
  while (n < killed.size() && e.text.size() + n + sjis_char_length(killed, n) <= e.limit) n += sjis_char_length(killed, n);
  e.text.insert(e.cursor, killed, 0, n);
  e.cursor += n;
  if (n < killed.size() || killed.empty()) editor_bell();
}

// Shows line as the line, the cursor behind it.
void show_line(Editor& e, const std::string& line) {
  e.text = line;
  e.cursor = e.text.size();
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
  show_line(e, next == lines.size() ? e.typed : lines[next]);
}

void remember(const Editor& e) {
  std::vector<std::string>& lines = history_of(e.kind);
  if (e.text.empty() || (!lines.empty() && lines.back() == e.text)) return;
  if (lines.size() == kHistorySize) lines.erase(lines.begin());
  lines.push_back(e.text);
}

// The search through the lines entered earlier, newest first, from the
// line shown when it began (as it stood then).

const std::string& search_line(const Editor& e, size_t i) {
  const std::vector<std::string>& lines = history_of(e.kind);
  if (i == e.recalled_before) return e.text_before;
  return i < lines.size() ? lines[i] : e.typed;
}

// Finds the query in the lines from line `from` back to the oldest, with
// other_than those equal to the line shown passed by; the line found is
// shown, the cursor where the query begins in it.  The bell when none
// holds it.
void search_back(Editor& e, size_t from, bool other_than = false) {
  for (size_t i = from + 1; i-- > 0;) {
    const std::string& line = search_line(e, i);
    if (other_than && line == e.text) continue;
    size_t at = line.size() <= e.limit ? find_whole(line, e.query) : std::string::npos;
    if (at == std::string::npos) continue;
    e.found = i;
    e.text = line;
    e.cursor = at;
    e.search_failed = false;
    return;
  }
  e.search_failed = true;
  editor_bell();
}

void start_search(Editor& e) {
  e.searching = true;
  e.search_failed = false;
  e.query.clear();
  e.text_before = e.text;
  e.cursor_before = e.cursor;
  e.recalled_before = e.recalled;
  e.found = e.recalled;
}

// Ctrl-R while searching: the next older line that holds the query (the
// query searched for last when none is typed yet).
void search_older(Editor& e) {
  if (e.query.empty()) {
    if (last_query.empty()) return editor_bell();
    e.query = last_query;
    return search_back(e, e.found);
  }
  if (e.found == 0) {
    e.search_failed = true;
    return editor_bell();
  }
  search_back(e, e.found - 1, true);
}

void search_type(Editor& e, const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); i += sjis_char_length(bytes, i)) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    size_t n = sjis_char_length(bytes, i);
    if (is_control_character(b) || (n == 1 && is_sjis_lead(b)) || e.query.size() + n > e.limit) {
      editor_bell();
      continue;
    }
    e.query.append(bytes, i, n);
  }
  search_back(e, e.found);
}

// Backspace while searching: the query a character shorter, searched for
// again from where the search began.
void search_erase(Editor& e) {
  if (e.query.empty()) return editor_bell();
  e.query.erase(char_before(e.query, e.query.size()));
  e.text = e.text_before;
  e.cursor = e.cursor_before;
  e.found = e.recalled_before;
  e.search_failed = false;
  if (!e.query.empty()) search_back(e, e.recalled_before);
}

// Ends the search with the line found as the line to edit.
void take_found(Editor& e) {
  e.searching = false;
  if (!e.query.empty()) last_query = e.query;
  const std::vector<std::string>& lines = history_of(e.kind);
  if (e.recalled_before == lines.size() && e.found != lines.size()) e.typed = e.text_before;
  e.recalled = e.found;
}

// Ctrl-G or Escape while searching: the line as it was.
void cancel_search(Editor& e) {
  e.searching = false;
  if (!e.query.empty()) last_query = e.query;
  e.text = e.text_before;
  e.cursor = e.cursor_before;
  e.recalled = e.recalled_before;
}

Action action_of(const std::string& bytes) {
  for (const Binding& b : kBindings)
    if (is_key(b, bytes)) return b.action;
  unsigned char first = static_cast<unsigned char>(bytes[0]);
  if (bytes.size() == 2 ? first != 0x00 : !is_control_character(first) && !is_sjis_lead(first))
    return Action::Insert;
  return Action::Bell;
}

// Acts on one key while searching; false when the key ends the search and
// is to act on the line found.
bool search_key(Editor& e, const std::string& bytes, Action a) {
  switch (a) {
    case Action::Insert:
      if (bytes.size() == 1 && bytes[0] == KeyCtrlZ) break;
      search_type(e, bytes);
      return true;
    case Action::EraseBefore: search_erase(e); return true;
    case Action::Search: search_older(e); return true;
    case Action::CancelSearch: cancel_search(e); return true;
    case Action::Break: return false;
    default: break;
  }
  take_found(e);
  return false;
}

// Acts on one key; true when it ends the editing with *end.
bool key(Editor& e, const std::string& bytes, EditEnd* end) {
  Action a = action_of(bytes);
  if (e.searching && search_key(e, bytes, a)) return false;
  bool gather = e.killing;
  e.killing = a == Action::KillToEnd || a == Action::KillToStart || a == Action::KillBlankWord ||
              a == Action::KillWordBefore || a == Action::KillWordAfter;
  switch (a) {
    case Action::Bell: editor_bell(); break;
    case Action::Insert: insert(e, bytes); break;
    case Action::Accept: *end = EditEnd::Line; return true;
    case Action::Break: *end = EditEnd::Break; return true;
    case Action::EndOrDelete:
      if (e.text.empty()) {
        *end = EditEnd::End;
        return true;
      }
      if (e.cursor == e.text.size()) editor_bell();
      else erase_under(e);
      break;
    case Action::EraseBefore: erase_before(e); break;
    case Action::EraseUnder: erase_under(e); break;
    case Action::Left: move_left(e); break;
    case Action::Right: move_right(e); break;
    case Action::Home: e.cursor = 0; break;
    case Action::End: e.cursor = e.text.size(); break;
    case Action::WordLeft: e.cursor = word_start_before(e.text, e.cursor); break;
    case Action::WordRight: e.cursor = word_end_after(e.text, e.cursor); break;
    case Action::KillToEnd: kill(e, e.cursor, e.text.size(), gather); break;
    case Action::KillToStart: kill(e, 0, e.cursor, gather); break;
    case Action::KillBlankWord: kill(e, blank_word_start(e.text, e.cursor), e.cursor, gather); break;
    case Action::KillWordBefore: kill(e, word_start_before(e.text, e.cursor), e.cursor, gather); break;
    case Action::KillWordAfter: kill(e, e.cursor, word_end_after(e.text, e.cursor), gather); break;
    case Action::Yank: yank(e); break;
    case Action::Older: recall(e, -1); break;
    case Action::Newer: recall(e, 1); break;
    case Action::ClearScreen:
      editor_clear_screen();
      redraw(e);
      break;
    case Action::Search: start_search(e); break;
    case Action::CancelSearch: editor_bell(); break;
  }
  return false;
}

// Leaves the cursor behind the whole line.  Rows below it that the line
// took before are cleared: the terminal keeps no wrap from the line's last
// row into them, where the rows that follow will be written.
void finish(Editor& e) {
  e.cursor = e.text.size();
  refresh(e);
  int last = e.shown.empty() ? 0 : e.shown.back().row;
  if (e.rows > last && e.column < e.width) editor_clear_below();
}

// The row, counted from the prompt's first row, that the terminal's
// cursor is on once the terminal has wrapped the prompt and the line anew
// at the new width, as terminals do that keep a wrapped line as one: the
// rows before the cursor's are taken to their last column (refresh writes
// the blanks where a wide character did not fit), so the terminal holds
// the prompt's characters, those blanks and the line's characters in a
// row, and wraps them again as it wraps typed text.
int row_after_rewrap(const Editor& e, int old_width, int width) {
  std::vector<int> cells = editor_prompt_widths();
  size_t at_cursor = std::string::npos, cursor = shown_cursor(e);
  int row = 0, end = e.start;
  for (const Cell& c : e.shown) {
    if (c.row > row) {
      for (int x = end; x < old_width; ++x) cells.push_back(1);
      row = c.row;
    }
    if (c.at == cursor) at_cursor = cells.size();
    if (c.shown == "^Z") {
      for (int x = 0; x < c.width; ++x) cells.push_back(1);  // ^Z: two characters
    } else {
      cells.push_back(c.width);
    }
    end = c.column + c.width;
  }
  if (at_cursor == std::string::npos) {
    // Behind the line, on a blank written there before: the terminal keeps
    // the cursor on that blank, which may wrap to the next row.
    at_cursor = cells.size();
    size_t row_at = static_cast<size_t>(e.row);
    if (e.column < old_width && row_at < e.used.size() && e.used[row_at] > e.column) cells.push_back(1);
  }
  int r = 0, column = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (column + cells[i] > width && column > 0) {
      ++r;
      column = 0;
    }
    if (i == at_cursor) return r;
    column += cells[i];
  }
  return r;
}

// After a resize the prompt and a line on one row stay where they are; a
// longer line is shown again from the prompt's first row, where the
// terminal has wrapped the rows anew.
void resize(Editor& e) {
  int old_width = e.width;
  e.width = screen_width();
  if (e.width == old_width) return;
  int prompt = 0;
  for (int w : editor_prompt_widths()) prompt += w;
  std::vector<Cell> now = layout(e);
  bool one_row = e.rows == 0 && prompt == e.start && (now.empty() || now.back().row == 0);
  int end = now.empty() ? e.start : now.back().column + now.back().width;
  if (one_row && end <= e.width && e.used[0] <= e.width) return;
  redraw(e, row_after_rewrap(e, old_width, e.width));
}

}  // namespace

EditEnd edit_line(std::string& line, size_t limit, LineKind kind) {
  Editor e;
  e.limit = limit;
  e.kind = kind;
  e.width = screen_width();
  e.start = editor_cursor_column();
  e.column = e.start;
  e.used.assign(1, e.start);
  e.recalled = history_of(kind).size();
  for (;;) {
    KeyEvent ev = editor_next_event();
    EditEnd end = EditEnd::End;
    switch (ev.kind) {
      case KeyEvent::Key:
        if (ev.bytes.empty()) continue;
        if (key(e, ev.bytes, &end)) {
          if (e.searching) take_found(e);
          finish(e);
          if (end == EditEnd::Line) remember(e);
          line = end == EditEnd::End ? std::string() : e.text;
          return end;
        }
        break;
      case KeyEvent::Paste:
        e.killing = false;
        if (e.searching) search_type(e, ev.bytes);
        else paste(e, ev.bytes);
        break;
      case KeyEvent::Resized:
        resize(e);
        break;
      case KeyEvent::Continued:
        redraw(e);
        break;
      case KeyEvent::End:
        line.clear();
        return EditEnd::End;
    }
    refresh(e);
  }
}

void forget_line_history() {
  for (std::vector<std::string>& lines : history) lines.clear();
  killed.clear();
  last_query.clear();
}
