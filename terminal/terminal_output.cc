#include "terminal/terminal_output.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "text/byte_rules.h"
#include "terminal/display_line.h"
#include "terminal/terminal.h"

namespace {

// Console output not yet passed on to the terminal: the first
// pending_size bytes of pending_room, which grows and is written in place;
// spare_room takes its place while whole blocks are passed on.
std::string pending_room;
std::string spare_room;
size_t pending_size = 0;

// Makes room for n more bytes of console output: twice as much room as
// before, or as much as is needed, so that a program that shows little
// keeps little.
[[gnu::noinline]] void pending_grow(size_t n) {
  size_t grown = 2 * pending_room.size();
  pending_room.resize(grown > pending_size + n ? grown : pending_size + n);
}

// Where n more bytes of console output go, room made for them.
inline char* pending_end(size_t n) {
  if (pending_room.size() - pending_size < n) pending_grow(n);
  return &pending_room[pending_size];
}

// Adds n bytes of console output.
void pending_add(const char* bytes, size_t n) {
  std::memcpy(pending_end(n), bytes, n);
  pending_size += n;
}

// Adds a line end.
void pending_add_line_end() {
  char* at = pending_end(2);
  at[0] = '\r';
  at[1] = '\n';
  pending_size += 2;
}

// Output on its way to standard output, in its encoding.
std::string gathered;

// The last byte c among the n at p, or null: looked for forward, a run
// at a time, since most texts hold it once or not at all.
const char* last_of(const char* p, size_t n, char c) {
  const char* last = nullptr;
  const char* end = p + n;
  while (p < end) {
    const void* at = std::memchr(p, c, static_cast<size_t>(end - p));
    if (!at) break;
    last = static_cast<const char*>(at);
    p = last + 1;
  }
  return last;
}

// What was written to the terminal since the last read, from the start of
// the row it began on (as the terminal got it), to show it again after a
// stop: the menu or question being answered.  replay_mark is where the
// last read returned; replay_lost: the row now written is too long to
// keep, and what comes is dropped up to its end.
std::string replay;
size_t replay_mark = 0;
bool replay_lost = false;

// Of what was written since the last read this much is kept (whole rows).
constexpr size_t kLongestReplay = 16384;

// Texts up to this long (prompts and messages) are copied a word at a
// time, longer ones in runs between their newlines.
constexpr size_t kShortText = 64;

// The record of the cursor's row.
std::string row;
bool row_is_whole = true;

}  // namespace

namespace {

// To a file or a pipe: passes on the whole blocks added on.  They are
// taken out first: the platform may end the program in the middle (a
// signal while it waits), and the way out hands over again.
void pass_on_blocks() {
  size_t whole = pending_size / kBlockSize * kBlockSize;
  if (whole == 0) return;
  size_t rest = pending_size - whole;
  if (spare_room.size() < pending_room.size()) spare_room.resize(pending_room.size());
  if (rest > 0) std::memcpy(&spare_room[0], pending_room.data() + whole, rest);
  pending_room.swap(spare_room);
  pending_size = rest;
  terminal_write(spare_room.data(), whole);
}

// To a file or a pipe the blocks are passed on in large runs, not one at
// a time; before a wait they all go (output_hand_over).
void pass_on_if_much() {
  if (pending_size >= kGatheredPiece && !terminal_output_is_console()) pass_on_blocks();
}

// Hands over what was gathered.
void hand_over_gathered() {
  if (gathered.empty()) return;
  std::string out;
  out.swap(gathered);
  terminal_write_raw(out.data(), out.size());
  out.clear();
  if (gathered.empty()) gathered.swap(out);  // keeps its room
}

// Puts c at out, a newline as CR LF, without a branch (the bytes of short
// texts take turns too irregularly to be guessed); gives where the next
// byte goes.
inline char* put_byte_crlf(char* out, char c) {
  *out = '\r';
  out += c == '\n';
  *out = c;
  return out + 1;
}

#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define WORD_TEXT 1
constexpr std::uint64_t kNewlines = 0x0A0A0A0A0A0A0A0AULL;
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// The high bit of each lane of w that holds a newline, and maybe of lanes
// behind the first such one: the lowest bit set is always the first
// newline.
inline std::uint64_t newline_lanes(std::uint64_t w) {
  std::uint64_t x = w ^ kNewlines;
  return (x - kOnes) & ~x & kHighBits;
}

// Puts the first t bytes of the word w (the lowest lanes; t below 8) at
// out, each newline as CR LF; out has room for eight bytes more than they
// take.  Gives where the next byte goes.
inline char* put_word_crlf(char* out, std::uint64_t w, size_t t) {
  while (t > 0) {
    std::uint64_t found = newline_lanes(w) & ((std::uint64_t{1} << (8 * t)) - 1);
    std::memcpy(out, &w, 8);
    if (!found) return out + t;
    size_t k = static_cast<size_t>(__builtin_ctzll(found)) / 8;
    out += k;
    *out++ = '\r';
    *out++ = '\n';
    w >>= 8 * (k + 1);
    t -= k + 1;
  }
  return out;
}
#endif

// Adds a short text, each newline as CR LF: eight bytes at a time, a
// newline among them found by its place in the word.
void put_short_text(const char* text, size_t n) {
  char* out = pending_end(2 * n + 8);
  char* start = out;
#ifdef WORD_TEXT
  if (n >= 8) {
    size_t i = 0;
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, text + i, 8);
      std::uint64_t found = newline_lanes(w);
      std::memcpy(out, &w, 8);
      if (!found) {
        out += 8;
        i += 8;
        continue;
      }
      size_t k = static_cast<size_t>(__builtin_ctzll(found)) / 8;
      out += k;
      *out++ = '\r';
      *out++ = '\n';
      i += k + 1;
    }
    // The last bytes: the text's last word, less what went already.
    size_t t = n - i;
    if (t > 0) {
      std::uint64_t w;
      std::memcpy(&w, text + n - 8, 8);
      out = put_word_crlf(out, w >> (8 * (8 - t)), t);
    }
    pending_size += static_cast<size_t>(out - start);
    pass_on_if_much();
    return;
  }
