#include "terminal/terminal_output.h"

#include <cstring>
#include <string>
#include <string_view>

#include "text/byte_rules.h"
#include "terminal/clock.h"
#include "terminal/console_screen.h"
#include "terminal/display_line.h"
#include "terminal/key_echo.h"
#include "terminal/platform.h"

namespace {

// Console output not yet passed on to the terminal: the first
// pending_size bytes of pending_room, which grows and is written in place;
// spare_room takes its place while whole blocks are passed on.
std::string pending_room;
std::string spare_room;
size_t pending_size = 0;

// Output to a file or a pipe is passed on once this much is pending; and
// Shift-JIS to a file or a pipe in the terminal's encoding is converted a
// large block at a time, once it holds this much.
constexpr size_t kPassOnPiece = 131072;

// Makes room for n more bytes of console output: twice as much room as
// before, but no more than kPassOnPiece, or as much as is needed, so that
// a program that shows little keeps little, and output passed on a piece
// at a time keeps the room of one piece.
[[gnu::noinline]] void pending_grow(size_t n) {
  size_t needed = pending_size + n;
  size_t grown = 2 * pending_room.size();
  if (grown > kPassOnPiece) grown = kPassOnPiece;
  pending_room.resize(pending_size);  // only what is pending moves
  pending_room.resize(grown > needed ? grown : needed);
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

// The record of the cursor's row.
std::string row;
bool row_is_whole = true;

// The display: the encoding its bytes are made in, the model of the
// cursor's row, the question about the width of the characters of
// ambiguous width, and (the Windows console) the wrap at a row's end.
struct Display {
  Recoder* recoder = nullptr;
  Recoder own;  // the console's UTF-8, where the display has it
  DisplayLine line;
  WidthQuestion width_question;
  CursorQuestions questions;
  ConsoleWrap wrap;
  StreamText stream;
  bool stopped = false;  // a stop since the last read: all is shown again
} display;

Recoder& recoder() {
  static Recoder shift_jis;  // before the start: Shift-JIS as it is
  return display.recoder ? *display.recoder : shift_jis;
}

// Bytes made for the display (its encoding) go to the platform, and are
// kept for showing them again after a stop.
void draw(const char* bytes, size_t n) {
  replay_keep(bytes, n);
  platform_write(bytes, n);
  if (!platform_text().screen_buffer || n == 0) return;
  // A write that ends at the start of a row after filling the row before:
  // the console wrapped at once where a terminal waits for the next
  // character (see terminal_show).
  ConsoleCell at, size;
  bool asked = may_wrap_at_once(std::string_view(bytes, n)) && platform_cursor(at, size);
  note_write_end(display.wrap, asked ? at.column : -1);
}

// Asks the terminal where the cursor is: it answers ESC [ row ; column R,
// taken with the keys whenever it comes, and never waited for.
void ask_cursor() {
  platform_write("\x1B[6n", 4);
  ++display.questions.asked;
  display.questions.last_at = clock_ms();
}

// Where among the n Shift-JIS bytes about to be shown the terminal is
// asked the width of a character, or -1: only a terminal in key mode that
// shows the output is asked, and no dumb one.
long question_at(const char* bytes, size_t n) {
  return width_question_at(display.width_question, platform_answers(), bytes, n);
}

// Columns the Windows console gives a character: measured once.
int measured_width(const std::string& sjis) {
  auto known = display.line.known_widths.find(sjis);
  if (known != display.line.known_widths.end()) return known->second;
  int width = measured_columns(sjis, platform_measure(sjis));
  display.line.known_widths[sjis] = width;
  return width;
}

// To a file or a pipe in another encoding: converts the Shift-JIS gathered
// up to its last whole character and writes the result.
void convert_stream() {
  if (display.stream.sjis.empty()) return;
  stream_convert(recoder(), display.stream);
  platform_write(display.stream.out.data(), display.stream.out.size());
}

// To a file or a pipe: the text in the locale's encoding, every other byte
// (control bytes included) as it is, converted a large block at a time.
void write_stream(const char* bytes, size_t n) {
  if (recoder().pass_through) {
    platform_write(bytes, n);
    return;
  }
  if (n >= kPassOnPiece) {
    // A large piece is converted where it stands, once what was gathered
    // before it has gone.
    if (!display.stream.sjis.empty()) convert_stream();
    stream_convert(recoder(), display.stream, bytes, n);
    platform_write(display.stream.out.data(), display.stream.out.size());
    return;
  }
  display.stream.sjis.append(bytes, n);
  if (display.stream.sjis.size() >= kPassOnPiece) convert_stream();
}

// Shows Shift-JIS bytes on standard output, with line_end a CR LF behind
// them: on the console through the display model, to a file or a pipe in
// its encoding.
void show_text(const char* bytes, size_t n, bool line_end = false) {
  static const char kLineEnd[] = "\r\n";
  const PlatformText& text = platform_text();
  if (!text.output_is_console) {
    if (text.input_is_console) {  // for the line editor's prompt
      row_note(bytes, n);
      if (line_end) row_note(kLineEnd, 2);
    }
    write_stream(bytes, n);
    if (line_end) write_stream(kLineEnd, 2);
    return;
  }
  long at = question_at(bytes, n);
  if (at >= 0) {
    size_t before = static_cast<size_t>(at);
    show_text(bytes, before);
    ask_cursor();
    show_text(bytes + before, 2);
    ask_cursor();
    show_text(bytes + before + 2, n - before - 2, line_end);
    return;
  }
  if (line_end || n > 0) platform_note_row_start(line_end || bytes[n - 1] == '\n');
  row_note(bytes, n);
  if (line_end) row_note(kLineEnd, 2);
  if (text.screen_buffer)
    for (const std::string& character : characters_to_measure(display.line, bytes, n)) measured_width(character);
  Recoder& r = recoder();
  if (!display_model_needed(r, display.line)) {
    draw(bytes, n);
    if (line_end) draw(kLineEnd, 2);
    return;
  }
  // Kept from call to call: a long text needs no fresh memory each time.
  static std::string out;
  out.clear();
  display_write(r, display.line, bytes, n, out);
  if (line_end) display_write(r, display.line, kLineEnd, 2, out);
  display_settle(r, display.line, out);
  draw(out.data(), out.size());
}

// Shows Shift-JIS bytes taken from a file, with line_end a CR LF behind
// them: on the console its control bytes are shown, never obeyed (as ^
// and a letter, or where the display is Unicode as their pictures); to a
// file or a pipe they go as show_text sends them.
void show_file_text(const char* bytes, size_t n, bool line_end) {
  if (!platform_text().output_is_console) {
    show_text(bytes, n, line_end);
    return;
  }
  if (recoder().utf8) {
    display.line.show_controls = true;
    show_text(bytes, n, line_end);
    display.line.show_controls = false;
    return;
  }
  std::string shown;
  caret_notation(bytes, n, shown);
  show_text(shown.data(), shown.size(), line_end);
}

// To a file or a pipe: passes on the whole blocks added on, and converts
// what is whole of them.  They are taken out first: the platform may end
// the program in the middle (a signal while it waits).
void pass_on_blocks() {
  size_t whole = pending_size / kBlockSize * kBlockSize;
  if (whole > 0) {
    size_t rest = pending_size - whole;
    if (spare_room.size() < pending_room.size()) {
      spare_room.clear();  // what it held is spent: nothing moves
      spare_room.resize(pending_room.size());
    }
    if (rest > 0) std::memcpy(&spare_room[0], pending_room.data() + whole, rest);
    pending_room.swap(spare_room);
    pending_size = rest;
    show_text(spare_room.data(), whole);
  }
  convert_stream();
}

// To a file or a pipe the blocks are passed on in large runs, not one at
// a time; before a wait they all go (output_pass_on_blocks).
void pass_on_if_much() {
  if (pending_size >= kPassOnPiece && !platform_text().output_is_console) pass_on_blocks();
}

// The row the cursor is on drawn again from its start, by the widths the
// terminal has told since it was drawn.
void show_row_again() {
  if (!row_whole()) return;
  platform_write("\r\x1B[K", 4);
  int ambiguous_width = display.line.ambiguous_width;
  display.line = DisplayLine{};
  display.line.ambiguous_width = ambiguous_width;
  replay_drop_row();  // it is drawn anew
  std::string text = row_shown();
  row_forget();
  show_text(text.data(), text.size());
}

}  // namespace

void output_start() {
  const PlatformText& text = platform_text();
  close_recoder(display.own);
  display = Display{};
  display.recoder = text.output;
  if (text.screen_buffer && text.output_is_console && open_recoder(display.own, "UTF-8"))
    display.recoder = &display.own;
  pending_size = 0;
  row_forget();
  replay_forget();
}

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
  output_put_made_text(bytes, n);
  output_written();
}

