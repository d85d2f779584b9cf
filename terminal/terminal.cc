// The one way in: the loop that turns what the platform reads into key
// events, pastes and the terminal's answers, on every system.  A
// terminal's bytes are decoded here (terminal_input.h), the Windows
// console's key records through console_keys.h; a stream's bytes are keys
// or lines.  Before each wait what was written goes out.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "terminal/clock.h"
#include "terminal/console_keys.h"
#include "terminal/platform.h"
#include "terminal/terminal.h"
#include "terminal/terminal_input.h"
#include "terminal/terminal_output.h"

namespace {

// The longest line read from a stream; a terminal's line editor has its
// own, shorter limit.
constexpr size_t kLongestLine = 65536;

// Standard input when it is no terminal: a byte stream read in blocks.
struct InputStream {
  char block[65536];
  size_t pos = 0;
  size_t len = 0;
  bool ended = false;
};

// The keys being read: a terminal's or a stream's bytes being decoded
// (the key typed after a lone Escape, keys typed while the terminal was
// asked a question), the console's keys decoded but not given out yet.
struct Reader {
  TerminalInput input;
  ConsoleKeys keys;
  std::vector<ConsoleRecord> records;
  // The terminal told a width that changes what is shown: whoever reads
  // keys draws its row again, as after a stop.
  bool redraw = false;
} reader;

// Standard input when it is no terminal.
InputStream stream;

Recoder& recoder() { return *platform_text().input; }

const std::string& codeset() { return platform_text().codeset; }

// Reads standard input as platform_read does.  Before the read waits, the
// whole blocks written for a file or a pipe go to the platform, which
// hands everything over before it waits; while input is there they wait.
PlatformRead read_input(char* bytes, size_t size, size_t& got, int timeout_ms, bool news) {
  if (!platform_text().output_is_console && timeout_ms != 0) {
    PlatformRead now = platform_read(bytes, size, got, 0, news);
    if (now != PlatformRead::Timeout) return now;
    output_pass_on_blocks();
  }
  return platform_read(bytes, size, got, timeout_ms, news);
}

// Reads the next bytes a terminal has into in.ahead, no more than the
// keys' read limit, waiting at most timeout_ms.
PlatformRead read_keys(TerminalInput& in, int timeout_ms, bool news) {
  char bytes[kLongestKeyRead];
  size_t got = 0;
  PlatformRead r = read_input(bytes, input_read_limit(), got, timeout_ms, news);
  in.ahead.append(bytes, got);
  return r;
}

// Reads the next block of the stream; false at its end.
bool stream_fill(InputStream& s) {
  if (s.ended) return false;
  s.pos = 0;
  if (read_input(s.block, sizeof s.block, s.len, -1, false) != PlatformRead::Bytes) {
    s.ended = true;
    return false;
  }
  return true;
}

// The next byte of the stream; -1 at its end.
int stream_byte(InputStream& s) {
  if (s.pos == s.len && !stream_fill(s)) return -1;
  return static_cast<unsigned char>(s.block[s.pos++]);
}

// Appends one line of the stream, through its newline, to typed; of a
// line longer than kLongestLine the first part is kept and the rest
// dropped (true).
bool stream_line(InputStream& s, std::string& typed) {
  bool cut = false;
  for (;;) {
    if (s.pos == s.len && !stream_fill(s)) return cut;
    const char* from = s.block + s.pos;
    size_t left = s.len - s.pos;
    const void* nl = std::memchr(from, '\n', left);
    size_t take = nl ? static_cast<size_t>(static_cast<const char*>(nl) - from) + 1 : left;
    size_t room = typed.size() < kLongestLine ? kLongestLine - typed.size() : 0;
    if (take > room) cut = true;
    typed.append(from, take < room ? take : room);
    s.pos += take;
    if (nl) return cut;
  }
}

// The key of one byte, made where it is given back.
KeyEvent byte_key(char b) {
  KeyEvent e;
  e.kind = KeyEvent::Key;
  e.bytes.assign(1, b);
  return e;
}

// The news of the terminal as an event; a continue means the screen may
// have been written over.
KeyEvent news_event(PlatformRead news) {
  KeyEvent e;
  e.kind = news == PlatformRead::Continued ? KeyEvent::Continued : KeyEvent::Resized;
  if (news == PlatformRead::Continued) output_note_stop();
  return e;
}

// The questions the output asked the terminal, whose answers come with
// the keys.
void take_questions(TerminalInput& in) {
  CursorQuestions q = output_take_questions();
  if (q.asked == 0) return;
  in.replies.due += q.asked;
  in.replies.last_at = q.last_at;
}

// A stream's keys: each byte that is a character by itself is a key,
// without decoding; time tells nothing.
KeyEvent stream_event() {
  TerminalInput& in = reader.input;
  for (;;) {
    bool idle = in.stage == TerminalInput::Idle;
    if (idle && in.ahead.empty()) {
      int b = stream_byte(stream);
      if (b < 0) return KeyEvent{};
      if (one_byte_character(recoder(), static_cast<unsigned char>(b))) return byte_key(static_cast<char>(b));
      in.ahead += static_cast<char>(b);
    }
    InputStep step = decode_step(in, recoder(), codeset(), 0);
    if (step.kind == InputStep::More) {
      int b = stream_byte(stream);
      if (b >= 0) {
        in.ahead += static_cast<char>(b);
        continue;
      }
      if (idle) return KeyEvent{};
      step = decode_stall(in, recoder(), codeset());
    }
    if (step.kind == InputStep::Event) return std::move(step.event);
  }
}

// A terminal's keys: time tells keys from its sequences and answers.
KeyEvent terminal_event() {
  TerminalInput& in = reader.input;
  for (;;) {
    bool idle = in.stage == TerminalInput::Idle;
    if (idle) {
      size_t none = 0;
      PlatformRead news = platform_read(nullptr, 0, none, 0, true);
      if (reader.redraw) {
        // Told as a continue, which the row drawn again answers (a stop as
        // well, when one came meanwhile).
        reader.redraw = false;
        if (news == PlatformRead::Continued) return news_event(news);
        KeyEvent e;
        e.kind = KeyEvent::Continued;
        return e;
      }
      if (news != PlatformRead::Timeout) return news_event(news);
      platform_key_mode();
    }
    take_questions(in);
    InputStep step = decode_step(in, recoder(), codeset(), clock_ms());
    if (step.kind == InputStep::More) {
      PlatformRead got = read_keys(in, step.wait_ms, idle);
      if (got == PlatformRead::Bytes) continue;
      if (idle && got == PlatformRead::End) return KeyEvent{};
      if (idle && (got == PlatformRead::Continued || got == PlatformRead::Resized)) return news_event(got);
      if (idle) continue;
      step = decode_stall(in, recoder(), codeset());
    }
    if (step.kind == InputStep::Event) return std::move(step.event);
    if (step.kind == InputStep::Reply && step.measured && output_take_width(in.replies.width)) reader.redraw = true;
  }
}

// The console's keys, from its key records.
KeyEvent console_event() {
  platform_key_mode();
  // Every prompt is out before the wait.
  output_pass_on_blocks();
  platform_hand_over();
  while (reader.keys.queue.empty()) {
    reader.records.clear();
    PlatformRead got = platform_read_records(reader.records);
    for (const ConsoleRecord& r : reader.records) {
      if (r.resized) queue_resize(reader.keys);
      else queue_key_record(reader.keys, r.key);
    }
    if (got == PlatformRead::Break) queue_break(reader.keys);
    if (got == PlatformRead::End) break;
  }
  return take_console_key(reader.keys);
}

// The answers the terminal still owes about the cursor are taken before
// it is given back, for a short while at most, so that none reaches the
// shell as typed text; a key typed meanwhile ends the wait.
void take_answers_due() {
  TerminalInput& in = reader.input;
  long long began = clock_ms();
  for (;;) {
    take_questions(in);
    long long now = clock_ms();
    int wait = answers_wait_ms(in.replies, began, now);
    if (wait <= 0) return;
    InputStep step = decode_step(in, recoder(), codeset(), now);
    if (step.kind == InputStep::Event) return;
    if (step.kind == InputStep::Reply) continue;
    if (read_keys(in, wait, false) != PlatformRead::Bytes) return;
  }
}

// The reader's state for the terminal the platform has taken.
void start_reading() {
  reader = Reader{};
  stream.pos = stream.len = 0;
  stream.ended = false;
  reader.input.tty = platform_text().input_is_console;
  reader.input.erase = platform_text().erase;
  output_start();
}

}  // namespace