#endif
  for (size_t i = 0; i < n; ++i) out = put_byte_crlf(out, text[i]);
  pending_size += static_cast<size_t>(out - start);
  pass_on_if_much();
}

}  // namespace

void output_put(unsigned char c) {
  *pending_end(1) = static_cast<char>(c);
  ++pending_size;
  pass_on_if_much();
}

void output_put_line_end() {
  pending_add_line_end();
  pass_on_if_much();
}

void output_put_text(const char* text, size_t n) {
  if (n == std::string::npos) n = std::strlen(text);
  if (n <= kShortText) {
    put_short_text(text, n);
    return;
  }
  while (n > 0) {
    const void* nl = std::memchr(text, '\n', n);
    size_t run = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text) : n;
    pending_add(text, run);
    if (!nl) break;
    pending_add_line_end();
    text += run + 1;
    n -= run + 1;
  }
  pass_on_if_much();
}

void output_put_made_text(const char* bytes, size_t n) {
  pending_add(bytes, n);
  pass_on_if_much();
}

void output_write_made_text(const char* bytes, size_t n) {
  pending_add(bytes, n);
  if (terminal_output_is_console()) output_pass_on();
  else if (pending_size >= kGatheredPiece) pass_on_blocks();
}

void output_put_line_text(const char* text, size_t n) {
  bool newline = n > 0 && text[n - 1] == '\n';
  pending_add(text, newline ? n - 1 : n);
  if (newline) pending_add_line_end();
  pass_on_if_much();
}

void output_written() {
  if (terminal_output_is_console()) output_pass_on();
}

void output_pass_on() {
  if (pending_size == 0) return;
  terminal_write(pending_room.data(), pending_size);
  pending_size = 0;
}

void output_pass_on_blocks() {
  if (!terminal_output_is_console()) pass_on_blocks();
}

void output_pass_on_file_text() {
  terminal_write_file_text(pending_room.data(), pending_size);
  pending_size = 0;
}

void output_flush() {
  output_pass_on();
  terminal_hand_over();
}

void output_gather(const char* bytes, size_t n) {
  if (gathered.empty() && n >= kGatheredPiece) {
    terminal_write_raw(bytes, n);  // large enough as it is
    return;
  }
  gathered.append(bytes, n);
  if (gathered.size() >= kGatheredPiece) hand_over_gathered();
}

void output_hand_over() {
  output_pass_on_blocks();
  hand_over_gathered();
}

bool output_waiting() {
  return !gathered.empty() ||
         (pending_size >= kBlockSize && !terminal_output_is_console());
}

void output_drop() {
  gathered.clear();
  pending_size = 0;
}