void output_put_line_text(const char* text, size_t n) {
  bool newline = n > 0 && text[n - 1] == '\n';
  pending_add(text, newline ? n - 1 : n);
  if (newline) pending_add_line_end();
  pass_on_if_much();
}

void output_written() {
  if (platform_text().output_is_console) output_pass_on();
}

void output_pass_on() {
  if (pending_size == 0) return;
  show_text(pending_room.data(), pending_size);
  pending_size = 0;
}

void output_pass_on_blocks() {
  if (!platform_text().output_is_console) pass_on_blocks();
}

void output_write_file_text(const char* text, size_t n) {
  if (!platform_text().output_is_console) {
    output_put_line_text(text, n);
    return;
  }
  // The line goes to the display as it stands, its newline as CR LF.
  output_pass_on();
  bool newline = n > 0 && text[n - 1] == '\n';
  show_file_text(text, newline ? n - 1 : n, newline);
}

void output_flush() {
  output_pass_on();
  output_pass_on_blocks();
  platform_hand_over();
}

void output_drop() { pending_size = 0; }

bool output_take_width(int width) {
  return take_width(recoder(), display.line, width, row_shown());
}

CursorQuestions output_take_questions() {
  CursorQuestions q = display.questions;
  display.questions.asked = 0;
  return q;
}

