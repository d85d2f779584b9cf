// The line editor on a fake keyboard and a fake screen that wraps and
// draws wide characters as a terminal does: keys in, the stored line and
// the screen out.
#include "console/line_editor.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <deque>
#include <string>
#include <vector>

#include "console/editor_terminal.h"
#include "text/byte_rules.h"

namespace {

// The buffer has room for four output bytes per input byte. A half-width katakana takes one byte
// in CP932 and three in UTF-8, so this direction fits too. The resize then cuts the unused tail:
// the size less dst_left is what iconv wrote. Text that cannot be converted fails the running
// test, and what was converted before it is returned.
std::string convert(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  std::string out(in.size() * 4 + 4, '\0');
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  EXPECT_NE(r, static_cast<size_t>(-1)) << in;
  out.resize(out.size() - dst_left);
  return out;
}

using U8 = const char8_t*;
// A u8 literal has the type char8_t in C++20, which does not convert to char; the cast leaves the
// UTF-8 bytes as they are.
std::string u(U8 s) { return reinterpret_cast<const char*>(s); }

// CP932 is the Shift-JIS table used on both ways, so a character stored by the editor comes back
// as the one typed.
std::string sjis(const std::string& utf8) { return convert("CP932", "UTF-8", utf8); }
std::string utf8(const std::string& sjis) { return convert("UTF-8", "CP932", sjis); }

// The screen: rows of cells; a cell holds a character (UTF-8) at its first
// column, "" at the second column of a wide one.  A resize wraps the rows
// anew as tmux does: rows that the terminal wrapped into each other are one
// line of the columns written in them, the cursor stays on its character.
struct FakeScreen {
  int width = 20;
  // Read by width_of() for characters with the lead byte 0x84; reset() puts it back to 2.
  int cyrillic_width = 2;
  std::vector<std::vector<std::string>> rows;
  // Set by put() when a character does not fit in the row. A plain next_row() leaves it false,
  // which keeps the two rows separate lines in rewrap().
  std::vector<bool> wrapped;  // the row goes on in the next one
  // The furthest column written, not the last one that is not blank: blanks drawn over erased text
  // count. A row of width 10 whose next character was a wide one at column 9 has 9 here, so
  // rewrap() does not take the empty last column for a space.
  std::vector<int> used;      // columns written in the row
  int row = 0;
  int column = 0;  // equals width behind a full row, before the wrap
  std::string prompt;
  std::deque<KeyEvent> events;
  int bells = 0;
  int drawn = 0;  // columns drawn
  // editor_next_event() adds an entry before it looks at the queue, so entry n holds what the
  // first n events drew, and the last entry what all of them drew.
  std::vector<int> drawn_at;  // columns drawn when each event was taken

