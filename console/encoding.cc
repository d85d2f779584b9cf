/*
 * Recodes between Shift-JIS and the terminal's codeset with iconv, and redraws Shift-JIS console
 * output for a terminal that may give characters other widths. display_write joins lead and trail
 * bytes, and put_cell enters the resulting cell in the DisplayLine and appends the terminal's
 * bytes to out. The line keeps two cursor columns, one in Shift-JIS columns and one for the real
 * terminal; a backspace moves only the first, and display_settle later brings the terminal after
 * it. A pass-through Recoder bypasses this model.
 */
#include "console/encoding.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>

#include <cctype>
#include <cerrno>

namespace {

const char kSjisName[] = "CP932";
// U+FFFD, shown for bytes that are no Shift-JIS character.
const char kReplacement[] = "\xEF\xBF\xBD";

// Lets spellings compare equal: "Shift_JIS" and "shift-jis" both become "shiftjis".
std::string squeeze(const std::string& name) {
  std::string s;
  for (unsigned char c : name)
    if (c != '-' && c != '_') s += static_cast<char>(std::tolower(c));
  return s;
}

// Runs one iconv conversion over the whole of in.  Returns false at the
// first character that cannot be converted; with replace set, that
// character becomes '?' instead and the conversion goes on.
bool convert(void* handle, const std::string& in, std::string& out, bool replace,
             bool sjis_input) {
  out.clear();
  // A pass-through recoder has null descriptors, so its text is copied as it is.
  if (!handle) {
    out = in;
    return true;
  }
  iconv_t cd = static_cast<iconv_t>(handle);
  // Puts the descriptor back in its initial state, since an earlier call may have stopped halfway.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  bool all = true;
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char buf[1024];
  while (src_left > 0) {
    char* dst = buf;
    size_t dst_left = sizeof buf;
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (r != static_cast<size_t>(-1)) continue;
    // Only buf was full; its bytes are already in out, and src stands at the first unread byte.
    if (errno == E2BIG) continue;
    all = false;
    if (!replace) return false;
    // Skip the character that could not be converted.
    size_t skip = 1;
    // Skipping the lead alone would leave its trail to be read as a character of its own.
    if (sjis_input && src_left >= 2 && is_sjis_lead(static_cast<unsigned char>(*src))) skip = 2;
    src += skip;
    src_left -= skip;
    out += '?';
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // With no input, iconv writes the bytes that return a stateful codeset to its initial state.
  char* dst = buf;
  size_t dst_left = sizeof buf;
  iconv(cd, nullptr, nullptr, &dst, &dst_left);
  out.append(buf, static_cast<size_t>(dst - buf));
  return all;
}

// Returns 0 for an empty string and U+FFFD for a sequence cut short.
char32_t first_code_point(const std::string& s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size();
  if (n == 0) return 0;
  if (p[0] < 0x80) return p[0];
  int len = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : 2;
  if (n < static_cast<size_t>(len)) return 0xFFFD;
  // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four. D0
  // B0 gives 0x10 << 6 | 0x30, which is U+0430.
  char32_t cp = p[0] & (0x3F >> (len - 1));
  for (int i = 1; i < len; ++i) cp = (cp << 6) | (p[i] & 0x3F);
  return cp;
}

// Shown for control bytes that a Shift-JIS console would draw as glyphs:
// the control pictures U+2400 to U+241F, and U+2421 for 0x7F.
std::string control_picture(unsigned char b) {
  // For example, 0x1B becomes U+241B, sent as E2 90 9B.
  char32_t cp = b == 0x7F ? 0x2421 : 0x2400 + b;
  std::string s;
  s += static_cast<char>(0xE0 | (cp >> 12));
  s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  s += static_cast<char>(0x80 | (cp & 0x3F));
  return s;
}

// Cells are added here so that both widths stay the sums over the cells; the cursors are left to
// the caller.
void add_cell(DisplayLine& line, const DisplayCell& cell) {
  line.cells.push_back(cell);
  line.width += cell.sjis_width;
  line.terminal_width += cell.width;
}

// The terminal column at which Shift-JIS column col is drawn: the start of
// the character that holds it; past the end of the line, blank columns.
int terminal_column(const DisplayLine& line, int col) {
  // For "> а" with the letter two columns wide in Shift-JIS and one here, column 3 lies inside the
  // letter and gives 2, column 4 gives 3, and column 6 gives 5.
  if (col >= line.width) return line.terminal_width + (col - line.width);
  int s = 0, t = 0;
  for (const DisplayCell& c : line.cells) {
    if (s + c.sjis_width > col) return t;
    s += c.sjis_width;
    t += c.width;
  }
  return t + (col - s);
}

// Moves the terminal cursor to terminal column target: backspaces to the
// left, the line's own characters (or blanks past its end) to the right.
void move_to(DisplayLine& line, int target, std::string& out) {
  if (target < line.terminal_cursor) {
    out.append(static_cast<size_t>(line.terminal_cursor - target), '\b');
  } else if (target > line.terminal_cursor) {
    int t = 0;
    for (const DisplayCell& c : line.cells) {
      if (t >= target) break;
      // Printing the characters already there moves the cursor right without changing what is on
      // the screen.
      if (t >= line.terminal_cursor) out += c.shown;
      t += c.width;
    }
    if (t < target) out.append(static_cast<size_t>(target - (t > line.terminal_cursor ? t : line.terminal_cursor)), ' ');
  }
  line.terminal_cursor = target;
}

DisplayCell blank() { return DisplayCell{" ", 1, 1}; }

// Keeps the model of a very long line small: the oldest characters go;
// columns are only ever used relative to each other.
void trim(DisplayLine& line) {
  // Dropping half at once keeps the costly erase rare. Both cursors shift by the same columns as
  // the widths, so their distances from the line's end stay the same.
  if (line.cells.size() < 4096) return;
  int s = 0, t = 0;
  for (size_t i = 0; i < 2048; ++i) {
    s += line.cells[i].sjis_width;
    t += line.cells[i].width;
  }
  line.cells.erase(line.cells.begin(), line.cells.begin() + 2048);
  line.width -= s;
  line.terminal_width -= t;
  line.cursor -= s;
  line.terminal_cursor -= t;
}

void put_cell(DisplayLine& line, const DisplayCell& cell, std::string& out) {
  int col = line.cursor;
  // At or past the end, the gap is first filled with blanks in the model, so that the new cell
  // starts exactly at col.
  if (col >= line.width) {
    while (line.width < col) add_cell(line, blank());
    move_to(line, terminal_column(line, col), out);
    out += cell.shown;
    add_cell(line, cell);
    line.cursor += cell.sjis_width;
    line.terminal_cursor += cell.width;
    trim(line);
    return;
  }
  // Overwriting inside the line: rebuild it from the first character hit,
  // draw it again from there and blank what the terminal no longer needs.
  size_t i = 0;
  int s = 0, t = 0;
  // Ends at the cell that holds col, which exists because col is less than line.width.
  while (s + line.cells[i].sjis_width <= col) {
    s += line.cells[i].sjis_width;
    t += line.cells[i].width;
    ++i;
  }
  int old_end = t;
  for (size_t k = i; k < line.cells.size(); ++k) old_end += line.cells[k].width;
  std::vector<DisplayCell> tail;
  // When col falls in the right half of a two-column character, its left half becomes a blank.
  for (int k = s; k < col; ++k) tail.push_back(blank());
  tail.push_back(cell);
  int end = col + cell.sjis_width;
  size_t j = i;
  int sj = s;
  for (; j < line.cells.size() && sj < end; ++j) {
    // Columns of a covered character that reach beyond the new one become blanks: x over the first
    // half of a kanji gives 2 - 1 = 1 blank. This keeps later characters at their Shift-JIS
    // columns.
    int over = sj + line.cells[j].sjis_width - end;
    for (int k = 0; k < over; ++k) tail.push_back(blank());
    sj += line.cells[j].sjis_width;
  }
  // The untouched cells must be copied before the resize below drops them.
  tail.insert(tail.end(), line.cells.begin() + static_cast<long>(j), line.cells.end());
  line.cells.resize(i);
  line.width = s;
  line.terminal_width = t;
  move_to(line, t, out);
  for (const DisplayCell& c : tail) {
    out += c.shown;
    add_cell(line, c);
  }
  int new_end = line.terminal_width;
  if (new_end < old_end) {
    // A one-column letter replacing a two-column kanji ends the line one column earlier, so one
    // blank covers the leftover.
    out.append(static_cast<size_t>(old_end - new_end), ' ');
    line.terminal_cursor = old_end;
  } else {
    line.terminal_cursor = new_end;
  }
  // The terminal cursor now stands at the end of the redrawn line, not here; the next move_to
  // closes the difference.
  line.cursor = end;
}

DisplayCell character_cell(Recoder& r, const std::string& sjis) {
  DisplayCell cell;
  cell.sjis_width = sjis.size() == 2 ? 2 : 1;
  // A failed conversion would leave '?' in shown; a UTF-8 terminal gets U+FFFD instead.
  if (!recode_from_sjis(r, sjis, cell.shown) || cell.shown.empty()) {
    cell.shown = r.utf8 ? kReplacement : "?";
    cell.width = 1;
  } else if (r.utf8) {
    cell.width = unicode_width(first_code_point(cell.shown));
  } else {
    cell.width = cell.shown.size() == 1 ? 1 : 2;
  }
  return cell;
}

void put_byte(Recoder& r, DisplayLine& line, unsigned char b, std::string& out) {
  switch (b) {
    case '\r':
      out += '\r';
      // The cells stay, so text that follows overwrites them.
      line.cursor = 0;
      line.terminal_cursor = 0;
      return;
    case '\n':
      out += '\n';
      line.cells.clear();
      line.width = 0;
      line.terminal_width = 0;
      // A line feed keeps the terminal's column. The old characters are gone, so both cursors
      // count from that column alike.
      line.cursor = line.terminal_cursor;
      return;
    case '\b':
      // Nothing is sent yet; the terminal follows at the next character or in display_settle.
      if (line.cursor > 0) --line.cursor;
      return;
    case '\a':
      out += '\a';
      return;
    case '\t':
      // Writes at least one blank: column 3 goes to 8, and column 8 goes to 16.
      do put_cell(line, blank(), out); while (line.cursor % 8 != 0);
      return;
  }
  if (b < 0x20 || b == 0x7F) {
    DisplayCell cell{b == 0 ? std::string(" ") : r.utf8 ? control_picture(b) : std::string("."), 1, 1};
    put_cell(line, cell, out);
    return;
  }
  put_cell(line, character_cell(r, std::string(1, static_cast<char>(b))), out);
}

}  // namespace

// Drops a modifier too: "de_DE.ISO-8859-15@euro" gives "ISO-8859-15".
std::string locale_codeset(const std::string& value) {
  size_t dot = value.find('.');
  if (dot == std::string::npos) return "";
  std::string cs = value.substr(dot + 1);
  size_t at = cs.find('@');
  if (at != std::string::npos) cs.resize(at);
  return cs;
}

bool is_shift_jis_codeset(const std::string& codeset) {
  std::string s = squeeze(codeset);
  return s == "sjis" || s == "shiftjis" || s == "cp932" || s == "windows31j" ||
         s == "ms932" || s == "mskanji" || s == "ibm943" || s == "csshiftjis";
}

std::string terminal_codeset_from_environment() {
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::string value;
  for (const char* n : names) {
    const char* v = getenv(n);
    // The first variable that is set and not empty decides; later ones are not looked at.
    if (v && *v) {
      value = v;
      break;
    }
  }
  if (value.empty() || value == "C" || value == "POSIX") return "UTF-8";
  std::string cs = locale_codeset(value);
  if (cs.empty()) {
    // A locale without a codeset in its name: ask the system, if it has it.
    if (setlocale(LC_CTYPE, value.c_str())) cs = nl_langinfo(CODESET);
    // Leaves LC_CTYPE at "C", whether or not the call above succeeded.
    setlocale(LC_CTYPE, "C");
    if (cs.empty() || cs == "ANSI_X3.4-1968") return "UTF-8";
  }
  if (is_shift_jis_codeset(cs)) return "SHIFT_JIS";
  if (squeeze(cs) == "utf8") return "UTF-8";
  return cs;
}

bool open_recoder(Recoder& r, const std::string& codeset) {
  // Overwrites the descriptors without closing them, so a recoder in use must go through
  // close_recoder first.
  r = Recoder{};
  if (is_shift_jis_codeset(codeset)) return true;
  iconv_t to = iconv_open(kSjisName, codeset.c_str());
  iconv_t from = iconv_open(codeset.c_str(), kSjisName);
  if (to == reinterpret_cast<iconv_t>(-1) || from == reinterpret_cast<iconv_t>(-1)) {
    // Both directions are needed, so one that did open is closed again.
    if (to != reinterpret_cast<iconv_t>(-1)) iconv_close(to);
    if (from != reinterpret_cast<iconv_t>(-1)) iconv_close(from);
    return false;
  }
  r.pass_through = false;
  r.utf8 = squeeze(codeset) == "utf8";
  r.to_sjis = to;
  r.from_sjis = from;
  return true;
}

void close_recoder(Recoder& r) {
  if (r.to_sjis) iconv_close(static_cast<iconv_t>(r.to_sjis));
  if (r.from_sjis) iconv_close(static_cast<iconv_t>(r.from_sjis));
  // Clearing the descriptors makes a second call harmless; a copy of r would still hold the closed
  // ones.
  r = Recoder{};
}

bool recode_from_sjis(Recoder& r, const std::string& in, std::string& out) {
  return convert(r.from_sjis, in, out, true, true);
}

bool recode_to_sjis(Recoder& r, const std::string& in, std::string& out) {
  return convert(r.to_sjis, in, out, false, false);
}

int unicode_width(char32_t cp) {
  // East Asian Wide and Fullwidth ranges.
  if ((cp >= 0x1100 && cp <= 0x115F) || cp == 0x2329 || cp == 0x232A ||
      (cp >= 0x2E80 && cp <= 0x303E) || (cp >= 0x3041 && cp <= 0x33FF) ||
      (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
      (cp >= 0xA000 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
      (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
      (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) ||
      (cp >= 0x1F300 && cp <= 0x1F64F) || (cp >= 0x20000 && cp <= 0x3FFFD))
    return 2;
  // Everything outside the ranges counts as one column, combining marks included.
  return 1;
}

int display_char_width(Recoder& r, const std::string& sjis) {
  if (r.pass_through) return sjis.size() == 2 ? 2 : 1;
  return character_cell(r, sjis).width;
}

void display_write(Recoder& r, DisplayLine& line, const char* bytes, size_t n,
                   std::string& out) {
  if (r.pass_through) {
    out.append(bytes, n);
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    // The lead may have come in an earlier call, so a character split between two writes is still
    // joined.
    if (line.pending_lead >= 0) {
      std::string ch(1, static_cast<char>(line.pending_lead));
      line.pending_lead = -1;
      if (is_sjis_trail(b)) {
        ch += static_cast<char>(b);
        put_cell(line, character_cell(r, ch), out);
        continue;
      }
      // The lead is shown as a bad character, and b is then handled on its own: 84 0D gives U+FFFD
      // and a carriage return.
      DisplayCell bad{r.utf8 ? kReplacement : "?", 1, 1};
      put_cell(line, bad, out);
    }
    if (is_sjis_lead(b)) {
      line.pending_lead = b;
      continue;
    }
    put_byte(r, line, b, out);
  }
}

void display_settle(Recoder& r, DisplayLine& line, std::string& out) {
  if (r.pass_through) return;
  // A lead byte still waiting for its trail stays pending and is not shown.
  move_to(line, terminal_column(line, line.cursor), out);
}