void output_note_stop() { display.stopped = true; }

void terminal_write_key(const char* bytes, size_t n) {
  KeyEcho echo = key_echo(bytes, n, platform_text().output_is_console, recoder().utf8);
  display.line.show_controls = echo.picture;
  show_text(echo.bytes.data(), echo.bytes.size());
  display.line.show_controls = false;
}

int terminal_char_width(const std::string& sjis) {
  if (platform_text().screen_buffer) return is_measured_character(sjis) ? measured_width(sjis) : 1;
  return display_char_width(recoder(), display.line, sjis);
}

void terminal_show(const std::string& sjis) {
  const PlatformText& text = platform_text();
  if (text.screen_buffer && text.output_is_console) {
    // The console moved to the next row at once when the row filled; the
    // line end a terminal needs there is already done.
    size_t skip = line_end_done(display.wrap, sjis);
    std::string utf8;
    recode_from_sjis(recoder(), sjis.substr(skip), utf8);
    if (utf8.empty()) return;
    platform_write(utf8.data(), utf8.size());
    ConsoleCell at, size;
    bool asked = may_wrap_at_once(utf8) && platform_cursor(at, size);
    note_write_end(display.wrap, asked ? at.column : -1);
    return;
  }
  long at = question_at(sjis.data(), sjis.size());
  if (at >= 0) {
    size_t before = static_cast<size_t>(at);
    terminal_show(sjis.substr(0, before));
    ask_cursor();
    terminal_show(sjis.substr(before, 2));
    ask_cursor();
    terminal_show(sjis.substr(before + 2));
    return;
  }
  std::string out;
  if (recoder().pass_through) out = sjis;
  else recode_from_sjis(recoder(), sjis, out);
  if (!sjis.empty()) platform_note_row_start(sjis.back() == '\n');
  platform_write(out.data(), out.size());
}