  // Puts all fields back to their defaults, the queued events and cyrillic_width included, so
  // whatever a test sets must be set after this call.
  void reset(int w, const std::string& p) {
    *this = FakeScreen{};
    width = w;
    prompt = p;
    rows.assign(1, std::vector<std::string>(static_cast<size_t>(width), " "));
    wrapped.assign(1, false);
    used.assign(1, 0);
  }
  // No range check: column may equal width behind a full row, and put() wraps before it comes
  // here.
  std::string& cell(int r, int c) { return rows[static_cast<size_t>(r)][static_cast<size_t>(c)]; }
  // Goes down one row and adds a blank one only below the last; a row that exists keeps its text,
  // so what is drawn there goes over the old cells.
  void next_row() {
    ++row;
    column = 0;
    if (row == static_cast<int>(rows.size())) {
      rows.emplace_back(static_cast<size_t>(width), " ");
      wrapped.push_back(false);
      used.push_back(0);
    }
  }
  // A character of w columns at the cursor: a wide character cut in half
  // loses its other half, as on a terminal.
  void put(const std::string& shown, int w) {
    // The wrap waits for the next character. At width 10, one column at column 9 fits and leaves
    // column at 10, and the character after it wraps; a wide one at column 9 would need 11 and
    // wraps at once, leaving that column as it was.
    if (column + w > width) {
      wrapped[static_cast<size_t>(row)] = true;
      next_row();
    }
    // The cursor is on the second half of a wide character, so its first half turns blank. Column
    // 0 never holds a second half, so column - 1 exists.
    if (cell(row, column).empty()) cell(row, column - 1) = " ";
    // The new character ends on the first half of a wide one: writing x over the first column of 日
    // leaves the second column blank. At the right edge there is no neighbour to look at.
    if (column + w < width && cell(row, column + w).empty()) cell(row, column + w) = " ";
    cell(row, column) = shown;
    for (int i = 1; i < w; ++i) cell(row, column + i) = "";
    column += w;
    drawn += w;
    // Grows here and never shrinks; editor_clear_below() sets it back.
    int& u = used[static_cast<size_t>(row)];
    if (u < column) u = column;
  }
  // The rows wrapped anew at width w.
  void rewrap(int w) {
    std::vector<std::vector<std::string>> old;
    old.swap(rows);
    std::vector<bool> old_wrapped = wrapped;
    std::vector<int> old_used = used;
    int old_row = row, old_column = column;
    rows.clear();
    wrapped.clear();
    used.clear();
    width = w;
    row = -1;
    // One pass handles one line; the inner loop moves r on to the last row of that line.
    for (size_t r = 0; r < old.size();) {
      // One line: its characters, and the one the cursor is on.
      std::vector<std::pair<std::string, int>> chars;
      int cursor_at = -1;
      size_t first = r;
      for (;; ++r) {
        for (int c = 0; c < old_used[r]; ++c) {
          // An empty cell is the second column of the character before it, so it adds to that
          // width and not a character of its own.
          if (old[r][static_cast<size_t>(c)].empty()) {
            ++chars.back().second;
            continue;
          }
          if (static_cast<int>(r) == old_row && c == old_column) cursor_at = static_cast<int>(chars.size());
          chars.push_back({old[r][static_cast<size_t>(c)], 1});
        }
        if (!old_wrapped[r] || r + 1 == old.size()) break;
      }
      bool cursor_here = old_row >= static_cast<int>(first) && old_row <= static_cast<int>(r);
      // No written character lies under the cursor, as when it stands behind the text: it goes one
      // past the last character.
      if (cursor_here && cursor_at < 0) cursor_at = static_cast<int>(chars.size());
      ++r;
      // A line gets its first row before its characters are looked at, so an empty row stays a
      // row.
      rows.emplace_back(static_cast<size_t>(w), " ");
      wrapped.push_back(false);
      used.push_back(0);
      int c = 0;
      // Runs one step past the last character, so that a cursor behind the text is placed as well.
      // No wrap is tested in that step, so c may equal w there, the same state put() leaves behind
      // a full row.
      for (size_t i = 0; i <= chars.size(); ++i) {
        // "> abcdefg" takes 9 columns. At width 11 日 still fits behind it; at width 9 or 10 it
        // starts a new row.
        if (i < chars.size() && c + chars[i].second > w) {
          wrapped.back() = true;
          rows.emplace_back(static_cast<size_t>(w), " ");
          wrapped.push_back(false);
          used.push_back(0);
          c = 0;
        }
        // Comes after the wrap test, so the cursor follows its character to the new row.
        if (cursor_here && static_cast<int>(i) == cursor_at) {
          row = static_cast<int>(rows.size()) - 1;
          column = c;
        }
        if (i == chars.size()) break;
        rows.back()[static_cast<size_t>(c)] = chars[i].first;
        for (int k = 1; k < chars[i].second; ++k) rows.back()[static_cast<size_t>(c + k)] = "";
        c += chars[i].second;
        used.back() = c;
      }
    }
  }
  // Blanks at the end of a row and empty rows at the end are dropped, so the prompt "> " alone
  // reads ">" and a space stored last does not show. An ideographic space is another character and
  // stays. Second halves are empty strings and add nothing.
  std::string text() const {
    std::string s;
    for (const auto& r : rows) {
      std::string line;
      for (const std::string& c : r) line += c;
      while (!line.empty() && line.back() == ' ') line.pop_back();
      // Rows are joined once some text has been read, so empty rows at the top leave no newline,
      // while those in the middle do.
      if (!s.empty()) s += '\n';
      s += line;
    }
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
};

// The one screen and keyboard behind the editor_ functions below; edit() resets it before each
// line.
FakeScreen screen;

// A single byte, half-width katakana included, is one column wide. The lead byte 0x84 covers the
// Cyrillic letters, whose width differs between terminals.
int width_of(const std::string& sjis_char) {
  if (sjis_char.size() == 1) return 1;
  return static_cast<unsigned char>(sjis_char[0]) == 0x84 ? screen.cyrillic_width : 2;
}

// Keys in a short notation: text is typed character by character; <BS>,
// <RUB>, <DEL>, <LEFT>, <RIGHT>, <HOME>, <END>, <UP>, <DOWN>, <F1>, <ESC>,
// <ENTER>, <C-LEFT>, <C-RIGHT>, <ALT-B>, <ALT-F>, <ALT-D>, <ALT-BS>,
// <^A> (Ctrl with a letter), <BAD> (a character Shift-JIS cannot
// store), <PASTE:text>, <WIDTH:n> (a resize), <CONT> (continued).
std::vector<KeyEvent> keys(const std::string& notation) {
  // Text in angle brackets is a key name, so "<" cannot be typed as itself and pasted text cannot
  // hold ">".
  std::vector<KeyEvent> out;
  auto key = [&](const std::string& bytes) { out.push_back({KeyEvent::Key, bytes}); };
  for (size_t i = 0; i < notation.size();) {
    if (notation[i] == '<') {
      size_t close = notation.find('>', i);
      std::string name = notation.substr(i + 1, close - i - 1);
      i = close + 1;
      // Keys without a character are two bytes, a zero and a code. The literals for them are given
      // with their length, since a string built from the pointer alone would end at the zero. Ctrl
      // keeps the low five bits of the letter: Z is 0x5A, which gives 0x1A.
      if (name == "BS") key("\x08");
      else if (name == "RUB") key("\x7F");
      else if (name == "DEL") key(std::string("\0\x53", 2));
      else if (name == "LEFT") key(std::string("\0\x4B", 2));
      else if (name == "RIGHT") key(std::string("\0\x4D", 2));
      else if (name == "HOME") key(std::string("\0\x47", 2));
      else if (name == "END") key(std::string("\0\x4F", 2));
      else if (name == "UP") key(std::string("\0\x48", 2));
      else if (name == "DOWN") key(std::string("\0\x50", 2));
      else if (name == "F1") key(std::string("\0\x3B", 2));
      else if (name == "C-LEFT") key(std::string("\0\x73", 2));
      else if (name == "C-RIGHT") key(std::string("\0\x74", 2));
      else if (name == "ALT-B") key(std::string("\0\x30", 2));
      else if (name == "ALT-F") key(std::string("\0\x21", 2));
      else if (name == "ALT-D") key(std::string("\0\x20", 2));
      else if (name == "ALT-BS") key(std::string("\0\x0E", 2));
      else if (name == "BAD") key(std::string("\0\0", 2));
      else if (name == "ESC") key("\x1B");
      else if (name == "ENTER") key("\x0D");
      else if (name[0] == '^') key(std::string(1, static_cast<char>(name[1] & 0x1F)));
      else if (name.rfind("PASTE:", 0) == 0) out.push_back({KeyEvent::Paste, sjis(name.substr(6))});
      else if (name.rfind("WIDTH:", 0) == 0) {
        // The width travels as text; the screen changes when editor_next_event() takes the event,
        // after the keys before it have been handled.
        out.push_back({KeyEvent::Resized, name.substr(6)});
      } else if (name == "CONT") out.push_back({KeyEvent::Continued, ""});
      else ADD_FAILURE() << "unknown key " << name;
      continue;
    }
    // The length of the UTF-8 character from its first byte: 日 starts with 0xE6 and takes three, a
    // Cyrillic letter with 0xD0 takes two.
    size_t n = (static_cast<unsigned char>(notation[i]) >= 0xF0) ? 4
             : (static_cast<unsigned char>(notation[i]) >= 0xE0) ? 3
             : (static_cast<unsigned char>(notation[i]) >= 0xC0) ? 2 : 1;
    // One event per character, whatever its bytes: 日 arrives as one key of two Shift-JIS bytes.
    key(sjis(notation.substr(i, n)));
    i += n;
  }
  return out;
}

// What edit() hands back: how the line ended, the line stored and the rows on the screen.
struct Result {
  EditEnd end;
  std::string line;  // UTF-8
  std::string shown;
};

// Shows the prompt, then edits a line of at most limit bytes.
Result edit(const std::string& notation, int width = 20, size_t limit = 255,
            LineKind kind = LineKind::Other) {
  // Must come before the events are queued, as it empties the queue. The history of earlier lines
  // is not touched: a test that needs an empty one calls forget_line_history() itself.
  screen.reset(width, "> ");
  editor_show_prompt();
  // The columns of the prompt are not counted as drawn by the keys.
  screen.drawn = 0;
  for (const KeyEvent& ev : keys(notation)) screen.events.push_back(ev);
  std::string line;
  EditEnd end = edit_line(line, limit, kind);
  return {end, utf8(line), screen.text()};
}

}  // namespace

// The functions from here to editor_bell() stand in for the terminal under the editor. They are
// outside the unnamed namespace so that the editor's calls link to them.
KeyEvent editor_next_event() {
  screen.drawn_at.push_back(screen.drawn);
  // A notation that does not end the line runs out here and ends as if the keyboard were gone.
  if (screen.events.empty()) return {KeyEvent::End, ""};
  KeyEvent ev = screen.events.front();
  screen.events.pop_front();
  // The terminal has rewrapped its rows by the time the program hears of the resize, so the editor
  // finds the screen already changed.
  if (ev.kind == KeyEvent::Resized) screen.rewrap(std::stoi(ev.bytes));
  if (ev.kind == KeyEvent::Continued) {
    // The shell wrote on rows of its own meanwhile.
    screen.next_row();
    // A cursor on row 0 is now on row 2, at column 0. If the line itself took three rows, row 2
    // still holds its old text.
    screen.next_row();
  }
  return ev;
}

int editor_screen_width() { return screen.width; }

// Gives the width, one more than the last column, while the wrap of a full row is pending.
int editor_cursor_column() { return screen.column; }

int editor_char_width(const std::string& sjis_char) { return width_of(sjis_char); }

// One column per byte, which holds for the ASCII prompt used in these tests.
std::vector<int> editor_prompt_widths() {
  std::vector<int> widths;
  for (size_t i = 0; i < screen.prompt.size(); ++i) widths.push_back(1);
  return widths;
}

// Blanks the cells but keeps the rows; text() drops those left empty at the end.
void editor_clear_screen() {
  for (auto& r : screen.rows) r.assign(r.size(), " ");
  screen.row = 0;
  screen.column = 0;
}

// Steps by whole characters: a lead byte takes the next byte with it, so the 0x40 in 院 is not
// drawn as "@". A lead byte with nothing behind it counts as one byte.
void editor_show(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    size_t n = i + 1 < text.size() && is_sjis_lead(static_cast<unsigned char>(text[i])) ? 2 : 1;
    std::string ch = text.substr(i, n);
    screen.put(utf8(ch), width_of(ch));
    i += n;
  }
}

