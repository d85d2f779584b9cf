// Fuzzes the display model (display_write, display_settle, caret_notation)
// on a model of a terminal's row of its own: the bytes the model sends are
// played on a terminal that draws each character at the cursor, by the
// widths the terminal is said to give (East Asian wide characters two
// columns, the characters of ambiguous width as measured), loses half of a
// wide character drawn over, and obeys only Backspace, CR, LF and the bell.
// Checked after every write: no other control byte reaches the terminal
// (a file's Escape shows as a picture, never acts); the bytes are whole
// characters of the terminal's codeset; the terminal's cursor is where the
// model says it is, and the Shift-JIS cursor where a Shift-JIS console's
// would be (while the model counts from the row's start: a line longer
// than it keeps counts from the first character kept).  After each settle, the row shows exactly the model's
// characters and blanks behind them.  caret_notation leaves no control
// byte but Tab, CR and LF, and spells each one as ^ and a letter.
//
// Input: byte 0 the terminal (bit 0: UTF-8, else Shift-JIS with letters of
// ambiguous width one column; bits 1-2 the ambiguous width on UTF-8, 0 for
// not measured; bit 3: control bytes are shown, as for a file's text), then
// pieces: a byte whose low 6 bits are the piece's length less one and whose
// bit 7 settles the cursor behind it, then the piece's Shift-JIS bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/byte_rules.h"
#include "terminal/display_line.h"
#include "text/recoder.h"
#include "fuzz/default_options.h"

namespace {

// Names the failed check's line when DISPLAY_FUZZ_DEBUG is set.
void check(bool ok, int at = __builtin_LINE()) {
  if (ok) return;
  if (std::getenv("DISPLAY_FUZZ_DEBUG")) std::fprintf(stderr, "display_fuzz: check at line %d\n", at);
  std::abort();
}

// The terminal: one row of columns (a character's bytes in its first
// column, "" in the second of a wide one; an empty optional column never
// written is "\x01"), and the cursor.
constexpr char kNever[] = "\x01";

struct Terminal {
  bool utf8 = true;
  int ambiguous = 0;  // 0: one column
  std::vector<std::string> row;
  int column = 0;
};

// Columns the terminal gives a UTF-8 character.
int utf8_width(const Terminal& t, char32_t cp) {
  bool ambiguous = (cp >= 0x0391 && cp <= 0x03C9) || (cp >= 0x0401 && cp <= 0x0451) ||
                   (cp >= 0x2500 && cp <= 0x257F);
  if (ambiguous) return t.ambiguous ? t.ambiguous : 1;
  return unicode_width(cp);
}

// Bytes of the UTF-8 character at s[i] and its code point; 0 when malformed.
size_t utf8_char(const std::string& s, size_t i, char32_t& cp) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < n; ++k) {
    unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  return n;
}

// Draws a character of width w at the cursor; half a wide character drawn
// over is lost (blank).
void draw(Terminal& t, const std::string& c, int w) {
  size_t end = static_cast<size_t>(t.column + w);
  if (t.row.size() < end + 1) t.row.resize(end + 1, kNever);
  size_t col = static_cast<size_t>(t.column);
  if (t.row[col].empty()) {  // the second half of a wide one: its first goes
    size_t k = col;
    while (k > 0 && t.row[k].empty()) --k;
    t.row[k] = " ";
  }
  for (size_t k = col; k < end; ++k) t.row[k] = "";
  // A wide character whose first half is drawn over loses its second.
  for (size_t k = end; k < t.row.size() && t.row[k].empty(); ++k) t.row[k] = " ";
  t.row[col] = c;
  t.column += w;
}

