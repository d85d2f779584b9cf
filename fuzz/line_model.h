// A model of the line editor for the fuzz targets: the line as a list of
// characters and a cursor, the keys acting on it, the lines entered, the
// text killed and the search through the lines entered.
#ifndef VELNORDM_FUZZ_LINE_MODEL_H_
#define VELNORDM_FUZZ_LINE_MODEL_H_

#include <cstddef>
#include <string>
#include <vector>

#include "text/byte_rules.h"
#include "terminal/terminal.h"

/// What lasts from line to line: the lines entered so far, newest last,
/// the text killed last and the text searched for last.
struct LineHistory {
  std::vector<std::string> lines;
  std::vector<std::string> killed;
  std::string last_query;
};

/// One line being edited.
struct LineModel {
  // Going means the line is still being edited; the other three end it: entered, broken off by
  // Ctrl-C, or the end of input.
  enum Step { Going, Line, Break, End };

  // recalled equal to the number of lines entered stands for the line being typed, not for an
  // entered one.
  LineModel(LineHistory& h, size_t line_limit)
      : history(h), limit(line_limit), recalled(h.lines.size()) {}

  LineHistory& history;
  size_t limit;
  // One element is one character of one or two bytes. cursor counts characters, while limit counts
  // bytes.
  std::vector<std::string> text;
  size_t cursor = 0;
  size_t recalled;
  // Holds the user's own line while an entered one is shown in its place.
  std::vector<std::string> typed;
  bool killing = false;
  bool searching = false;
  bool failed = false;  // the search found no line
  std::string query;
  size_t found = 0;
  std::vector<std::string> text_before;
  size_t cursor_before = 0;
  size_t recalled_before = 0;

  static std::string join(const std::vector<std::string>& chars) {
    std::string s;
    for (const std::string& c : chars) s += c;
    return s;
  }

  std::string joined() const { return join(text); }

  size_t bytes() const { return joined().size(); }

