// The console on a POSIX terminal, or on pipes and files: modes, signals
// and input and output.
#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>

#include "console/codeset.h"
#include "console/display_line.h"
#include "console/key_sequences.h"
#include "console/program_end.h"
#include "console/recoder.h"
#include "console/terminal_posix.h"

namespace {

// How long the bytes of one key sequence may lie apart; a lone Escape is
// told from the start of a sequence by this wait.
constexpr int kSequenceWaitMs = 50;


// The longest line read from a stream; a terminal's line editor has its
// own, shorter limit.
constexpr size_t kLongestLine = 65536;

// Output is handed over in pieces no larger than this, each after waiting
// until it can be taken, so that a signal can end a wait and no write
// blocks: a terminal takes this much once it is ready.
constexpr size_t kTerminalPiece = 256;
// A pipe that is ready takes this much (PIPE_BUF) at once; a file never
// makes a write wait.
constexpr size_t kStreamPiece = 4096;

struct Terminal {
  bool input_is_tty = false;
  bool output_is_tty = false;
  bool have_original = false;
  termios original{};
  std::string codeset;
  Recoder recoder;
  DisplayLine line;
  // Bytes read from the terminal but not yet decoded: the key typed after
  // a lone Escape, what followed a line typed ahead.
  std::string raw_ahead;
  // Standard input when it is no terminal: a byte stream read in blocks.
  char stream[65536];
  size_t stream_pos = 0;
  size_t stream_len = 0;
  bool stream_ended = false;
  enum Mode { Original, Keys, Lines, Unknown } mode = Original;
  bool in_line_read = false;
};

Terminal term;

// The signals the terminal catches: each ends the program.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct Signals {
  sigset_t owned;       // the ending signals, and those ignored for the run
  sigset_t ending;      // kEndingSignals
  sigset_t start_mask;  // the mask the program started with
  sigset_t wait_mask;   // the mask while waiting for input
};

Signals signals;
volatile sig_atomic_t pending_signal = 0;
// Set when the program was stopped and continued: whoever had the terminal
// meanwhile may have changed its settings.
volatile sig_atomic_t continued = 0;

void note_signal(int sig) { pending_signal = sig; }

void note_continue(int) { continued = 1; }

void enter_key_mode();
void enter_line_mode();
void leave_mode();

// After a stop the terminal gets the settings of the current mode again.
void reapply_if_continued() {
  if (!continued) return;
  continued = 0;
  Terminal::Mode mode = term.mode;
  term.mode = Terminal::Unknown;
  if (mode == Terminal::Keys) enter_key_mode();
  else if (mode == Terminal::Lines) enter_line_mode();
  else leave_mode();
}

[[noreturn]] void end_on_signal() {
  int sig = pending_signal;
  if (sig == SIGINT && term.in_line_read && term.output_is_tty) {
    // The line editor has shown ^C; end its line as the system does.
    write(STDOUT_FILENO, "\r\n", 2);
  }
  end_program_abruptly(sig == SIGINT ? 1 : 128 + sig);
}

// Waits until fd is readable; false after timeout_ms (negative: no limit).
// A signal that arrives meanwhile ends the program.
bool wait_readable(int fd, int timeout_ms) {
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    timespec ts = {timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    int n = ppoll(&p, 1, timeout_ms < 0 ? nullptr : &ts, &signals.wait_mask);
    if (pending_signal) end_on_signal();
    reapply_if_continued();
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return true;  // let the read report the error
  }
}

void set_settings(const termios& t) {
  while (tcsetattr(STDIN_FILENO, TCSANOW, &t) != 0 && errno == EINTR) {
  }
}

// Key by key: no echo, no signal keys, no flow control, no CR translation.
void enter_key_mode() {
  reapply_if_continued();
  if (!term.have_original || term.mode == Terminal::Keys) return;
  term.mode = Terminal::Keys;
  termios t = term.original;
  t.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
  t.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  set_settings(t);
}