// Plays the bytes the model sent on the terminal.
void play(Terminal& t, const std::string& out) {
  for (size_t i = 0; i < out.size();) {
    unsigned char b = static_cast<unsigned char>(out[i]);
    if (b < 0x20 || b == 0x7F) {
      // Only these controls ever reach the terminal.
      check(b == '\b' || b == '\r' || b == '\n' || b == '\a');
      if (b == '\b' && t.column > 0) --t.column;
      if (b == '\r') t.column = 0;
      if (b == '\n') t.row.clear();  // a new row; the column stays
      ++i;
      continue;
    }
    if (t.utf8) {
      char32_t cp = 0;
      size_t n = utf8_char(out, i, cp);
      check(n > 0);
      draw(t, out.substr(i, n), utf8_width(t, cp));
      i += n;
    } else if (is_sjis_lead(b)) {
      check(i + 1 < out.size() && is_sjis_trail(static_cast<unsigned char>(out[i + 1])));
      unsigned char trail = static_cast<unsigned char>(out[i + 1]);
      draw(t, out.substr(i, 2), is_ambiguous_width(b, trail) ? t.ambiguous : 2);
      i += 2;
    } else {
      draw(t, out.substr(i, 1), 1);
      ++i;
    }
  }
}

// The Shift-JIS console's cursor column, byte by byte as display_write
// takes them.
struct SjisCursor {
  int column = 0;
  int lead = -1;
};

void advance(SjisCursor& c, const DisplayLine& line, unsigned char b) {
  if (c.lead >= 0) {
    c.lead = -1;
    if (is_sjis_trail(b)) {
      c.column += 2;
      return;
    }
    c.column += 1;  // a lead byte without its trail shows as one mark
  }
  if (is_sjis_lead(b)) {
    c.lead = b;
    return;
  }
  bool control = b < 0x20 || b == 0x7F;
  if (line.show_controls && control && b != '\t' && b != '\r' && b != '\n') {
    c.column += 1;
    return;
  }
  switch (b) {
    case '\r': c.column = 0; return;
    case '\n': return;  // a new row, the cursor where the terminal's stood
    case '\b': if (c.column > 0) --c.column; return;
    case '\a': return;
    case '\t':
      do ++c.column; while (c.column % 8 != 0);
      return;
  }
  c.column += 1;
}

// The row as the model holds it against the terminal's: each cell's bytes
// where the terminal shows them, blanks (or nothing) behind.
void check_row(const Terminal& t, const DisplayLine& line) {
  if (line.dropped != 0 || !line.unmade.empty() || line.pending_lead >= 0) return;
  size_t col = 0;
  for (const DisplayCell& c : line.cells) {
    check(col < t.row.size());
    const std::string& shown = t.row[col];
    // Blanks the model drew may stand where the terminal never drew.
    check(shown == c.shown || (c.shown == " " && shown == kNever));
    for (int k = 1; k < c.width; ++k) check(col + static_cast<size_t>(k) < t.row.size() && t.row[col + static_cast<size_t>(k)].empty());
    col += static_cast<size_t>(c.width);
  }
  for (; col < t.row.size(); ++col) {
    if (std::getenv("DISPLAY_FUZZ_DEBUG") && !(t.row[col] == " " || t.row[col] == kNever)) {
      std::fprintf(stderr, "cells %zu, width %d/%d, cursor %d/%d; the row, %zu columns:\n", line.cells.size(),
                   line.width, line.terminal_width, line.cursor, line.terminal_cursor, t.row.size());
      for (const std::string& c : t.row) std::fprintf(stderr, "[%s]", c == kNever ? "~" : c.c_str());
      std::fprintf(stderr, "\ncells:\n");
      for (const DisplayCell& d : line.cells) std::fprintf(stderr, "[%s:%d]", d.shown.c_str(), d.width);
      std::fprintf(stderr, "\n");
    }
    check(t.row[col] == " " || t.row[col] == kNever);
  }
}

}  // namespace

