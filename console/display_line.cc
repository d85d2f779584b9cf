/*
 * Turns Shift-JIS output into what a terminal with other character widths must receive, while
 * keeping Shift-JIS column arithmetic for the program. DisplayLine models the current line as
 * cells, each with a Shift-JIS width and a terminal width, and holds a cursor in both measures.
 * display_write joins lead and trail bytes and places cells, overwriting and redrawing where
 * needed. Backspaces move only the model cursor, so display_settle must run after writing to bring
 * the terminal cursor level. When the widths already agree, bytes pass through and the model stays
 * untouched.
 */
#include "console/display_line.h"

#include "console/codeset.h"

namespace {

// U+FFFD, shown for bytes that are no Shift-JIS character.
const char kReplacement[] = "\xEF\xBF\xBD";

// Decodes only the first UTF-8 character; empty input gives 0 and a truncated sequence U+FFFD.
// Continuation bytes are not checked, so the input must be valid UTF-8.
char32_t first_code_point(const std::string& s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size();
  if (n == 0) return 0;
  if (p[0] < 0x80) return p[0];
  int len = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : 2;
  if (n < static_cast<size_t>(len)) return 0xFFFD;
  // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. D1 84 gives
  // 0x11, then (0x11 << 6) | 0x04 = U+0444.
  char32_t cp = p[0] & (0x3F >> (len - 1));
  for (int i = 1; i < len; ++i) cp = (cp << 6) | (p[i] & 0x3F);
  return cp;
}

// Shown for control bytes that a Shift-JIS console would draw as glyphs:
// the control pictures U+2400 to U+241F, and U+2421 for 0x7F.
std::string control_picture(unsigned char b) {
  // Every result lies in the three-byte UTF-8 range; 0x1B becomes U+241B, written E2 90 9B.
  char32_t cp = b == 0x7F ? 0x2421 : 0x2400 + b;
  std::string s;
  s += static_cast<char>(0xE0 | (cp >> 12));
  s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  s += static_cast<char>(0x80 | (cp & 0x3F));
  return s;
}

// Keeps both width totals equal to the sums over the cells, which the column searches rely on.
void add_cell(DisplayLine& line, const DisplayCell& cell) {
  line.cells.push_back(cell);
  line.width += cell.sjis_width;
  line.terminal_width += cell.width;
}

// The terminal column at which Shift-JIS column col is drawn: the start of
// the character that holds it; past the end of the line, blank columns.
int terminal_column(const DisplayLine& line, int col) {
  // With a character of widths 2 and 1 followed by "a", Shift-JIS column 2 maps to terminal column
  // 1, while column 1, inside the first character, maps to 0.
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
    // Moving right reprints the cells passed over, which leaves the picture unchanged. Blanks are
    // needed only beyond the last cell, counted from the line end or the cursor, whichever is
    // further right.
    int t = 0;
    for (const DisplayCell& c : line.cells) {
      if (t >= target) break;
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
  // Runs only after an append, when both cursors stand at the line's end, so subtracting the
  // removed widths cannot make them negative.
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
  // Padding cells enter the model without output; move_to then prints whichever of them the
  // terminal cursor has yet to pass.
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
  // Stops inside the line because col is less than line.width here.
  while (s + line.cells[i].sjis_width <= col) {
    s += line.cells[i].sjis_width;
    t += line.cells[i].width;
    ++i;
  }
  // Remember where the old drawing ended before the cells change, so that leftovers can be erased.
  int old_end = t;
  for (size_t k = i; k < line.cells.size(); ++k) old_end += line.cells[k].width;
  std::vector<DisplayCell> tail;
  // Hitting the second half of a wide character leaves its first half as a blank, so later columns
  // do not shift.
  for (int k = s; k < col; ++k) tail.push_back(blank());
  tail.push_back(cell);
  int end = col + cell.sjis_width;
  size_t j = i;
  int sj = s;
  for (; j < line.cells.size() && sj < end; ++j) {
    // Columns of a covered cell that reach past the new one become blanks: a one-column character
    // over the first half of a two-column cell gives over = 0 + 2 - 1 = 1.
    int over = sj + line.cells[j].sjis_width - end;
    for (int k = 0; k < over; ++k) tail.push_back(blank());
    sj += line.cells[j].sjis_width;
  }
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
    out.append(static_cast<size_t>(old_end - new_end), ' ');
    // The terminal cursor stays after the erasing spaces; the next move_to brings it back.
    line.terminal_cursor = old_end;
  } else {
    line.terminal_cursor = new_end;
  }
  line.cursor = end;
}

// Shift-JIS width comes from the byte count, terminal width from the recoded character. A positive
// ambiguous_width overrides the latter for the listed two-byte characters.
DisplayCell character_cell(Recoder& r, const DisplayLine& line, const std::string& sjis) {
  DisplayCell cell;
  cell.sjis_width = sjis.size() == 2 ? 2 : 1;
  if (!recode_from_sjis(r, sjis, cell.shown) || cell.shown.empty()) {
    cell.shown = r.utf8 ? kReplacement : "?";
    cell.width = 1;
  } else if (r.utf8) {
    cell.width = unicode_width(first_code_point(cell.shown));
  } else {
    cell.width = cell.shown.size() == 1 ? 1 : 2;
  }
  if (line.ambiguous_width > 0 && sjis.size() == 2 &&
      is_ambiguous_width(static_cast<unsigned char>(sjis[0]), static_cast<unsigned char>(sjis[1])))
    cell.width = line.ambiguous_width;
  return cell;
}

void put_byte(Recoder& r, DisplayLine& line, unsigned char b, std::string& out) {
  switch (b) {
    case '\r':
      out += '\r';
      line.cursor = 0;
      line.terminal_cursor = 0;
      return;
    case '\n':
      out += '\n';
      line.cells.clear();
      line.width = 0;
      line.terminal_width = 0;
      // A line feed keeps the column, so the new empty line starts where the terminal cursor
      // really is.
      line.cursor = line.terminal_cursor;
      return;
    case '\b':
      // Nothing is sent yet: one Shift-JIS column may be half a character on the terminal.
      if (line.cursor > 0) --line.cursor;
      return;
    case '\a':
      out += '\a';
      return;
    case '\t':
      // Tab stops count Shift-JIS columns, and at least one blank is placed: column 3 takes five,
      // column 8 takes eight.
      do put_cell(line, blank(), out); while (line.cursor % 8 != 0);
      return;
  }
  if (b < 0x20 || b == 0x7F) {
    DisplayCell cell{b == 0 ? std::string(" ") : r.utf8 ? control_picture(b) : std::string("."), 1, 1};
    put_cell(line, cell, out);
    return;
  }
  put_cell(line, character_cell(r, line, std::string(1, static_cast<char>(b))), out);
}

}  // namespace

