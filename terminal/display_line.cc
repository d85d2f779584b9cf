#include "terminal/display_line.h"

#include "text/byte_rules.h"
#include "text/uncounted.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

/// Text at the line's end shorter than this is drawn character by
/// character; longer text in pieces of at most kLongestRun bytes, so that a
/// character that cannot be shown sends only its piece the slow way.
constexpr size_t kShortestRun = 2;
constexpr size_t kLongestRun = 16384;

/// long_run_end's runs are at least this long.
constexpr size_t kLongRun = 64;

/// After a piece that could not be shown, pieces of this size are tried.
constexpr size_t kRetriedRun = 256;

/// The most characters kept unmade; beyond twice as many the oldest go,
/// as trim lets the oldest cells go.
constexpr size_t kUnmadeKept = 4096;

// U+FFFD, shown for bytes that are no Shift-JIS character.
const char kReplacement[] = "\xEF\xBF\xBD";

char32_t first_code_point(const std::string& s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size();
  if (n == 0) return 0;
  size_t length = utf8_char_length(p[0]);
  if (n < length) return 0xFFFD;
  return utf8_code_point(p, length);
}

// Shown for control bytes that a Shift-JIS console would draw as glyphs:
// the control pictures U+2400 to U+241F, and U+2421 for 0x7F.
std::string control_picture(unsigned char b) {
  std::string s;
  append_utf8(b == kDelete ? 0x2421 : 0x2400 + b, s);
  return s;
}

void add_cell(DisplayLine& line, const DisplayCell& cell) {
  line.cells.push_back(cell);
  line.width += cell.sjis_width;
  line.terminal_width += cell.width;
}

// The terminal column at which Shift-JIS column col is drawn: the start of
// the character that holds it; past the end of the line, blank columns.
int terminal_column(const DisplayLine& line, int col) {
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
  if (line.cells.size() < 4096) return;
  int s = 0, t = 0;
  for (size_t i = 0; i < 2048; ++i) {
    s += line.cells[i].sjis_width;
    t += line.cells[i].width;
  }
  line.cells.erase(line.cells.begin(), line.cells.begin() + 2048);
  line.dropped += s;
  line.width -= s;
  line.terminal_width -= t;
  line.cursor -= s;
  line.terminal_cursor -= t;
}

DisplayCell character_cell(Recoder& r, const DisplayLine& line, const std::string& sjis);

/// Makes the cells of the text left unmade, before the line is edited or
/// the cursor moved over it.
void make_cells(Recoder& r, DisplayLine& line) {
  const std::string& text = line.unmade_text;
  size_t i = 0;
  for (const UnmadeText& piece : line.unmade) {
    int width = 0;
    for (size_t end = i + piece.size; i < end;) {
      size_t length = sjis_char_length(text, i);
      line.cells.push_back(character_cell(r, line, text.substr(i, length)));
      width += line.cells.back().width;
      i += length;
    }
    // Each character alone as the piece was shown as a whole.
    line.terminal_width += width - piece.width;
    line.terminal_cursor += width - piece.width;
  }
  line.unmade.clear();
  line.unmade_text.clear();
}

/// Lets the oldest unmade pieces go, with every cell before them, once
/// the newest hold enough characters on their own.
void trim_unmade(DisplayLine& line) {
  size_t kept = 0, n = line.unmade.size();
  while (n > 0 && kept < 2 * kUnmadeKept) kept += line.unmade[--n].size;
  if (n == 0) return;
  int s = 0, t = 0;
  for (const DisplayCell& c : line.cells) {
    s += c.sjis_width;
    t += c.width;
  }
  line.cells.clear();
  size_t dropped_bytes = 0;
  for (size_t k = 0; k < n; ++k) {
    dropped_bytes += line.unmade[k].size;
    t += line.unmade[k].width;
  }
  s += static_cast<int>(dropped_bytes);
  line.unmade.erase(line.unmade.begin(), line.unmade.begin() + static_cast<long>(n));
  line.unmade_text.erase(0, dropped_bytes);
  line.dropped += s;
  line.width -= s;
  line.terminal_width -= t;
  line.cursor -= s;
  line.terminal_cursor -= t;
}

