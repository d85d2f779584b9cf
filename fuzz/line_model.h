// A model of the line editor for the fuzz targets: the line as a list of
// characters and a cursor, the keys acting on it, and the lines entered.
#ifndef VELNORDM_FUZZ_LINE_MODEL_H_
#define VELNORDM_FUZZ_LINE_MODEL_H_

#include <cstddef>
#include <string>
#include <vector>

#include "console/codeset.h"
#include "console/terminal.h"

/// The lines entered so far, newest last.
struct LineHistory {
  std::vector<std::string> lines;
};

/// One line being edited.
struct LineModel {
  enum Step { Going, Line, Break, End };

  LineModel(LineHistory& h, size_t line_limit)
      : history(h), limit(line_limit), recalled(h.lines.size()) {}

  LineHistory& history;
  size_t limit;
  std::vector<std::string> text;
  size_t cursor = 0;
  size_t bytes = 0;
  size_t recalled;
  std::vector<std::string> typed;

  std::string joined() const {
    std::string s;
    for (const std::string& c : text) s += c;
    return s;
  }

  static std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> chars;
    for (size_t i = 0; i < s.size();) {
      size_t n = i + 1 < s.size() && is_sjis_lead(static_cast<unsigned char>(s[i])) ? 2 : 1;
      chars.push_back(s.substr(i, n));
      i += n;
    }
    return chars;
  }

  void insert(const std::string& c) {
    if (bytes + c.size() > limit) return;
    text.insert(text.begin() + static_cast<long>(cursor++), c);
    bytes += c.size();
  }

  void erase(size_t at) {
    bytes -= text[at].size();
    text.erase(text.begin() + static_cast<long>(at));
  }

  bool blank(size_t at) const { return text[at] == " " || text[at] == "\x81\x40"; }

  void show(size_t next) {
    std::string line;
    if (next == history.lines.size()) {
      for (const std::string& c : typed) line += c;
    } else {
      line = history.lines[next];
    }
    if (line.size() > limit) return;
    if (recalled == history.lines.size()) typed = text;
    recalled = next;
    text = split(line);
    bytes = line.size();
    cursor = text.size();
  }

  /// What one event does to the line.
  Step apply(const KeyEvent& e) {
    if (e.kind == KeyEvent::End) return End;
    if (e.kind == KeyEvent::Paste) {
      for (const std::string& c : split(e.bytes)) {
        unsigned char b = static_cast<unsigned char>(c[0]);
        if (b < 0x20 || b == 0x7F || (c.size() == 1 && is_sjis_lead(b))) continue;
        insert(c);
      }
      return Going;
    }
    if (e.kind != KeyEvent::Key || e.bytes.empty()) return Going;
    const std::string& k = e.bytes;
    unsigned char b = static_cast<unsigned char>(k[0]);
    if (k.size() == 2 && b == 0x00) {
      switch (static_cast<unsigned char>(k[1])) {
        case 0x4B: if (cursor > 0) --cursor; break;
        case 0x4D: if (cursor < text.size()) ++cursor; break;
        case 0x47: cursor = 0; break;
        case 0x4F: cursor = text.size(); break;
        case 0x53: if (cursor < text.size()) erase(cursor); break;
        case 0x48: if (recalled > 0) show(recalled - 1); break;
        case 0x50: if (recalled < history.lines.size()) show(recalled + 1); break;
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
        if (!line.empty() && (lines.empty() || lines.back() != line)) {
          if (lines.size() == 100) lines.erase(lines.begin());
          lines.push_back(line);
        }
        cursor = text.size();
        return Line;
      }
      case 0x03: cursor = text.size(); return Break;
      case 0x04: if (text.empty()) return End; break;
      case 0x08:
      case 0x7F: if (cursor > 0) erase(--cursor); break;
      case 0x01: cursor = 0; break;
      case 0x05: cursor = text.size(); break;
      case 0x15: text.clear(); bytes = 0; cursor = 0; break;
      case 0x17:
        while (cursor > 0 && blank(cursor - 1)) erase(--cursor);
        while (cursor > 0 && !blank(cursor - 1)) erase(--cursor);
        break;
      case 0x1A: insert(k); break;
    }
    return Going;
  }
};

#endif  // VELNORDM_FUZZ_LINE_MODEL_H_