void terminal_start() {
  platform_start();
  start_reading();
}

KeyEvent terminal_read_event() {
  const PlatformText& text = platform_text();
  if (text.records) return console_event();
  if (text.input_is_console) return terminal_event();
  return stream_event();
}

bool terminal_stream_key(char& key) {
  InputStream& s = stream;
  if (platform_text().input_is_console || reader.input.stage != TerminalInput::Idle ||
      !reader.input.ahead.empty() || s.pos == s.len ||
      !one_byte_character(recoder(), static_cast<unsigned char>(s.block[s.pos])))
    return false;
  key = s.block[s.pos++];
  return true;
}

ConsoleLine terminal_read_line(std::string& line) {
  std::string typed;
  // One line of the stream, through its newline.  Of a line longer than
  // any line prompt takes, the first part is kept and the rest dropped.
  typed.swap(reader.input.ahead);
  bool cut = stream_line(stream, typed);
  line.clear();
  if (typed.empty()) return ConsoleLine::End;
  Recoder& r = recoder();
  // A part cut off a longer line may end inside a character: that
  // character goes with the dropped rest.
  bool stored = recode_to_sjis(r, typed, line);
  for (int i = 0; !stored && cut && i < 3 && !typed.empty(); ++i) {
    typed.pop_back();
    stored = recode_to_sjis(r, typed, line);
  }
  // A character stored as another (U+00A5 as the backslash) refuses the
  // line as one Shift-JIS lacks: a name or a command holds what was typed.
  if (stored && !r.pass_through) {
    std::string back;
    if (!recode_from_sjis(r, line, back) || back != typed)
      stored = recode_each(r, codeset(), typed, true, std::string(1, '\0')) == line;
  }
  if (!stored) {
    line.clear();
    return ConsoleLine::Unstorable;
  }
  return cut ? ConsoleLine::Cut : ConsoleLine::Line;
}

void terminal_check_signals() {
  if (!platform_ending_signal()) return;
  // The whole blocks for a file or a pipe go on the way out.
  output_pass_on_blocks();
  platform_check_signals();
}

void terminal_restore() {
  if (platform_text().input_is_console && !platform_text().records && platform_answers()) take_answers_due();
  output_pass_on_blocks();
  platform_give_back();
}

std::string terminal_text_from_system(const std::string& system) {
  std::string sjis;
  if (platform_text_from_system(system, sjis)) return sjis;
  return recode_each(recoder(), codeset(), system, false, "?");
}