#if defined(__SSE2__)
/// How many bits of a 16-bit mask are set (without the processor's own
/// count, which the x86-64 baseline lacks).
inline int bits_set(unsigned m) {
  m = m - ((m >> 1) & 0x5555);
  m = (m & 0x3333) + ((m >> 2) & 0x3333);
  m = (m + (m >> 4)) & 0x0F0F;
  return static_cast<int>((m + (m >> 8)) & 0x1F);
}

/// Bit k set for each of the 16 bytes of v that lies in range.
inline unsigned bytes_within(__m128i v, ByteRange range) {
  __m128i above = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(static_cast<char>(range.first))), v);
  __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(static_cast<char>(range.last))), v);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(above, below)));
}

/// Bit k set for each of the 16 bytes of v that is b.
inline unsigned bytes_equal(__m128i v, unsigned char b) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b)))));
}

/// Of the 16 bytes at p, the first beginning a character: where the first
/// control byte or lead byte without its second byte (the 17th byte for
/// the 16th) stands, or 16 when there is none; next is then where the
/// next character begins (16 or 17).  The bytes before it are whole
/// characters.
UNCOUNTED inline size_t sixteen_whole(const unsigned char* p, size_t& next) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  unsigned control = bytes_within(v, kLowControls) | bytes_equal(v, kDelete);
  unsigned can_lead = bytes_within(v, kSjisLeads[0]) | bytes_within(v, kSjisLeads[1]);
  unsigned trail_after = bytes_within(after, kSjisTrails) & ~bytes_equal(after, kDelete);
  // A row of bytes that can lead begins a character (the first byte, or
  // one behind a byte that cannot lead), and in it lead and second bytes
  // take turns.  Adding a row's first bit to it clears the row: so are the
  // rows that begin at an even place told from the others.
  constexpr unsigned kEven = 0x5555, kOdd = 0xAAAA;
  unsigned row_starts = can_lead & ~(can_lead << 1);
  unsigned even_rows = can_lead & ~(can_lead + (row_starts & kEven));
  unsigned odd_rows = can_lead & ~even_rows;
  unsigned leads = ((even_rows & kEven) | (odd_rows & kOdd)) & 0xFFFF;
  // A lead byte's second byte is no control byte, so that the first of
  // these is never the second byte of a character.
  unsigned stops = control | (leads & ~trail_after);
  if (stops) return static_cast<size_t>(__builtin_ctz(stops));
  next = leads & 0x8000 ? 17 : 16;
  return 16;
}
#endif

}  // namespace

namespace {

// Where the run of whole Shift-JIS characters from i on ends (as
// long_run_end, however short the run).
UNCOUNTED size_t run_end(const unsigned char* b, size_t i, size_t n, size_t longest) {
  size_t end = n - i > longest ? i + longest : n;
  size_t j = i;
  while (j < end) {
    // Characters one by one up to here; j begins a character.
    size_t one_by_one = j + 1;
#if defined(__SSE2__)
    if (j + 16 <= end && j + 17 <= n) {
      size_t next = 16;
      size_t stop = sixteen_whole(b + j, next);
      if (stop < 16) return j + stop;
      j += next;
      continue;
    }
    if (end == n && n - j > 1) {
      // The last bytes, with blanks behind them (no second byte of a
      // character, no control byte).
      unsigned char last[33];
      size_t left = n - j;
      std::memcpy(last, b + j, left);
      std::memset(last + left, ' ', sizeof last - left);
      size_t next = 16;
      size_t stop = sixteen_whole(last, next);
      return stop < left ? j + stop : n;
    }
#endif
    while (j < one_by_one && j < end) {
      unsigned char kind = kSjisBytes.of[b[j]] & kSjisKindBits;
      if (kind == kControlByte || (kind == kLeadByte && (j + 1 == n || !(kSjisBytes.of[b[j + 1]] & kSjisTrailBit))))
        return j;
      j += kind;
    }
  }
  return j;
}

}  // namespace