void terminal_clear_below() {
  if (!platform_text().screen_buffer) {
    platform_write("\x1B[J", 3);
    return;
  }
  ConsoleCell at, size;
  if (platform_text().output_is_console && platform_cursor(at, size)) platform_blank(at, cells_to_end(at, size));
}

void terminal_move_cursor(int rows, int from, int to) {
  if (!platform_text().screen_buffer) {
    std::string out = cursor_move_bytes(rows, from, to);
    if (!out.empty()) platform_note_row_start(false);
    platform_write(out.data(), out.size());
    return;
  }
  // Behind a full row the console's cursor is on the next row already.
  ConsoleCell at, size;
  if (!platform_text().output_is_console || !platform_cursor(at, size)) return;
  platform_set_cursor(cursor_target(display.wrap, at, size, rows, to));
}

void terminal_note_read() {
  replay_mark_read();
  // A stop during the read was answered by the reader (the line editor
  // draws its own line again).
  display.stopped = false;
}

void terminal_show_again() {
  if (!platform_text().output_is_console || platform_text().screen_buffer) return;
  if (!display.stopped) {
    show_row_again();
    return;
  }
  display.stopped = false;
  std::string again;
  if (!replay_again(again)) return;
  platform_write("\r\x1B[K", 4);
  platform_write(again.data(), again.size());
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

void stream_convert(Recoder& r, StreamText& s, const char* more, size_t n) {
  if (n > 0 && !s.sjis.empty()) {
    s.sjis.append(more, n);
    n = 0;
  }
  std::string_view text = n > 0 ? std::string_view(more, n) : std::string_view(s.sjis);
  // A byte that cannot begin a character ends one; the bytes behind the
  // last such byte that can begin one pair up as characters, so an odd
  // one out at the end is a lead byte waiting for its second byte.
  size_t leads = 0;
  while (leads < text.size() && is_sjis_lead(static_cast<unsigned char>(text[text.size() - 1 - leads])))
    ++leads;
  size_t whole = text.size() - leads % 2;
  // A character the encoding lacks is shown as the replacement character
  // (on UTF-8), or as '?'.
  recode_from_sjis_replacing(r, text.substr(0, whole), s.out, r.utf8 ? "\xEF\xBF\xBD" : "?");
  char lead = whole < text.size() ? text[whole] : '\0';
  s.sjis.clear();
  if (whole < text.size()) s.sjis += lead;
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
  if (n > kLongestReplay) {
    // Only rows that begin within the last bytes are kept: a long text is
    // not copied to be cut.
    const void* nl = std::memchr(bytes + n - kLongestReplay, '\n', kLongestReplay);
    if (!nl) {
      replay.clear();
      replay_mark = 0;
      replay_lost = true;
      return;
    }
    const char* rest = static_cast<const char*>(nl) + 1;
    replay.assign(rest, static_cast<size_t>(bytes + n - rest));
    replay_mark = 0;
    return;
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

bool take_width(Recoder& r, DisplayLine& line, int width, const std::string& row) {
  const std::string cyrillic_a = "\x84\x70";
  int before = display_char_width(r, line, cyrillic_a);
  line.ambiguous_width = width;
  if (display_char_width(r, line, cyrillic_a) == before) return false;
  if (display_model_needed(r, line)) {
    DisplayLine model;
    model.ambiguous_width = width;
    std::string ignored;
    display_write(r, model, row.data(), row.size(), ignored);
    line = model;
  }
  return true;
}