// Long rows and files are where the windows and pieces meet.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  add_default_options(argc, argv, {"-max_len=8192"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static Recoder utf8;
  static bool opened = false;
  if (!opened) {
    open_recoder(utf8, "UTF-8");
    opened = true;
  }
  static Recoder sjis;  // passes bytes through
  Terminal t;
  t.utf8 = (data[0] & 1) != 0 && !utf8.pass_through;
  DisplayLine line;
  if (t.utf8) {
    line.ambiguous_width = (data[0] >> 1) & 3;
    if (line.ambiguous_width == 3) line.ambiguous_width = 2;
  } else {
    line.ambiguous_width = 1;  // else Shift-JIS needs no model
  }
  t.ambiguous = line.ambiguous_width;
  line.show_controls = (data[0] & 8) != 0;
  Recoder& r = t.utf8 ? utf8 : sjis;
  SjisCursor c;
  bool known = true;  // the Shift-JIS cursor is known: no line end since a CR
  // A long line's oldest characters go from the model, which then counts
  // its columns from the first it keeps; a CR on a line that kept them
  // all brings both counts back to the row's start, and a line end while
  // they count alike starts a row the model holds as the terminal does.
  bool relative = false;
  bool row_unknown = false;
  std::string out;
  for (size_t i = 1; i < size;) {
    size_t length = (data[i] & 0x3F) + 1u;
    bool settle = (data[i] & 0x80) != 0;
    ++i;
    if (length > size - i) length = size - i;
    const char* piece = reinterpret_cast<const char*>(data + i);
    i += length;
    // Written in parts cut before and behind each CR and LF (which no run
    // of text holds anyway).
    for (size_t from = 0; from < length;) {
      size_t to = from;
      while (to < length && piece[to] != '\r' && piece[to] != '\n') ++to;
      if (to == from) ++to;
      // A lead byte left waiting shows as a mark of its own at the line
      // end, which may be the cell that lets the line's start go (at 4096
      // cells) before the line end forgets it was let go.
      // (Blanks fill the line up to the cursor first.)
      size_t pads = line.cursor > line.width ? static_cast<size_t>(line.cursor - line.width) : 0;
      if (line.pending_lead >= 0 && piece[from] == '\n' && line.cells.size() + pads + 1 >= 4096) relative = true;
      out.clear();
      display_write(r, line, piece + from, to - from, out);
      play(t, out);
      for (size_t k = from; k < to; ++k) {
        unsigned char b = static_cast<unsigned char>(piece[k]);
        advance(c, line, b);
        // A line end leaves the cursor where the terminal's stood, which
        // this count does not follow; a CR puts it at the start again.
        if (b == '\n') {
          known = false;
          row_unknown = relative;
        }
        if (b == '\r') {
          known = true;
          relative = line.dropped > 0;
        }
      }
      if (line.dropped > 0) relative = row_unknown = true;
      if (!relative && t.column != line.terminal_cursor && std::getenv("DISPLAY_FUZZ_DEBUG")) {
        std::fprintf(stderr, "terminal %d, model %d (cursor %d, width %d/%d, cells %zu); written:", t.column,
                     line.terminal_cursor, line.cursor, line.width, line.terminal_width, line.cells.size());
        for (size_t k = from; k < to; ++k) std::fprintf(stderr, " %02x", static_cast<unsigned char>(piece[k]));
        std::fprintf(stderr, "\nsent:");
        for (unsigned char o : out) std::fprintf(stderr, " %02x", o);
        std::fprintf(stderr, "\n");
      }
      if (!relative) check(t.column == line.terminal_cursor);
      if (!relative && known && line.dropped == 0) check(line.cursor == c.column);
      from = to;
    }
    if (settle) {
      out.clear();
      display_settle(r, line, out);
      play(t, out);
      if (!relative) check(t.column == line.terminal_cursor);
      if (!relative && !row_unknown) check_row(t, line);
    }
  }
  // caret_notation: every control but Tab, CR and LF as ^ and a letter.
  std::string caret;
  caret_notation(reinterpret_cast<const char*>(data), size, caret);
  size_t controls = 0;
  for (size_t i = 0; i < size; ++i) {
    unsigned char b = data[i];
    if ((b < 0x20 || b == 0x7F) && b != '\t' && b != '\r' && b != '\n') ++controls;
  }
  check(caret.size() == size + controls);
  for (char ch : caret) {
    unsigned char b = static_cast<unsigned char>(ch);
    check(!((b < 0x20 || b == 0x7F) && b != '\t' && b != '\r' && b != '\n'));
  }
  return 0;
}