size_t long_run_end(const unsigned char* b, size_t i, size_t n, size_t longest) {
  size_t j = run_end(b, i, n, longest);
  return j - i >= kLongRun ? j : i;
}

namespace {

#if defined(__SSE2__)
/// Adds to width the terminal columns of the code points that begin among
/// the 16 bytes of UTF-8 at p (whose 18th byte may still be read), up to
/// the first one that takes a look-up; gives how many bytes it looked at
/// (16 when none does).  A kana or kanji of three bytes (lead byte E3 to
/// E9) is told wide by its first two or three bytes.
UNCOUNTED inline size_t sixteen_columns(const unsigned char* p, int& width) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
  // A byte from 0xC0 on, or below 0x80, begins a code point: above -65 as
  // a signed byte.
  unsigned begins = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_set1_epi8(-65))));
  unsigned long_leads = bytes_within(v, {kUtf8ThreeByteLead, 0xFF});
  unsigned kanji = bytes_within(v, {0xE5, 0xE9});  // U+5000 to U+9FFF
  // U+4000 to U+4FFF, wide but for U+4DC0 to U+4DFF (E4 B7 xx).
  unsigned e4 = bytes_equal(v, 0xE4);
  // U+3000 to U+3FFF, wide but for U+303F (E3 80 BF) and U+3040 (E3 81 80).
  unsigned e3 = bytes_equal(v, 0xE3);
  unsigned narrow_e3 = (bytes_equal(v1, 0x80) & bytes_equal(v2, 0xBF)) |
                       (bytes_equal(v1, 0x81) & bytes_equal(v2, 0x80));
  unsigned wide = kanji | (e4 & ~bytes_equal(v1, 0xB7)) | (e3 & ~narrow_e3);
  unsigned looked_up = long_leads & ~(kanji | e4 | e3);
  size_t run = looked_up ? static_cast<size_t>(__builtin_ctz(looked_up)) : 16;
  unsigned in_run = (1u << run) - 1;
  width += bits_set(begins & in_run) + bits_set(wide & in_run);
  return run;
}
#endif

/// The terminal columns of n bytes of UTF-8 (as the recoder makes it, each
/// code point whole but maybe the last): one for each code point, and one
/// more for each wide one, of three or four bytes.  -1 when the last one is
/// cut.
UNCOUNTED int utf8_columns(const unsigned char* p, size_t n) {
  int width = 0;
  size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    if (i + 18 <= n) {
      size_t run = sixteen_columns(p + i, width);
      i += run;
      if (run == 16)
        continue;
    }
#endif
    unsigned char c = p[i];
    if (c >= kUtf8ThreeByteLead) {
      size_t length = utf8_char_length(c);
      if (i + length > n) return -1;
      width += unicode_width(utf8_code_point(p + i, length));
      i += length;
      continue;
    }
    width += !is_utf8_continuation(c);
    ++i;
  }
  return width;
}

/// How many characters of ambiguous width the n bytes of whole characters
/// at run hold.
UNCOUNTED int ambiguous_characters(const char* run, size_t n) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(run);
  int count = 0;
  for (size_t i = 0; i < n;) {
    if (!is_sjis_lead(b[i])) {
      ++i;
      continue;
    }
    count += is_ambiguous_width(b[i], b[i + 1]);
    i += 2;
  }
  return count;
}