bool is_ambiguous_width(unsigned char lead, unsigned char trail) {
  if (lead == 0x83) return trail >= 0x9F && trail <= 0xD6;  // Greek
  if (lead == 0x84) return trail >= 0x40 && trail <= 0xBE;  // Cyrillic, box drawing
  return false;
}

// Gives the byte offset of the first such character, or -1 if there is none.
long first_ambiguous_width(const char* bytes, size_t n) {
  for (size_t i = 0; i + 1 < n; ++i) {
    unsigned char lead = static_cast<unsigned char>(bytes[i]);
    if (!is_sjis_lead(lead)) continue;
    if (is_ambiguous_width(lead, static_cast<unsigned char>(bytes[i + 1]))) return static_cast<long>(i);
    // Step over the second byte, which could itself look like a lead byte.
    ++i;
  }
  return -1;
}

// A setting of 0 or 2 needs no model in pass-through, as two-byte characters already count as two
// columns.
bool display_model_needed(const Recoder& r, const DisplayLine& line) {
  return !r.pass_through || (line.ambiguous_width != 0 && line.ambiguous_width != 2);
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
  return 1;
}

int display_char_width(Recoder& r, const DisplayLine& line, const std::string& sjis) {
  if (!r.pass_through) return character_cell(r, line, sjis).width;
  if (line.ambiguous_width > 0 && sjis.size() == 2 &&
      is_ambiguous_width(static_cast<unsigned char>(sjis[0]), static_cast<unsigned char>(sjis[1])))
    return line.ambiguous_width;
  return sjis.size() == 2 ? 2 : 1;
}

void display_write(Recoder& r, DisplayLine& line, const char* bytes, size_t n,
                   std::string& out) {
  if (!display_model_needed(r, line)) {
    out.append(bytes, n);
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    // The lead byte is kept in the line, so a character split between two calls is still joined.
    if (line.pending_lead >= 0) {
      std::string ch(1, static_cast<char>(line.pending_lead));
      line.pending_lead = -1;
      if (is_sjis_trail(b)) {
        ch += static_cast<char>(b);
        put_cell(line, character_cell(r, line, ch), out);
        continue;
      }
      // The lead had no valid trail: show a replacement, then handle b on its own, as it may be a
      // control byte or a new lead.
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
  if (!display_model_needed(r, line)) return;
  move_to(line, terminal_column(line, line.cursor), out);
}