// rows is relative to the cursor's row, column is absolute. from is the column the editor believes
// the cursor is on.
void editor_move(int rows, int from, int column) {
  // Behind a full row the editor must pass -1, as the column is not settled there. Elsewhere a
  // column that is given must match the screen, and -1 is let through.
  if (from >= 0 || screen.column >= screen.width) {
    EXPECT_EQ(from, screen.column < screen.width ? screen.column : -1) << "the cursor is elsewhere";
  }
  screen.row += rows;
  // A failed assertion leaves this function at once, with the column unchanged.
  ASSERT_GE(screen.row, 0) << "moved above the prompt";
  // Like the last row of a terminal: the cursor goes no lower.
  if (screen.row >= static_cast<int>(screen.rows.size())) screen.row = static_cast<int>(screen.rows.size()) - 1;
  screen.column = column;
}

void editor_next_row() { screen.next_row(); }

void editor_clear_below() {
  // What went on below is being erased, so this row must no longer be joined to the next one at a
  // resize.
  screen.wrapped[static_cast<size_t>(screen.row)] = false;
  // With the cursor at column 0 its own row counts as unwritten too; further right, text remains
  // before the cursor and the count starts one row below.
  for (size_t r = static_cast<size_t>(screen.row) + (screen.column > 0); r < screen.rows.size(); ++r) {
    screen.used[r] = 0;
    screen.wrapped[r] = false;
  }
  // Blanks from the cursor to the end of its row, then whole rows below it.
  for (size_t r = static_cast<size_t>(screen.row); r < screen.rows.size(); ++r)
    for (size_t c = r == static_cast<size_t>(screen.row) ? static_cast<size_t>(screen.column) : 0;
         c < screen.rows[r].size(); ++c)
      screen.rows[r][c] = " ";
}