/// Draws the n bytes of whole characters at b (at the line's end, on a
/// UTF-8 terminal) at once, their cells left unmade: each character as the
/// recoder has it, the columns counted over them all.  False when a
/// character cannot be shown; nothing is done then.
bool draw_run(Recoder& r, DisplayLine& line, const unsigned char* b, size_t n, std::string& out) {
  size_t start = out.size();
  // Room for three bytes a character; each converted before is taken from
  // the recoder's record, packed (Recoder::known), the others converted.
  out.resize(start + 3 * n);
  char* to = &out[start];
  size_t used = 0;
  const unsigned* known = r.known.empty() ? nullptr : r.known.data();
  for (size_t i = 0; i < n;) {
    size_t length = is_sjis_lead(b[i]) ? 2 : 1;
    unsigned k = known ? known[known_index(b + i, length)] : 0;
    unsigned count = k >> 24;
    if (count - 1 < 3) {
      to[used] = static_cast<char>(k & 0xFF);
      to[used + 1] = static_cast<char>((k >> 8) & 0xFF);
      to[used + 2] = static_cast<char>((k >> 16) & 0xFF);
      used += count;
    } else {
      std::string one;
      if (!recode_char_from_sjis(r, reinterpret_cast<const char*>(b + i), length, one) ||
          used + one.size() > 3 * (i + length)) {
        out.resize(start);
        return false;
      }
      one.copy(to + used, one.size());
      used += one.size();
      known = r.known.empty() ? nullptr : r.known.data();
    }
    i += length;
  }
  used += start;
  out.resize(used);
  const unsigned char* shown = reinterpret_cast<const unsigned char*>(out.data()) + start;
  int width = utf8_columns(shown, used - start);
  if (width < 0) {
    out.resize(start);
    return false;
  }
  const char* sjis = reinterpret_cast<const char*>(b);
  // Characters of ambiguous width take the columns this terminal gives
  // them, not the one of their code point.
  if (line.ambiguous_width > 1) width += ambiguous_characters(sjis, n) * (line.ambiguous_width - 1);
  line.width += static_cast<int>(n);
  line.terminal_width += width;
  line.cursor = line.width;
  line.terminal_cursor = line.terminal_width;
  // A short run joins the piece before it, which it follows on the line.
  line.unmade_text.append(sjis, n);
  if (!line.unmade.empty() && line.unmade.back().size + n <= kLongestRun) {
    line.unmade.back().size += n;
    line.unmade.back().width += width;
  } else {
    line.unmade.push_back(UnmadeText{n, width});
    trim_unmade(line);
  }
  return true;
}

void put_cell(DisplayLine& line, const DisplayCell& cell, std::string& out) {
  int col = line.cursor;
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
  while (s + line.cells[i].sjis_width <= col) {
    s += line.cells[i].sjis_width;
    t += line.cells[i].width;
    ++i;
  }
  int old_end = t;
  for (size_t k = i; k < line.cells.size(); ++k) old_end += line.cells[k].width;
  std::vector<DisplayCell> tail;
  for (int k = s; k < col; ++k) tail.push_back(blank());
  tail.push_back(cell);
  int end = col + cell.sjis_width;
  size_t j = i;
  int sj = s;
  for (; j < line.cells.size() && sj < end; ++j) {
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
    line.terminal_cursor = old_end;
  } else {
    line.terminal_cursor = new_end;
  }
  line.cursor = end;
}

DisplayCell character_cell(Recoder& r, const DisplayLine& line, const std::string& sjis) {
  DisplayCell cell;
  cell.sjis_width = sjis.size() == 2 ? 2 : 1;
  auto known = line.known_widths.find(sjis);
  if (!recode_char_from_sjis(r, sjis.data(), sjis.size(), cell.shown) || cell.shown.empty()) {
    cell.shown = r.utf8 ? kReplacement : "?";
    cell.width = 1;
    return cell;
  }
  if (known != line.known_widths.end()) {
    cell.width = known->second;
  } else if (line.ambiguous_width > 0 && sjis.size() == 2 &&
             is_ambiguous_width(static_cast<unsigned char>(sjis[0]), static_cast<unsigned char>(sjis[1]))) {
    cell.width = line.ambiguous_width;
  } else if (r.utf8) {
    cell.width = unicode_width(first_code_point(cell.shown));
  } else {
    cell.width = cell.shown.size() == 1 ? 1 : 2;
  }
  return cell;
}