// Through the terminal's line editor: echo, erase, Ctrl-C as the break;
// Ctrl-Z and Ctrl-\ are ordinary characters.
void enter_line_mode() {
  reapply_if_continued();
  if (!term.have_original || term.mode == Terminal::Lines) return;
  term.mode = Terminal::Lines;
  termios t = term.original;
  t.c_iflag |= ICRNL;
  t.c_iflag &= ~(INLCR | IGNCR);
  if (term.recoder.utf8)
    t.c_iflag |= IUTF8;
  else
    t.c_iflag &= ~IUTF8;
  t.c_lflag |= ICANON | ECHO | ISIG;
  t.c_cc[VSUSP] = _POSIX_VDISABLE;
  t.c_cc[VQUIT] = _POSIX_VDISABLE;
  set_settings(t);
}

void leave_mode() {
  reapply_if_continued();
  if (!term.have_original || term.mode == Terminal::Original) return;
  term.mode = Terminal::Original;
  set_settings(term.original);
}

// The next byte of a stream on standard input; -1 at its end.
int stream_byte() {
  if (term.stream_pos == term.stream_len) {
    if (term.stream_ended) return -1;
    wait_readable(STDIN_FILENO, -1);
    ssize_t n;
    do n = read(STDIN_FILENO, term.stream, sizeof term.stream);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
      term.stream_ended = true;
      return -1;
    }
    term.stream_pos = 0;
    term.stream_len = static_cast<size_t>(n);
  }
  return static_cast<unsigned char>(term.stream[term.stream_pos++]);
}

// The next raw byte typed, waiting at most timeout_ms (negative: no limit);
// -1 on timeout, -2 at end of input.
int raw_byte(int timeout_ms) {
  if (!term.raw_ahead.empty()) {
    int b = static_cast<unsigned char>(term.raw_ahead[0]);
    term.raw_ahead.erase(0, 1);
    return b;
  }
  if (!term.input_is_tty) {
    int b = stream_byte();
    return b < 0 ? -2 : b;
  }
  if (!wait_readable(STDIN_FILENO, timeout_ms)) return -1;
  unsigned char c;
  ssize_t n;
  do n = read(STDIN_FILENO, &c, 1);
  while (n < 0 && errno == EINTR);
  if (n == 1) return c;
  // A terminal that hangs up sends SIGHUP as well: that is the end then.
  terminal_check_signals();
  return -2;
}

KeyEvent key_event(std::string bytes) {
  KeyEvent e;
  e.kind = KeyEvent::Key;
  e.bytes = std::move(bytes);
  return e;
}

// Puts a byte back to be read again first.
void unread_byte(int b) { term.raw_ahead.insert(0, 1, static_cast<char>(b)); }

// After an Escape: a sequence, Alt with a key, or the Escape key alone.
KeyEvent decode_escape() {
  KeyDecoder d;
  start_key_sequence(d);
  std::string key;
  for (;;) {
    int b = raw_byte(kSequenceWaitMs);
    if (b < 0) {
      end_key_sequence(d, key);
      return key_event(key);
    }
    Decoded got = next_key_byte(d, static_cast<unsigned char>(b), key);
    if (got == Decoded::More) continue;
    if (got == Decoded::KeyBefore) unread_byte(b);  // a key of its own
    return key_event(key);
  }
}

// A character typed in the terminal's codeset, as its Shift-JIS bytes; one
// Shift-JIS cannot store is an unknown key.
KeyEvent decode_character(unsigned char lead) {
  std::string typed(1, static_cast<char>(lead));
  int length = codeset_char_length(term.codeset, lead);
  while (static_cast<int>(typed.size()) < length) {
    int b = raw_byte(kSequenceWaitMs);
    if (b < 0) break;
    typed += static_cast<char>(b);
  }
  std::string sjis;
  if (!recode_to_sjis(term.recoder, typed, sjis) || sjis.empty())
    return key_event(std::string{'\0', static_cast<char>(kUnknownScanCode)});
  return key_event(sjis);
}