void row_note(const char* bytes, size_t n) {
  // The row keeps what stands behind the last newline.
  const char* nl = last_of(bytes, n, '\n');
  const char* start = nl ? nl + 1 : bytes;
  if (nl) {
    row.clear();
    row_is_whole = true;
  }
  size_t rest = static_cast<size_t>(bytes + n - start);
  if (!row_is_whole) {
    // Of a row too long to keep, what follows its last CR.
    const char* cr = last_of(start, rest, '\r');
    if (!cr) return;
    row.clear();
    rest -= static_cast<size_t>(cr - start);
    start = cr;
  }
  size_t room = kLongestRow - row.size();
  if (rest > room) row_is_whole = false;
  row.append(start, rest < room ? rest : room);
}

const std::string& row_shown() { return row; }

bool row_whole() { return row_is_whole; }

std::string row_prompt() {
  size_t cr = row.rfind('\r');
  return cr == std::string::npos ? row : row.substr(cr + 1);
}

void row_forget() {
  row.clear();
  row_is_whole = true;
}

std::string cursor_move_bytes(int rows, int from, int to) {
  std::string out;
  if (rows != 0) out += "\x1B[" + std::to_string(rows < 0 ? -rows : rows) + (rows < 0 ? "A" : "B");
  if (from < 0 || (from > to && to == 0)) {
    out += '\r';
    from = 0;
  }
  if (to < from && from - to <= 4) out.append(static_cast<size_t>(from - to), '\b');
  else if (to < from) out += "\x1B[" + std::to_string(from - to) + "D";
  else if (to > from) out += "\x1B[" + std::to_string(to - from) + "C";
  return out;
}

long width_question_at(WidthQuestion& q, bool can_ask, const char* bytes, size_t n) {
  if (q.asked || !can_ask) return -1;
  long at = first_ambiguous_width(bytes, n);
  if (at < 0 || static_cast<size_t>(at) + 2 > n) return -1;
  q.asked = true;
  return at;
}

void stream_convert(Recoder& r, StreamText& s) {
  std::string& sjis = s.sjis;
  // A byte that cannot begin a character ends one; the bytes behind the
  // last such byte that can begin one pair up as characters, so an odd
  // one out at the end is a lead byte waiting for its second byte.
  size_t leads = 0;
  while (leads < sjis.size() && is_sjis_lead(static_cast<unsigned char>(sjis[sjis.size() - 1 - leads])))
    ++leads;
  size_t whole = sjis.size() - leads % 2;
  std::string lead(sjis, whole);
  sjis.resize(whole);
  // A character the encoding lacks is shown as the replacement character
  // (on UTF-8), or as '?'.
  recode_from_sjis_replacing(r, sjis, s.out, r.utf8 ? "\xEF\xBF\xBD" : "?");
  sjis.swap(lead);
}

void replay_keep(const char* bytes, size_t n) {
  if (replay_lost) {
    const void* nl = std::memchr(bytes, '\n', n);
    if (!nl) return;
    replay_lost = false;
    size_t skip = static_cast<size_t>(static_cast<const char*>(nl) - bytes) + 1;
    bytes += skip;
    n -= skip;
  }
  replay.append(bytes, n);
  if (replay.size() <= kLongestReplay) return;
  size_t cut = replay.find('\n', replay.size() - kLongestReplay);
  if (cut == std::string::npos) {
    // One row longer than is kept: nothing of it can be shown again.
    replay.clear();
    replay_mark = 0;
    replay_lost = true;
    return;
  }
  replay.erase(0, cut + 1);
  replay_mark = replay_mark > cut ? replay_mark - cut - 1 : 0;
}

void replay_mark_read() {
  size_t row_start = replay.rfind('\n');
  if (row_start != std::string::npos) replay.erase(0, row_start + 1);
  replay_mark = replay.size();
}

void replay_drop_row() {
  size_t row_start = replay.rfind('\n');
  row_start = row_start == std::string::npos ? 0 : row_start + 1;
  replay.resize(row_start);
  if (replay_mark > row_start) replay_mark = row_start;
}

bool replay_again(std::string& again) {
  again.clear();
  if (replay_lost && replay.empty()) return false;
  // From the first row begun since the last read; when none was, from the
  // start of the row the cursor is on.
  size_t from = 0;
  if (replay_mark > 0 && replay[replay_mark - 1] != '\n') {
    size_t nl = replay.find('\n', replay_mark);
    if (nl != std::string::npos) from = nl + 1;
  } else {
    from = replay_mark;
  }
  for (size_t i = from; i < replay.size(); ++i)
    if (replay[i] != '\a') again += replay[i];
  return true;
}

void replay_forget() {
  replay.clear();
  replay_mark = 0;
  replay_lost = false;
}