DisplayCell control_cell(Recoder& r, unsigned char b) {
  return DisplayCell{r.utf8 ? control_picture(b) : std::string("."), 1, 1};
}

void put_byte(Recoder& r, DisplayLine& line, unsigned char b, std::string& out) {
  if (line.show_controls && is_control_character(b) && b != '\t' && b != '\r' && b != '\n') {
    put_cell(line, control_cell(r, b), out);
    return;
  }
  switch (b) {
    case '\r':
      out += '\r';
      line.cursor = 0;
      line.terminal_cursor = 0;
      return;
    case '\n':
      out += '\n';
      line.cells.clear();
      line.unmade.clear();
      line.unmade_text.clear();
      line.dropped = 0;
      line.width = 0;
      line.terminal_width = 0;
      line.cursor = line.terminal_cursor;
      return;
    case '\b':
      if (line.cursor > 0) --line.cursor;
      return;
    case '\a':
      out += '\a';
      return;
    case '\t':
      do put_cell(line, blank(), out); while ((line.cursor + line.dropped) % 8 != 0);
      return;
  }
  if (is_control_character(b)) {
    put_cell(line, b == 0 ? blank() : control_cell(r, b), out);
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

long first_ambiguous_width(const char* bytes, size_t n) {
  for (size_t i = 0; i + 1 < n; ++i) {
    unsigned char lead = static_cast<unsigned char>(bytes[i]);
    if (!is_sjis_lead(lead)) continue;
    if (is_ambiguous_width(lead, static_cast<unsigned char>(bytes[i + 1]))) return static_cast<long>(i);
    ++i;
  }
  return -1;
}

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
  const unsigned char* ub = reinterpret_cast<const unsigned char*>(bytes);
  // Where text that could not be drawn in one piece goes character by
  // character up to, and how long a piece is tried: shorter after a piece
  // that failed, so that a character that cannot be shown costs little.
  size_t slow_until = 0, longest = kLongestRun;
  for (size_t i = 0; i < n; ++i) {
    unsigned char b = ub[i];
    bool at_end = line.pending_lead < 0 && line.cursor == line.width &&
                  line.terminal_cursor == line.terminal_width;
    if (r.utf8 && at_end && i >= slow_until) {
      // Text at the line's end goes in one piece; a character alone goes
      // by itself, and is looked at once.
      size_t end = run_end(ub, i, n, longest);
      if (end - i < kShortestRun) {
        slow_until = end;
      } else {
        // A short run goes by the widths the terminal was seen to give.
        bool by_run = end - i >= kLongRun || line.known_widths.empty();
        if (by_run && draw_run(r, line, ub + i, end - i, out)) {
          i = end - 1;
          longest = longest * 2 < kLongestRun ? longest * 2 : kLongestRun;
          continue;
        }
        longest = kRetriedRun;
        slow_until = i + (end - i < longest ? end - i : longest);
      }
    }
    // Only a byte that draws nothing leaves the unmade text as it is (a
    // shown Backspace or bell is drawn as a picture behind it).
    if (!line.unmade.empty() &&
        !(line.pending_lead < 0 &&
          (b == '\r' || b == '\n' || (!line.show_controls && (b == '\b' || b == '\a')))))
      make_cells(r, line);
    if (line.pending_lead >= 0) {
      std::string ch(1, static_cast<char>(line.pending_lead));
      line.pending_lead = -1;
      if (is_sjis_trail(b)) {
        ch += static_cast<char>(b);
        put_cell(line, character_cell(r, line, ch), out);
        continue;
      }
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
  if (!line.unmade.empty() && (line.cursor != line.width || line.terminal_cursor != line.terminal_width))
    make_cells(r, line);
  move_to(line, terminal_column(line, line.cursor), out);
}

void caret_notation(const char* bytes, size_t n, std::string& out) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (is_control_character(b) && b != '\t' && b != '\r' && b != '\n') {
      out += '^';
      out += static_cast<char>(b ^ 0x40);
    } else {
      out += static_cast<char>(b);
    }
  }
}