// Waits until standard output can take bytes; a signal meanwhile ends the
// program.  False when it never will (closed, or an error).
bool wait_writable() {
  for (;;) {
    pollfd p = {STDOUT_FILENO, POLLOUT, 0};
    int n = ppoll(&p, 1, nullptr, &signals.wait_mask);
    if (pending_signal) end_on_signal();
    reapply_if_continued();
    if (n > 0) return (p.revents & (POLLERR | POLLNVAL)) == 0;
    if (errno != EINTR) return false;
  }
}

void write_all(const char* p, size_t n) {
  while (n > 0) {
    if (!wait_writable()) return;  // errors on standard output change nothing
    size_t piece = term.output_is_tty ? kTerminalPiece : kStreamPiece;
    ssize_t w = write(STDOUT_FILENO, p, n < piece ? n : piece);
    if (w < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// Adds to typed what the terminal holds that has not been read yet.
void take_typed_ahead(std::string& typed) {
  char buf[4096];
  for (;;) {
    pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) return;
    typed.append(buf, static_cast<size_t>(n));
  }
}

// Shows text typed ahead of a line prompt, and the line's end if it has one.
void show_typed_ahead(const std::string& text, bool whole_line) {
  std::string sjis;
  if (!text.empty()) {
    if (recode_to_sjis(term.recoder, text, sjis)) terminal_write(sjis.data(), sjis.size());
    else write_all(text.data(), text.size());
  }
  // The line end as the line editor echoes it: a newline, which the
  // terminal's output processing may turn into CR LF.
  bool crlf = (term.original.c_oflag & OPOST) && (term.original.c_oflag & ONLCR);
  if (whole_line) terminal_write(crlf ? "\r\n" : "\n", crlf ? 2 : 1);
}

// How a stretch of bytes typed outside the line editor ends.
enum class Typed { Open, Line, Break, End };

// True for a byte the line editor acts on itself (never one it delivers).
bool is_editor_key(unsigned char c, int which) {
  cc_t key = term.original.c_cc[which];
  return key != _POSIX_VDISABLE && c == key;
}

// Applies the line editor's own keys (erase, kill, break, end of input) to
// bytes typed while keys were read, which the editor never saw, up to the
// first line end.  The edited text is added to text; what follows the line
// end is left in rest.
Typed edit_typed_ahead(const std::string& raw, std::string& text, std::string& rest) {
  for (size_t i = 0; i < raw.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c == '\r' || c == '\n') {
      rest = raw.substr(i + 1);
      return Typed::Line;
    }
    if (is_editor_key(c, VINTR)) return Typed::Break;
    if (is_editor_key(c, VEOF)) {
      if (!text.empty()) continue;
      rest = raw.substr(i + 1);
      return Typed::End;
    }
    if (is_editor_key(c, VKILL)) {
      text.clear();
    } else if (is_editor_key(c, VERASE)) {
      // One character: in UTF-8 its continuation bytes go with it.
      while (!text.empty() && term.recoder.utf8 &&
             (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
      if (!text.empty()) text.pop_back();
    } else {
      text += static_cast<char>(c);
    }
  }
  return Typed::Open;
}

// True when bytes read through the line editor were typed before it took
// over: only those can hold an untranslated CR or the editor's own keys.
bool typed_before_editor(const std::string& got) {
  for (unsigned char c : got)
    if (c == '\r' || is_editor_key(c, VINTR) || is_editor_key(c, VERASE) ||
        is_editor_key(c, VKILL) || is_editor_key(c, VEOF))
      return true;
  return false;
}

// A break typed where the line editor would have taken it.
[[noreturn]] void break_typed_ahead() {
  if (term.output_is_tty) write_all("^C\r\n", 4);
  end_program_abruptly(1);
}

// Applies the editor's keys to bytes typed outside it and shows them as the
// editor would have; typed gets the line (with its newline if it ended).
// False at the end of input.
bool finish_typed_ahead(const std::string& raw, std::string& typed) {
  std::string text;
  Typed end = edit_typed_ahead(raw, text, term.raw_ahead);
  if (end == Typed::Break) {
    show_typed_ahead(text, false);
    break_typed_ahead();
  }
  if (end == Typed::End) return false;
  show_typed_ahead(text, end == Typed::Line);
  typed = text;
  if (end == Typed::Line) typed += '\n';
  return true;
}

// One line from the terminal: what was typed ahead of the prompt while keys
// were read (the line editor never saw it, so its keys are applied here and
// it is shown as the editor would have shown it), else a line through the
// line editor.  False at the end of input.
bool read_terminal_line(std::string& typed) {
  std::string raw;
  raw.swap(term.raw_ahead);
  take_typed_ahead(raw);
  if (!raw.empty()) {
    if (!finish_typed_ahead(raw, typed)) return false;
    if (!typed.empty()) return true;
    // Typed ahead and erased again: as if nothing had been typed.
  }
  for (;;) {
    enter_line_mode();
    term.in_line_read = true;
    wait_readable(STDIN_FILENO, -1);
    char buf[4096];
    ssize_t n;
    do n = read(STDIN_FILENO, buf, sizeof buf);
    while (n < 0 && errno == EINTR);
    term.in_line_read = false;
    if (pending_signal) end_on_signal();
    if (n < 0) terminal_check_signals();  // a hang-up
    // Between reads the terminal rests in key mode, so that keys typed
    // ahead of the next prompt wait there unseen, not echoed by the line
    // editor before the prompt is shown.
    enter_key_mode();
    if (n <= 0) return false;
    std::string got(buf, static_cast<size_t>(n));
    // Keys that came between the look above and the switch to the line
    // editor reached it unedited and unechoed.
    if (!typed_before_editor(got)) {
      typed = got;
      return true;
    }
    if (!finish_typed_ahead(got, typed)) return false;
    if (!typed.empty()) return true;
  }
}

// The terminal's codeset from LC_ALL, LC_CTYPE or LANG: "SHIFT_JIS" for any
// Shift-JIS name, "UTF-8" for the C locale and where nothing is set.
std::string codeset_from_environment() {
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::string value;
  for (const char* n : names) {
    const char* v = getenv(n);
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
    setlocale(LC_CTYPE, "C");
    if (cs.empty() || cs == "ANSI_X3.4-1968") return "UTF-8";
  }
  if (is_shift_jis_codeset(cs)) return "SHIFT_JIS";
  if (is_utf8_codeset(cs)) return "UTF-8";
  return cs;
}

// Standard input and output as they are, the terminal's settings and
// encoding; the terminal then rests in key mode.
void take_terminal() {
  // A standard descriptor that is closed is given /dev/null, so that no
  // file the program opens later takes its number.
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
      _exit(1);
  term.input_is_tty = isatty(STDIN_FILENO);
  term.output_is_tty = isatty(STDOUT_FILENO);
  term.have_original = term.input_is_tty && tcgetattr(STDIN_FILENO, &term.original) == 0;
  term.codeset = codeset_from_environment();
  if (!open_recoder(term.recoder, term.codeset)) {
    term.codeset = "UTF-8";
    open_recoder(term.recoder, term.codeset);
  }
  // The terminal rests in key mode from the start: keys typed before the
  // first prompt wait unseen.
  enter_key_mode();
}

}  // namespace

void terminal_start() {
  take_terminal();
  // The ending signals are taken only while waiting for input (ppoll), so
  // that a signal that comes between a check and a wait is never lost.
  sigemptyset(&signals.ending);
  for (int sig : kEndingSignals) sigaddset(&signals.ending, sig);
  signals.owned = signals.ending;
  sigaddset(&signals.owned, SIGPIPE);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = note_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kEndingSignals) sigaction(sig, &sa, nullptr);
  sigprocmask(SIG_BLOCK, &signals.ending, &signals.start_mask);
  signals.wait_mask = signals.start_mask;
  for (int sig : kEndingSignals) sigdelset(&signals.wait_mask, sig);
  signal(SIGPIPE, SIG_IGN);
  struct sigaction cont;
  std::memset(&cont, 0, sizeof cont);
  cont.sa_handler = note_continue;
  cont.sa_flags = SA_RESTART;
  sigemptyset(&cont.sa_mask);
  sigaction(SIGCONT, &cont, nullptr);
}

void terminal_restart() {
  leave_mode();
  close_recoder(term.recoder);
  term.codeset.clear();
  term.line = DisplayLine{};
  term.raw_ahead.clear();
  term.stream_pos = term.stream_len = 0;
  term.stream_ended = false;
  term.mode = Terminal::Original;
  term.in_line_read = false;
  pending_signal = 0;
  continued = 0;
  take_terminal();
}

const sigset_t& terminal_signals() { return signals.owned; }

const sigset_t& terminal_start_mask() { return signals.start_mask; }

KeyEvent terminal_read_event() {
  enter_key_mode();
  int b = raw_byte(-1);
  if (b == -2) return KeyEvent{};
  if (term.input_is_tty && b == term.original.c_cc[VERASE] && b != 0) return key_event("\b");
  if (term.input_is_tty && b == 0x1B) return decode_escape();
  if (b >= 0x80 && !term.recoder.pass_through) return decode_character(static_cast<unsigned char>(b));
  return key_event(std::string(1, static_cast<char>(b)));
}

ConsoleLine terminal_read_line(std::string& line) {
  bool cut = false;
  std::string typed;
  if (term.input_is_tty) {
    if (!read_terminal_line(typed)) typed.clear();
  } else {
    // One line of the stream, through its newline.  Of a line longer than
    // any line prompt takes, the first part is kept and the rest dropped.
    typed.swap(term.raw_ahead);
    for (;;) {
      int b = stream_byte();
      if (b < 0) break;
      if (typed.size() < kLongestLine) typed += static_cast<char>(b);
      else cut = true;
      if (b == '\n') break;
    }
  }
  line.clear();
  if (typed.empty()) return ConsoleLine::End;
  // A part cut off a longer line may end inside a character: that
  // character goes with the dropped rest.
  bool stored = recode_to_sjis(term.recoder, typed, line);
  for (int i = 0; !stored && cut && i < 3 && !typed.empty(); ++i) {
    typed.pop_back();
    stored = recode_to_sjis(term.recoder, typed, line);
  }
  if (!stored) {
    line.clear();
    return ConsoleLine::Unstorable;
  }
  return cut ? ConsoleLine::Cut : ConsoleLine::Line;
}

void terminal_write(const char* bytes, size_t n) {
  if (term.recoder.pass_through) {
    write_all(bytes, n);
    return;
  }
  std::string out;
  display_write(term.recoder, term.line, bytes, n, out);
  display_settle(term.recoder, term.line, out);
  write_all(out.data(), out.size());
}

void terminal_write_file_text(const char* bytes, size_t n) {
  if (!term.output_is_tty) {
    terminal_write(bytes, n);
    return;
  }
  if (term.recoder.utf8) {
    term.line.show_controls = true;
    terminal_write(bytes, n);
    term.line.show_controls = false;
    return;
  }
  std::string shown;
  caret_notation(bytes, n, shown);
  terminal_write(shown.data(), shown.size());
}

bool terminal_input_is_console() { return term.input_is_tty; }

bool terminal_output_is_console() { return term.output_is_tty; }

void terminal_check_signals() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return;
  for (int sig : kEndingSignals) {
    if (!sigismember(&pending, sig)) continue;
    // Take it in the one place where it is taken.
    pollfd none = {-1, 0, 0};
    timespec zero = {0, 0};
    ppoll(&none, 1, &zero, &signals.wait_mask);
    if (pending_signal) end_on_signal();
  }
}

std::string terminal_system_text(const char* shift_jis) {
  std::string in(shift_jis), out;
  if (term.recoder.pass_through) return in;
  if (!recode_from_sjis(term.recoder, in, out)) return in;
  return out;
}

void terminal_restore() { leave_mode(); }