  // A lead byte pairs with whatever byte follows it; at the end of the string it stands alone.
  static std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> chars;
    for (size_t i = 0; i < s.size();) {
      size_t n = i + 1 < s.size() && is_sjis_lead(static_cast<unsigned char>(s[i])) ? 2 : 1;
      chars.push_back(s.substr(i, n));
      i += n;
    }
    return chars;
  }

  // A character that does not fit is dropped whole: with a limit of 3, a two-byte one behind "ab"
  // would make 4.
  void insert(const std::string& c) {
    if (bytes() + c.size() > limit) return;
    text.insert(text.begin() + static_cast<long>(cursor++), c);
  }

  void erase(size_t at) { text.erase(text.begin() + static_cast<long>(at)); }

  static bool blank(const std::string& c) { return c == " " || c == "\x81\x40"; }

  // In Shift-JIS the 0x81 row is punctuation but for the repeat marks and the long vowel mark at
  // 0x52 to 0x5B, and row 0x84 holds line-drawing characters from 0x9F on. Single bytes from 0xA6
  // are half-width katakana.
  static bool word(const std::string& c) {
    unsigned char b = static_cast<unsigned char>(c[0]);
    if (c.size() == 2) {
      unsigned char t = static_cast<unsigned char>(c[1]);
      if (b == 0x81) return t >= 0x52 && t <= 0x5B;
      return !(b == 0x84 && t >= 0x9F);
    }
    if (b < 0x80) return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    return b >= 0xA6 && b <= 0xDF;
  }

  // In "ab, cd" with the cursor before c (4), the first loop passes the blank and the comma to 2,
  // the second passes "ab" to 0.
  size_t word_start() const {
    size_t p = cursor;
    while (p > 0 && !word(text[p - 1])) --p;
    while (p > 0 && word(text[p - 1])) --p;
    return p;
  }

  size_t word_end() const {
    size_t p = cursor;
    while (p < text.size() && !word(text[p])) ++p;
    while (p < text.size() && word(text[p])) ++p;
    return p;
  }

  // Callers pass the cursor as one end of the range. With nothing to kill, the text killed earlier
  // stays, even without gather.
  void kill(size_t from, size_t to, bool gather) {
    if (from == to) return;
    std::vector<std::string>& k = history.killed;
    if (!gather) k.clear();
    std::vector<std::string> taken(text.begin() + static_cast<long>(from), text.begin() + static_cast<long>(to));
    // Text from before the cursor goes in front, other text behind, so gathered kills keep the
    // order of the line: Ctrl-W twice on "ab cd" gives "ab cd". The test needs the old cursor,
    // which is moved only afterwards.
    k.insert(from < cursor ? k.begin() : k.end(), taken.begin(), taken.end());
    text.erase(text.begin() + static_cast<long>(from), text.begin() + static_cast<long>(to));
    cursor = from;
  }

  void show(size_t next) {
    std::string line = next == history.lines.size() ? join(typed) : history.lines[next];
    // A line over the limit is refused and recalled stays, so the same key meets the same line
    // again.
    if (line.size() > limit) return;
    // Saved only on leaving the user's own line; changes made to a recalled line are lost when
    // another is shown.
    if (recalled == history.lines.size()) typed = text;
    recalled = next;
    text = split(line);
    cursor = text.size();
  }

  // The search.
  std::string search_line(size_t i) const {
    // The line as it stood when the search began, changes included, replaces the entered one at
    // its index.
    if (i == recalled_before) return join(text_before);
    return i < history.lines.size() ? history.lines[i] : join(typed);
  }

  // Tries index from down to 0 and takes the leftmost hit in the first line that has one. If none
  // has, found, text and cursor stay at the last hit and only failed is set.
  void search_back(size_t from, bool other_than) {
    for (size_t i = from + 1; i-- > 0;) {
      std::string line = search_line(i);
      if (other_than && line == joined()) continue;
      if (line.size() > limit) continue;
      std::vector<std::string> chars = split(line);
      size_t start = 0;
      // start moves on by whole characters, so a hit cannot begin at the second byte of a pair.
      for (size_t c = 0; c <= chars.size(); start += c < chars.size() ? chars[c].size() : 0, ++c) {
        if (line.compare(start, query.size(), query) != 0 || start + query.size() > line.size()) continue;
        found = i;
        text = chars;
        cursor = c;
        failed = false;
        return;
      }
    }
    failed = true;
  }

  /// What the rows show behind the prompt, and where the cursor is in it.
  std::vector<std::string> shown(size_t* shown_cursor) const {
    if (!searching) {
      *shown_cursor = cursor;
      return text;
    }
    std::vector<std::string> s =
        split(std::string(failed ? "(failed reverse-i-search)`" : "(reverse-i-search)`") + query + "': ");
    *shown_cursor = s.size() + cursor;
    s.insert(s.end(), text.begin(), text.end());
    return s;
  }

  void search_type(const std::string& bytes) {
    for (const std::string& c : split(bytes)) {
      unsigned char b = static_cast<unsigned char>(c[0]);
      // A lone lead byte must stay out of the query: shown() splits the query joined with "': ",
      // and the byte would pair with the quote.
      if (b < 0x20 || b == 0x7F || (c.size() == 1 && is_sjis_lead(b)) || query.size() + c.size() > limit) continue;
      query += c;
    }
    search_back(found, false);
  }

  void take_found() {
    searching = false;
    if (!query.empty()) history.last_query = query;
    // A search that leaves the user's own line saves it as it was before the search, so that the
    // Down key can bring it back.
    if (recalled_before == history.lines.size() && found != history.lines.size()) typed = text_before;
    recalled = found;
  }

  // A key while searching: true when the search took it.
  bool search_key(const std::string& k) {
    unsigned char b = static_cast<unsigned char>(k[0]);
    bool character = k.size() == 2 ? b != 0x00 : b >= 0x20 && b != 0x7F && !is_sjis_lead(b);
    if (character) {
      search_type(k);
      return true;
    }
    if (k.size() == 1) {
      switch (b) {
        case 0x08:
        case 0x7F:
          if (query.empty()) return true;
          query.erase(split(query).size() > 0 ? query.size() - split(query).back().size() : 0);
          // The shorter query is searched anew from where the search began, so the hit may move
          // back to a newer line.
          text = text_before;
          cursor = cursor_before;
          found = recalled_before;
          failed = false;
          if (!query.empty()) search_back(recalled_before, false);
          return true;
        case 0x12:
          if (query.empty()) {
            if (history.last_query.empty()) return true;
            query = history.last_query;
            search_back(found, false);
          } else if (found > 0) {
            // Starts one line further back and skips lines equal to the one shown, so repeats do
            // not look like a stuck search.
            search_back(found - 1, true);
          } else {
            failed = true;
          }
          return true;
        case 0x07:
        case 0x1B:
          searching = false;
          if (!query.empty()) history.last_query = query;
          text = text_before;
          cursor = cursor_before;
          recalled = recalled_before;
          return true;
        case 0x03:
          return false;
      }
    }
    take_found();
    return false;
  }

  // Ctrl-Y: the killed text, as much as fits.
  void yank() {
    size_t n = bytes();
    std::vector<std::string> taken;
    for (const std::string& c : history.killed) {
      // Stops at the first character that does not fit, so what is inserted is an unbroken
      // beginning of the killed text. A paste instead skips such a character and tries the next.
      if (n + c.size() > limit) break;
      n += c.size();
      taken.push_back(c);
    }
    text.insert(text.begin() + static_cast<long>(cursor), taken.begin(), taken.end());
    cursor += taken.size();
  }

  /// What one event does to the line.
  Step apply(const KeyEvent& e) {
    if (e.kind == KeyEvent::End) return End;
    if (e.kind == KeyEvent::Paste) {
      killing = false;
      if (searching) {
        search_type(e.bytes);
        return Going;
      }
      for (const std::string& c : split(e.bytes)) {
        unsigned char b = static_cast<unsigned char>(c[0]);
        if (b < 0x20 || b == 0x7F || (c.size() == 1 && is_sjis_lead(b))) continue;
        insert(c);
      }
      return Going;
    }
    // A resize or a continue returns before killing is cleared, so kills on both sides of it still
    // gather.
    if (e.kind != KeyEvent::Key || e.bytes.empty()) return Going;
    const std::string& k = e.bytes;
    if (searching && search_key(k)) return Going;
    unsigned char b = static_cast<unsigned char>(k[0]);
    // Kills gather only when one directly follows another: the flag is cleared for each key that
    // gets here, and the kill keys set it again.
    bool gather = killing;
    killing = false;
    if (k.size() == 2 && b == 0x00) {
      switch (static_cast<unsigned char>(k[1])) {
        case 0x4B: if (cursor > 0) --cursor; break;
        case 0x4D: if (cursor < text.size()) ++cursor; break;
        case 0x47: cursor = 0; break;
        case 0x4F: cursor = text.size(); break;
        case 0x53: if (cursor < text.size()) erase(cursor); break;
        case 0x48: if (recalled > 0) show(recalled - 1); break;
        case 0x50: if (recalled < history.lines.size()) show(recalled + 1); break;
        case 0x73: case 0x30: cursor = word_start(); break;
        case 0x74: case 0x21: cursor = word_end(); break;
        case 0x20: killing = true; kill(cursor, word_end(), gather); break;
        case 0x0E: killing = true; kill(word_start(), cursor, gather); break;
      }
      return Going;
    }
    if (k.size() == 2 || (b >= 0x20 && b != 0x7F && !is_sjis_lead(b))) {
      insert(k);
      return Going;
    }
    switch (b) {
      case 0x0D:
      case 0x0A: {
        std::string line = joined();
        std::vector<std::string>& lines = history.lines;
        // Empty lines and a repeat of the newest line are not stored. At 100 lines the oldest goes
        // first, which shifts the indexes; recalled is not adjusted, as the line is over.
        if (!line.empty() && (lines.empty() || lines.back() != line)) {
          if (lines.size() == 100) lines.erase(lines.begin());
          lines.push_back(line);
        }
        cursor = text.size();
        return Line;
      }
      case 0x03:
        if (searching) take_found();
        cursor = text.size();
        return Break;
      case 0x04:
        // Ctrl-D ends the input only on an empty line; otherwise it deletes the character at the
        // cursor, and at the line's end does nothing.
        if (text.empty()) return End;
        if (cursor < text.size()) erase(cursor);
        break;
      case 0x08:
      case 0x7F: if (cursor > 0) erase(--cursor); break;
      case 0x01: cursor = 0; break;
      case 0x05: cursor = text.size(); break;
      case 0x0B: killing = true; kill(cursor, text.size(), gather); break;
      case 0x15: killing = true; kill(0, cursor, gather); break;
      // Ctrl-W goes by blanks, not by word(): behind "foo-bar" it kills all of it, where
      // word_start() would stop after the hyphen.
      case 0x17: {
        size_t p = cursor;
        while (p > 0 && blank(text[p - 1])) --p;
        while (p > 0 && !blank(text[p - 1])) --p;
        killing = true;
        kill(p, cursor, gather);
        break;
      }
      case 0x19: yank(); break;
      case 0x12:
        searching = true;
        failed = false;
        query.clear();
        text_before = text;
        cursor_before = cursor;
        recalled_before = recalled;
        // The search begins at the current line, so the first hit may be in that line itself.
        found = recalled;
        break;
      case 0x1A: insert(k); break;
    }
    return Going;
  }
};

#endif  // VELNORDM_FUZZ_LINE_MODEL_H_