// Starts at the first column of the row the cursor is on, without clearing what lies there.
void editor_show_prompt() {
  screen.column = 0;
  editor_show(screen.prompt);
}

void editor_bell() { ++screen.bells; }

namespace {

struct Case {
  U8 name;
  U8 keys;
  U8 line;    // stored, UTF-8
  U8 shown;   // the screen, rows joined by newlines
  int bells;
};

// Starts with no history and no killed text, so that a case does not depend on the ones before it.
// The bells need no reset here, as edit() clears the screen's count.
void check(const Case& c, int width, size_t limit) {
  forget_line_history();
  Result r = edit(u(c.keys), width, limit);
  EXPECT_EQ(r.end, EditEnd::Line) << u(c.name);
  EXPECT_EQ(r.line, u(c.line)) << u(c.name);
  EXPECT_EQ(r.shown, u(c.shown)) << u(c.name);
  EXPECT_EQ(screen.bells, c.bells) << u(c.name);
}

TEST(LineEditor, EditsWholeCharacters) {
  // Ctrl-D and Delete differ at the end of a line: Ctrl-D rings, Delete does nothing. Of the four
  // bells in the case of keys without a character, the last is that Ctrl-D.
  const Case cases[] = {
      {u8"typed", u8"日本<ENTER>", u8"日本", u8"> 日本", 0},
      {u8"backspace takes the whole character", u8"日本<BS>語<ENTER>", u8"日語", u8"> 日語", 0},
      {u8"rubout as backspace", u8"彼ら<RUB><RUB>彼女<ENTER>", u8"彼女", u8"> 彼女", 0},
      {u8"two backspaces then ascii", u8"単語<BS><BS>x<ENTER>", u8"x", u8"> x", 0},
      {u8"backspace at the start", u8"<BS>a<ENTER>", u8"a", u8"> a", 0},
      {u8"left and insert", u8"ab語<LEFT><LEFT>日<ENTER>", u8"a日b語", u8"> a日b語", 0},
      {u8"delete under the cursor", u8"日本語<LEFT><LEFT><DEL><ENTER>", u8"日語", u8"> 日語", 0},
      {u8"home and end", u8"本x<HOME>日<END>y<ENTER>", u8"日本xy", u8"> 日本xy", 0},
      {u8"ctrl-a and ctrl-e", u8"bc<^A>a<^E>d<ENTER>", u8"abcd", u8"> abcd", 0},
      {u8"right past the end", u8"ab<HOME><RIGHT><RIGHT><RIGHT>c<ENTER>", u8"abc", u8"> abc", 0},
      {u8"delete at the end", u8"ab<DEL><ENTER>", u8"ab", u8"> ab", 0},
      {u8"ctrl-u kills back from the cursor", u8"日本 abc<LEFT><^U>x<ENTER>", u8"xc", u8"> xc", 0},
      {u8"ctrl-d deletes under the cursor", u8"日本語<LEFT><LEFT><^D><ENTER>", u8"日語", u8"> 日語", 0},
      {u8"word before the cursor", u8"cat 日本語  <^W>x<ENTER>", u8"cat x", u8"> cat x", 0},
      {u8"word after an ideographic space", u8"犬　猫<^W><ENTER>", u8"犬　", u8"> 犬　", 0},
      {u8"ctrl-z stored and shown", u8"ab<^Z>cd<ENTER>", u8"ab\x1A" u8"cd", u8"> ab^Zcd", 0},
      {u8"ctrl-z erased whole", u8"a<^Z><BS>b<ENTER>", u8"ab", u8"> ab", 0},
      {u8"controls and keys without a character ring", u8"a<^B><ESC><F1><^D>b<ENTER>", u8"ab", u8"> ab", 4},
      {u8"a character Shift-JIS cannot store rings", u8"a<BAD>b<ENTER>", u8"ab", u8"> ab", 1},
      {u8"half-width katakana", u8"ｶﾅ<BS><ENTER>", u8"ｶ", u8"> ｶ", 0},
      {u8"paste as typed, line ends dropped", u8"x<LEFT><PASTE:日本\r\nabc\n>!<ENTER>", u8"日本abc!x", u8"> 日本abc!x", 0},
  };
  for (const Case& c : cases) check(c, 40, 255);
}

// A word is a run of letters, digits, kana and kanji: blanks, punctuation
// and symbols stand between words; ー and 々 belong to them.
TEST(LineEditor, KillsYanksAndMovesByWord) {
  // Kills in a row join in the order of the text: after "one two three", Ctrl-W takes "three",
  // then "two " in front of it, and one yank brings back "two three". Moving the cursor in between
  // starts a new text. Ctrl-W takes file.txt as a whole, while Alt-Backspace stops at the dot.
  const Case cases[] = {
      {u8"ctrl-k kills to the end", u8"日本語<LEFT><LEFT><^K>x<ENTER>", u8"日x", u8"> 日x", 0},
      {u8"ctrl-u at the start kills nothing", u8"abc<HOME><^U>x<ENTER>", u8"xabc", u8"> xabc", 0},
      {u8"ctrl-y yanks what ctrl-u killed", u8"日本 abc<LEFT><^U><END><^Y><ENTER>", u8"c日本 ab",
       u8"> c日本 ab", 0},
      {u8"kills one after another gather, backwards", u8"one two three<^W><^W><^Y><ENTER>",
       u8"one two three", u8"> one two three", 0},
      {u8"and forwards", u8"abc 日本<HOME><ALT-D><ALT-D><^Y><^Y><ENTER>", u8"abc 日本abc 日本",
       u8"> abc 日本abc 日本", 0},
      {u8"a kill after another key starts anew", u8"ab cd<^W><LEFT><^W><END><^Y><ENTER>", u8" ab",
       u8">  ab", 0},
      {u8"nothing killed: ctrl-y rings", u8"a<^Y><ENTER>", u8"a", u8"> a", 1},
      {u8"ctrl-w kills back to a blank", u8"a file.txt<^W>x<ENTER>", u8"a x", u8"> a x", 0},
      {u8"alt-backspace stops at punctuation", u8"file.txt<ALT-BS>csv<ENTER>", u8"file.csv",
       u8"> file.csv", 0},
      {u8"alt-backspace over Japanese", u8"日本語、辞書<ALT-BS><ENTER>", u8"日本語、", u8"> 日本語、", 0},
      {u8"alt-backspace keeps ー in its word", u8"スーパー・マーケット<ALT-BS><ENTER>", u8"スーパー・",
       u8"> スーパー・", 0},
      {u8"half-width punctuation", u8"ｶﾅ･ｶﾅ<ALT-BS><ENTER>", u8"ｶﾅ･", u8"> ｶﾅ･", 0},
      {u8"alt-d kills the word after", u8"日本語、辞書<HOME><ALT-D><ENTER>", u8"、辞書", u8"> 、辞書", 0},
      {u8"alt-b and alt-f", u8"ab cd ef<ALT-B><ALT-B>X<ALT-F>Y<ENTER>", u8"ab XcdY ef", u8"> ab XcdY ef", 0},
      {u8"ctrl-left and ctrl-right over Japanese",
       u8"日本語、辞書です。<C-LEFT>X<C-LEFT><C-LEFT>Y<C-RIGHT>Z<ENTER>", u8"Y日本語Z、X辞書です。",
       u8"> Y日本語Z、X辞書です。", 0},
      {u8"々 in its word, the ideographic space between", u8"犬　人々<C-LEFT>x<ENTER>", u8"犬　x人々",
       u8"> 犬　x人々", 0},
      {u8"word moves stop at the ends", u8"ab<C-RIGHT>c<HOME><C-LEFT>d<ENTER>", u8"dabc", u8"> dabc", 0},
  };
  for (const Case& c : cases) check(c, 40, 255);
}

TEST(LineEditor, FullLineRefusesTheNextCharacter) {
  // The limit is 5 bytes and 日 takes two. After abcd it would make 6, so it rings, yet e still
  // fits. A paste or yank keeps the characters that fit and rings once for the rest.
  const Case cases[] = {
      {u8"one byte left for a two-byte character", u8"abcd日e<ENTER>", u8"abcde", u8"> abcde", 1},
      {u8"exactly full", u8"abc日e<ENTER>", u8"abc日", u8"> abc日", 1},
      {u8"insert in the middle of a full line", u8"abcde<HOME>x<ENTER>", u8"abcde", u8"> abcde", 1},
      {u8"room again after an erase", u8"abcde<BS><BS>日f<ENTER>", u8"abc日", u8"> abc日", 1},
      {u8"paste fills the line and rings once", u8"<PASTE:abc日本>z<ENTER>", u8"abc日", u8"> abc日", 2},
      {u8"yank as much as fits", u8"abcd<^U>xy<^Y><ENTER>", u8"xyabc", u8"> xyabc", 1},
      {u8"a two-byte character is yanked whole or not", u8"日本<HOME><^K>abcd<^Y><ENTER>", u8"abcd",
       u8"> abcd", 1},
  };
  for (const Case& c : cases) check(c, 40, 5);
}

// Width 10: the prompt "> " leaves 8 columns on the first row.
TEST(LineEditor, WrapsAtTheWidthOfTheTerminal) {
  // The row breaks follow from counting: "> xabcd日" is 9 columns, so 本 would need 11 and goes
  // down. Each case also checks that a line that got shorter leaves nothing on the rows it no
  // longer takes.
  const Case cases[] = {
      {u8"ascii over the wrap", u8"abcdefghij<ENTER>", u8"abcdefghij", u8"> abcdefgh\nij", 0},
      {u8"a wide character that does not fit goes to the next row", u8"abcdefg日<ENTER>",
       u8"abcdefg日", u8"> abcdefg\n日", 0},
      {u8"erased back over the wrap", u8"abcdefghij<BS><BS><BS>x<ENTER>", u8"abcdefgx", u8"> abcdefgx", 0},
      {u8"insert at the start pushes over the wrap", u8"日本語<HOME>ab<ENTER>", u8"ab日本語",
       u8"> ab日本語", 0},
      {u8"insert moves a wide character down, leaving the last column blank",
       u8"abcd日本<HOME>x<ENTER>", u8"xabcd日本", u8"> xabcd日\n本", 0},
      {u8"delete pulls it back up", u8"xabcd日本<HOME><DEL><ENTER>", u8"abcd日本", u8"> abcd日本", 0},
      {u8"left and right across the wrap", u8"abcdefghij<LEFT><LEFT><LEFT>日<ENTER>",
       u8"abcdefg日hij", u8"> abcdefg\n日hij", 0},
      {u8"three rows, killed", u8"abcdefghijklmnopqrstu<^U>z<ENTER>", u8"z", u8"> z", 0},
      {u8"ctrl-k from the first row", u8"abcdefghij<HOME><RIGHT><^K><ENTER>", u8"a", u8"> a", 0},
      {u8"a word back over the wrap", u8"abcdefg hijkl<ALT-B>X<ENTER>", u8"abcdefg Xhijkl",
       u8"> abcdefg\nXhijkl", 0},
      {u8"kanji yanked over the wrap", u8"日本語<^U>abcde<^Y><ENTER>", u8"abcde日本語", u8"> abcde日\n本語", 0},
      {u8"ctrl-w back over the wrap", u8"abcdefg 日本語<^W><ENTER>", u8"abcdefg ", u8"> abcdefg", 0},
  };
  for (const Case& c : cases) check(c, 10, 255);
}

TEST(LineEditor, RedrawsOnlyTheColumnsThatChange) {
  struct Step {
    U8 before;  // typed first
    U8 keys;    // then these
    int drawn;           // columns drawn for them
  };
  // A character erased in the middle costs the rest of the line plus blanks over the columns that
  // became free: 本語 is four, the blanks two. Moving the cursor draws nothing.
  const Step steps[] = {
      {u8"日本", u8"語", 2},
      {u8"日本", u8"<BS>", 2},  // two blanks
      {u8"日本語", u8"<HOME>", 0},
      {u8"日本語", u8"<LEFT><LEFT><BS>", 2 + 2 + 2},  // 本語 again, two blanks
      {u8"ab", u8"<LEFT><F1>", 0},
      {u8"abcdefgh", u8"i", 1},  // the first column of the next row
  };
  for (const Step& s : steps) {
    forget_line_history();
    // The number of events typed first is also the index of the entry made when the next key is
    // asked for. For 日本 it is 2: entry 2 holds 4 columns, the last entry 6 after 語, which leaves
    // 2.
    size_t first = keys(u(s.before)).size();
    edit(u(s.before) + u(s.keys), 10);
    EXPECT_EQ(screen.drawn_at.back() - screen.drawn_at[first], s.drawn) << u(s.before) << " " << u(s.keys);
  }
}

TEST(LineEditor, EndsOnEnterBreakAndEndOfInput) {
  forget_line_history();
  struct End {
    U8 keys;
    EditEnd end;
    U8 line;
    U8 shown;
  };
  // Ctrl-J ends a line like Enter. When the keyboard is gone the line comes back empty, although
  // ab is still on the screen.
  const End ends[] = {
      {u8"<ENTER>", EditEnd::Line, u8"", u8">"},
      {u8"ab<^J>", EditEnd::Line, u8"ab", u8"> ab"},
      {u8"ab<LEFT><^C>", EditEnd::Break, u8"ab", u8"> ab"},
      {u8"<^D>", EditEnd::End, u8"", u8">"},
      {u8"a<BS><^D>", EditEnd::End, u8"", u8">"},
      {u8"ab", EditEnd::End, u8"", u8"> ab"},  // the keyboard is gone
  };
  for (const End& c : ends) {
    Result r = edit(u(c.keys));
    EXPECT_EQ(r.end, c.end) << u(c.keys);
    EXPECT_EQ(r.line, u(c.line)) << u(c.keys);
    EXPECT_EQ(r.shown, u(c.shown)) << u(c.keys);
    // "> ab" is four columns: the cursor was moved left before Ctrl-C and must be back behind the
    // text.
    if (c.end == EditEnd::Break) {
      EXPECT_EQ(screen.column, 4) << "the cursor is left behind the line";
    }
  }
}

TEST(LineEditor, RecallsLinesOfTheSameKind) {
  // Leaves a.csv and b.csv for file names, the newer last, and 犬 for search words.
  auto enter_earlier_lines = [] {
    forget_line_history();
    edit(u(u8"a.csv<ENTER>"), 40, 255, LineKind::FileName);
    edit(u(u8"犬<ENTER>"), 40, 255, LineKind::SearchWord);
    edit(u(u8"b.csv<ENTER>"), 40, 255, LineKind::FileName);
    edit(u(u8"b.csv<ENTER>"), 40, 255, LineKind::FileName);  // kept once
    edit(u(u8"<ENTER>"), 40, 255, LineKind::FileName);       // empty lines are not kept
  };
  struct Recall {
    U8 keys;
    LineKind kind;
    size_t limit;
    U8 line;
    int bells;
  };
  // Up stops at the oldest line, and Down past the newest brings back what was typed before. A
  // change to a recalled line holds for Enter, but is dropped on moving to another line: the
  // erased v of a.csv is there again. A line over the limit rings and leaves the prompt as it was.
  const Recall recalls[] = {
      {u8"<UP><ENTER>", LineKind::FileName, 255, u8"b.csv", 0},
      {u8"<UP><UP><ENTER>", LineKind::FileName, 255, u8"a.csv", 0},
      {u8"<UP><UP><UP><UP><ENTER>", LineKind::FileName, 255, u8"a.csv", 0},
      {u8"x<UP><UP><DOWN><DOWN><ENTER>", LineKind::FileName, 255, u8"x", 0},
      {u8"<UP><BS>v<ENTER>", LineKind::FileName, 255, u8"b.csv", 0},
      {u8"<UP><UP><BS><DOWN><UP><ENTER>", LineKind::FileName, 255, u8"a.csv", 0},
      {u8"<UP><ENTER>", LineKind::SearchWord, 255, u8"犬", 0},
      {u8"<UP><ENTER>", LineKind::Meaning, 255, u8"", 0},
      {u8"<UP><ENTER>", LineKind::FileName, 3, u8"", 1},  // too long for this line
  };
  for (const Recall& c : recalls) {
    // Entered anew for each case, since the line a case ends with may join the history.
    enter_earlier_lines();
    Result r = edit(u(c.keys), 40, c.limit, c.kind);
    EXPECT_EQ(r.line, u(c.line)) << u(c.keys);
    EXPECT_EQ(r.shown, *c.line ? "> " + u(c.line) : ">") << u(c.keys);
    EXPECT_EQ(screen.bells, c.bells) << u(c.keys);
  }
}

TEST(LineEditor, ShowsTheLineAgainAfterAContinueAndAResize) {
  forget_line_history();
  Result r = edit(u(u8"日本<LEFT><CONT>x<ENTER>"));
  EXPECT_EQ(r.line, u(u8"日x本"));
  // The first copy stays above, the shell's row is the empty one, and the line is drawn again from
  // row 2, with x going in before 本 where the cursor was.
  EXPECT_EQ(r.shown, u(u8"> 日本\n\n> 日x本"));
  // A line on one row stays where it is when the terminal narrows.
  r = edit(u(u8"abc<WIDTH:10>日<ENTER>"), 20);
  EXPECT_EQ(r.shown, u(u8"> abc日"));
}

// The terminal (as tmux) wraps the rows anew at each resize: the prompt and
// the line are shown again in place, once, the cursor where it was.
TEST(LineEditor, ResizesRedrawInPlace) {
  struct Resize {
    U8 keys;
    int width;
    U8 line;
    U8 shown;
  };
  // width is the width at the start; the others come as events. In the second case the last width
  // is 15: the prompt and six wide characters take 14 columns, a seventh would need 16, so the
  // other six go down with the x.
  const Resize resizes[] = {
      {u8"abcdefghijkl<WIDTH:10><BS>x<ENTER>", 20, u8"abcdefghijkx", u8"> abcdefgh\nijkx"},
      {u8"日日日日日日日日日日日日<WIDTH:19><WIDTH:18><WIDTH:17><WIDTH:16><WIDTH:15>x<ENTER>", 20,
       u8"日日日日日日日日日日日日x", u8"> 日日日日日日\n日日日日日日x"},
      {u8"abcdefghijklmnopqrstu<WIDTH:30><HOME>X<ENTER>", 10, u8"Xabcdefghijklmnopqrstu",
       u8"> Xabcdefghijklmnopqrstu"},
      {u8"abcdefghijklmnop<HOME><RIGHT><WIDTH:7><WIDTH:25>X<ENTER>", 10, u8"aXbcdefghijklmnop",
       u8"> aXbcdefghijklmnop"},
      {u8"abcdefg日本<WIDTH:11><WIDTH:9>x<ENTER>", 10, u8"abcdefg日本x", u8"> abcdefg\n日本x"},
      {u8"abcdefgh<WIDTH:9><WIDTH:10><LEFT>x<ENTER>", 10, u8"abcdefgxh", u8"> abcdefgx\nh"},
      {u8"日本語日本語<LEFT><LEFT><LEFT><WIDTH:6><WIDTH:12>x<ENTER>", 8, u8"日本語x日本語",
       u8"> 日本語x日\n本語"},
  };
  for (const Resize& c : resizes) {
    forget_line_history();
    Result r = edit(u(c.keys), c.width);
    EXPECT_EQ(r.line, u(c.line)) << u(c.keys);
    EXPECT_EQ(r.shown, u(c.shown)) << u(c.keys);
  }
}

TEST(LineEditor, CtrlLClearsTheScreenAndShowsTheLineAgain) {
  forget_line_history();
  // The copy left above by the continue goes as well, and the cursor is still before 日, where c is
  // put in.
  Result r = edit(u(u8"ab<CONT>日<LEFT><^L>c<ENTER>"));
  EXPECT_EQ(r.line, u(u8"abc日"));
  EXPECT_EQ(r.shown, u(u8"> abc日"));
}

// Ctrl-R searches the lines entered at this kind of prompt, newest first.
TEST(LineEditor, CtrlRSearchesEarlierLinesBackwards) {
  // For file names b.csv is the newest and a.csv the oldest; c.csv must stay out of their
  // searches.
  auto enter_earlier_lines = [] {
    forget_line_history();
    for (U8 line : {u8"a.csv", u8"院.txt", u8"日本.txt", u8"b.csv"})
      edit(u(line) + "<ENTER>", 40, 255, LineKind::FileName);
    edit(u(u8"c.csv<ENTER>"), 40, 255, LineKind::SearchWord);
  };
  struct Search {
    U8 keys;
    LineKind kind;
    U8 line;
    int bells;
  };
  // A failed search rings for each character typed and keeps the line as it was: zz rings twice.
  // Ctrl-G and Escape bring back the line from before the search. The cursor stands at the start
  // of the text found: in b.csv Left from "csv" goes before the dot, which gives bz.csv.
  const Search searches[] = {
      {u8"<^R>csv<ENTER>", LineKind::FileName, u8"b.csv", 0},
      {u8"<^R>csv<^R><ENTER>", LineKind::FileName, u8"a.csv", 0},
      {u8"<^R>日<ENTER>", LineKind::FileName, u8"日本.txt", 0},
      {u8"<^R>csv<^R><^R><ENTER>", LineKind::FileName, u8"a.csv", 1},  // none older
      {u8"x<^R>zz<ENTER>", LineKind::FileName, u8"x", 2},              // not found
      {u8"<^R>@<ENTER>", LineKind::FileName, u8"", 1},  // 院's second byte is no character
      {u8"x<^R>csv<^G>y<ENTER>", LineKind::FileName, u8"xy", 0},
      {u8"x<^R>csv<ESC><ENTER>", LineKind::FileName, u8"x", 0},
      {u8"<^R>csv<LEFT>z<ENTER>", LineKind::FileName, u8"bz.csv", 0},  // ends there, the key acts
      {u8"<^R>c<BS>a<ENTER>", LineKind::FileName, u8"a.csv", 0},
      {u8"<^R>日<UP><ENTER>", LineKind::FileName, u8"院.txt", 0},  // Up goes on from the line found
      {u8"<^R>csv<ENTER>", LineKind::SearchWord, u8"c.csv", 0},
      {u8"<^R>txt<ENTER>", LineKind::SearchWord, u8"", 3},
      {u8"<^R><PASTE:日本>.<ENTER>", LineKind::FileName, u8"日本.txt", 0},
  };
  for (const Search& c : searches) {
    enter_earlier_lines();
    Result r = edit(u(c.keys), 40, 255, c.kind);
    EXPECT_EQ(r.end, EditEnd::Line) << u(c.keys);
    EXPECT_EQ(r.line, u(c.line)) << u(c.keys);
    EXPECT_EQ(r.shown, *c.line ? "> " + u(c.line) : ">") << u(c.keys);
    EXPECT_EQ(screen.bells, c.bells) << u(c.keys);
  }
  // What the rows show while searching.
  enter_earlier_lines();
  // Without an Enter the events run out during the search, so its prompt is still on the screen.
  EXPECT_EQ(edit(u(u8"<^R>日"), 40, 255, LineKind::FileName).shown, u(u8"> (reverse-i-search)`日': 日本.txt"));
  EXPECT_EQ(edit(u(u8"ab<^R>q"), 40, 255, LineKind::FileName).shown, u(u8"> (failed reverse-i-search)`q': ab"));
  // Ctrl-R at once searches for what was searched for last.
  enter_earlier_lines();
  edit(u(u8"<^R>txt<ENTER>"), 40, 255, LineKind::FileName);
  // The first Ctrl-R opens the search, the second takes up txt and finds 日本.txt, the third goes on
  // to 院.txt. The edit above entered 日本.txt once more, and it must not be found twice.
  EXPECT_EQ(edit(u(u8"<^R><^R><^R><ENTER>"), 40, 255, LineKind::FileName).line, u(u8"院.txt"));
}

TEST(LineEditor, StartsRightOnRowsThatHoldSomething) {
  forget_line_history();
  // A prompt that fills its row: the line begins on the next one, also
  // after the line was cleared.
  Result r = edit(u(u8"ab<^U>"), 2);
  // The two columns of the prompt fill row 0, so ab was on row 1, and the cursor must stay there
  // once it is killed.
  EXPECT_EQ(r.shown, ">");
  EXPECT_EQ(screen.row, 1);
  EXPECT_EQ(screen.column, 0);
  // Shown again after a stop on rows the line took before: nothing of the
  // old rows stays, not even where a wide character left the last column.
  r = edit(u(u8"aaaaaaa日bbbbbbbbcccccccccc<HOME><CONT><ENTER>"), 10);
  EXPECT_EQ(r.shown, u(u8"> aaaaaaa\n日bbbbbbbb\n> aaaaaaa\n日bbbbbbbb\ncccccccccc"));
}

TEST(LineEditor, AmbiguousWidthsComeFromTheTerminal) {
  // A terminal that shows Cyrillic one column wide: f, d, Backspace, y.
  forget_line_history();
  screen.cyrillic_width = 1;
  screen.reset(40, "> ");
  // Set after reset(), which puts it back to 2. For the same reason this test does the steps of
  // edit() itself.
  screen.cyrillic_width = 1;
  editor_show_prompt();
  // Backspace takes д and Left steps over н. editor_char_width() and editor_show() both ask
  // width_of(), so one column per letter holds for the editor and the screen alike.
  for (const KeyEvent& ev : keys(u(u8"ад<BS>н<LEFT>б<ENTER>"))) screen.events.push_back(ev);
  std::string line;
  edit_line(line, 255, LineKind::Other);
  EXPECT_EQ(utf8(line), u(u8"абн"));
  EXPECT_EQ(screen.text(), u(u8"> абн"));
}

}  // namespace
