// The console on a POSIX terminal, or on pipes and files: modes, signals
// and input and output.
#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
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
#include "console/terminal_input.h"
#include "console/terminal_posix.h"

namespace {

// Asks the terminal where the cursor is: it answers ESC [ row ; column R.
constexpr char kAskCursor[] = "\x1B[6n";

// Bracketed paste on and off: the terminal marks pasted text.
constexpr char kPasteModeOn[] = "\x1B[?2004h";
constexpr char kPasteModeOff[] = "\x1B[?2004l";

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
  // a lone Escape, keys typed while the terminal was asked a question.
  std::string raw_ahead;
  // Standard input when it is no terminal: a byte stream read in blocks.
  char stream[65536];
  size_t stream_pos = 0;
  size_t stream_len = 0;
  bool stream_ended = false;
  enum Mode { Original, Keys, Unknown } mode = Original;
  bool paste_mode = false;  // bracketed paste is on
  // What the program wrote on the row the cursor is on, to draw it again
  // when the terminal tells late how wide it shows some characters; lost
  // when it grows too long to be worth keeping.
  std::string row;
  bool row_lost = false;
  // The width of the characters of ambiguous width has been asked for;
  // the answers are taken whenever they come.
  bool width_asked = false;
  CursorReplies replies;
  // Where output goes: on a terminal a descriptor of its own that never
  // blocks (a terminal that nobody reads would hold a write, and with it
  // the signals that end the program), else standard output.
  int out_fd = STDOUT_FILENO;
  // The program ends on a signal: nothing written waits any more.
  bool ending = false;
  // The cursor stands at the start of a row (the last byte written was a
  // newline).
  bool at_row_start = true;
  // To a file or a pipe: a lead byte whose second byte is still to come.
  std::string stream_lead;
  // What was written to the terminal since the last read, from the start
  // of the row it began on (as the terminal got it), to show it again
  // after a stop: the menu or question being answered.  replay_mark is
  // where the last read returned; replay_lost: the row now written is too
  // long to keep, and what comes is dropped up to its end.
  std::string replay;
  size_t replay_mark = 0;
  bool replay_lost = false;
};

// Of what was written since the last read this much is kept (whole rows).
constexpr size_t kLongestReplay = 16384;

// The row written since the last newline is kept up to this size.
constexpr size_t kLongestRow = 16384;

Terminal term;

// The signals the terminal catches that end the program.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The signals the terminal takes only while it waits (ppoll): the ending
// ones, a stop asked for, a new size.  Blocked at other times, so that none
// that comes between a check and a wait is lost.
constexpr int kWaitSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGWINCH};

struct Signals {
  sigset_t owned;       // every signal the terminal handles or ignores
  sigset_t waiting;     // kWaitSignals
  sigset_t start_mask;  // the mask the program started with
  sigset_t wait_mask;   // the mask while waiting for input
};

Signals signals;
volatile sig_atomic_t pending_signal = 0;
// Set when the program was stopped and continued: whoever had the terminal
// meanwhile may have changed its settings.
volatile sig_atomic_t continued = 0;
// Set with continued; cleared when a key read has told its caller.
volatile sig_atomic_t continued_unseen = 0;
// Set with continued; cleared when what was shown since the last read has
// been shown again, or when a read ends.
volatile sig_atomic_t stopped_unseen = 0;
// A stop was asked for (SIGTSTP).
volatile sig_atomic_t stop_asked = 0;
// The terminal's size changed.
volatile sig_atomic_t resized = 0;

void note_signal(int sig) { pending_signal = sig; }

void note_continue(int) {
  continued = 1;
  continued_unseen = 1;
  stopped_unseen = 1;
}

void note_stop(int) { stop_asked = 1; }

void note_resize(int) { resized = 1; }

void catch_signal(int sig, void (*handler)(int), int flags) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

void enter_key_mode();
void leave_mode();

// After a stop the terminal gets the settings of the current mode again.
void reapply_if_continued() {
  if (!continued) return;
  continued = 0;
  Terminal::Mode mode = term.mode;
  term.mode = Terminal::Unknown;
  term.paste_mode = !term.paste_mode;  // set again whatever it was

  if (mode == Terminal::Keys) enter_key_mode();
  else leave_mode();
}

// A stop asked for: the terminal gets the user's settings back, the
// program stops as SIGTSTP stops it, and on continue it takes the terminal
// again in the mode it had.
void stop_now() {
  stop_asked = 0;
  Terminal::Mode mode = term.mode;
  leave_mode();
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // pending until the mask lets it through
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  // Stopped here until continued.
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  catch_signal(SIGTSTP, note_stop, 0);
  continued = 0;
  if (mode == Terminal::Keys) enter_key_mode();
}

void write_now(const char* p, size_t n);

// The program ends on a signal: the cursor goes to the start of a fresh
// row (behind a line being typed, say), and what is written on the way
// out never waits for a terminal that takes nothing.
[[noreturn]] void end_on_signal() {
  int sig = pending_signal;
  term.ending = true;
  if (term.output_is_tty && !term.at_row_start) {
    write_now("\r\n\x1B[J", 5);
    term.at_row_start = true;
  }
  end_program_abruptly(sig == SIGINT ? 1 : 128 + sig);
}

// Takes the terminal's signals that are pending.  A ppoll that finds a
// descriptor ready returns without letting them through, so they are taken
// here, as their handlers would.
void take_pending_signals() {
  timespec zero = {0, 0};
  for (;;) {
    int sig = sigtimedwait(&signals.waiting, nullptr, &zero);
    if (sig <= 0) return;
    if (sig == SIGTSTP) stop_asked = 1;
    else if (sig == SIGWINCH) resized = 1;
    else pending_signal = sig;
  }
}

// What a signal taken in a wait asks for: the end of the program, a stop.
void act_on_signals() {
  take_pending_signals();
  if (pending_signal) end_on_signal();
  if (stop_asked) stop_now();
  reapply_if_continued();
}

// True when a key read has news for its caller: a continue, a new size.
bool keyboard_news() { return term.input_is_tty && (continued_unseen || resized); }

// Waits until fd is readable; false after timeout_ms (negative: no limit),
// or with news set when the keyboard has news.  A signal that arrives
// meanwhile ends the program.
bool wait_readable(int fd, int timeout_ms, bool news = false) {
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    timespec ts = {timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    int n = ppoll(&p, 1, timeout_ms < 0 ? nullptr : &ts, &signals.wait_mask);
    act_on_signals();
    if (news && keyboard_news()) return false;
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return true;  // let the read report the error
  }
}

void set_settings(const termios& t) {
  while (tcsetattr(STDIN_FILENO, TCSANOW, &t) != 0 && errno == EINTR) {
  }
}

void write_all(const char* p, size_t n);

// Writes as much as standard output takes now, without waiting.
void write_now(const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(term.out_fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// A terminal control of a few bytes.  On the way out after a signal it is
// written only if the terminal takes it at once.
void write_control(const char* control) {
  size_t n = std::strlen(control);
  if (term.ending) write_now(control, n);
  else write_all(control, n);
}

// Bracketed paste is on while the program reads keys on a terminal that
// shows its output, off whenever the terminal is given back.
void set_paste_mode(bool on) {
  if (!term.have_original || !term.output_is_tty || on == term.paste_mode) return;
  const char* name = getenv("TERM");
  if (name && std::strcmp(name, "dumb") == 0) return;
  term.paste_mode = on;
  write_control(on ? kPasteModeOn : kPasteModeOff);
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
  set_paste_mode(true);
}

void leave_mode() {
  reapply_if_continued();
  if (!term.have_original || term.mode == Terminal::Original) return;
  term.mode = Terminal::Original;
  set_paste_mode(false);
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

// True when the terminal on fd has hung up.
bool hung_up(int fd) {
  pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) != 0;
}

// The next raw byte typed, waiting at most timeout_ms (negative: no limit);
// -1 on timeout (or, with news, when the keyboard has news), -2 at end of
// input.
int raw_byte(int timeout_ms, bool news = false) {
  if (!term.raw_ahead.empty()) {
    int b = static_cast<unsigned char>(term.raw_ahead[0]);
    term.raw_ahead.erase(0, 1);
    return b;
  }
  if (!term.input_is_tty) {
    int b = stream_byte();
    return b < 0 ? -2 : b;
  }
  if (!wait_readable(STDIN_FILENO, timeout_ms, news)) return -1;
  unsigned char c;
  ssize_t n;
  do n = read(STDIN_FILENO, &c, 1);
  while (n < 0 && errno == EINTR);
  if (n == 1) return c;
  // A terminal that hangs up sends SIGHUP as well, but its reads may end
  // before the signal comes, and a terminal that is not the controlling
  // one sends none: either way the hang-up ends the program as SIGHUP does.
  terminal_check_signals();
  if (hung_up(STDIN_FILENO)) {
    pending_signal = SIGHUP;
    end_on_signal();
  }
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

// True when the character typed (in the terminal's codeset) and its
// Shift-JIS bytes are the same character.  Some would come back as another
// one-byte character (U+00A5 as the backslash, U+203E as the tilde): those
// are not the same.  A character of JIS X 0208 that Unicode spells two ways
// (U+301C and U+FF5E, U+2212 and U+FF0D, U+2016 and U+2225, U+00A2,
// U+00A3, U+00AC and their full-width forms) has one two-byte code, and
// either spelling is that character, also where the terminal's codeset
// lacks the spelling Shift-JIS comes back as (U+FF0D in EUC-JP).
bool comes_back(const std::string& typed, const std::string& sjis) {
  if (sjis.size() == 2) return true;
  std::string back;
  return recode_from_sjis(term.recoder, sjis, back) && back == typed;
}

// Text in the terminal's codeset as Shift-JIS, character by character:
// each that Shift-JIS cannot hold becomes bad, and with exact also each
// that would not come back from Shift-JIS as it was.
std::string recode_each(const std::string& text, bool exact, const std::string& bad) {
  if (term.recoder.pass_through) return text;
  std::string sjis, one;
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80 ? 1 : static_cast<size_t>(codeset_char_length(term.codeset, lead));
    std::string c = text.substr(i, length);
    i += c.size();
    if (recode_to_sjis(term.recoder, c, one) && !one.empty() && (!exact || comes_back(c, one)))
      sjis += one;
    else
      sjis += bad;
  }
  return sjis;
}

long long now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// The text of a paste, up to its end mark, however long it pauses: none of
// it is ever a key.  A paste whose end mark does not come (a pause far
// longer than any link leaves inside one) is dropped whole and given as one
// character that cannot be stored, so that the prompt rings its bell.
KeyEvent read_paste() {
  PasteReader p;
  KeyEvent e;
  e.kind = KeyEvent::Paste;
  for (;;) {
    int b = raw_byte(kPasteQuietMs);
    if (b < 0) {
      e.bytes = std::string(1, '\0');
      return e;
    }
    if (take_paste_byte(p, static_cast<unsigned char>(b))) break;
  }
  // A character Shift-JIS cannot hold, or that would not come back as it
  // was pasted, becomes a 0x00 byte.
  e.bytes = recode_each(p.text, true, std::string(1, '\0'));
  return e;
}

// The terminal's answer to where the cursor is: the width of the
// characters of ambiguous width once the two answers around one came.
void take_cursor_answer(int row, int column);

// After an Escape: a sequence, Alt with a key, the Escape key alone, or a
// paste.  False for an answer of the terminal (however late, or said
// twice, or cut into pieces), which is no key.
bool decode_escape(KeyEvent& e) {
  KeyDecoder d;
  start_key_sequence(d, reply_expected(term.replies, now_ms()));
  std::string key;
  for (;;) {
    int b = raw_byte(sequence_wait_ms(term.replies, d, now_ms()));
    if (b < 0) {
      end_key_sequence(d, key);
      e = key_event(key);
      return true;
    }
    Decoded got = next_key_byte(d, static_cast<unsigned char>(b), key);
    if (got == Decoded::More) continue;
    if (got == Decoded::CursorReport) {
      take_cursor_answer(d.numbers[0], d.numbers[1]);
      return false;
    }
    if (got == Decoded::PasteStart) {
      e = read_paste();
      return true;
    }
    if (got == Decoded::KeyBefore) unread_byte(b);  // a key of its own
    e = key_event(key);
    return true;
  }
}

// A character typed in the terminal's codeset, as its Shift-JIS bytes; one
// Shift-JIS cannot store, or typed on a terminal and not coming back from
// Shift-JIS as it was, is an unknown key.  So is a character broken off by
// a byte that cannot continue it, which is then a key of its own.
KeyEvent decode_character(unsigned char lead) {
  std::string typed(1, static_cast<char>(lead));
  int length = codeset_char_length(term.codeset, lead);
  bool utf8 = is_utf8_codeset(term.codeset);
  while (static_cast<int>(typed.size()) < length) {
    int b = raw_byte(kSequenceWaitMs);
    if (b < 0) break;
    if (!continues_character(utf8, static_cast<unsigned char>(b))) {
      unread_byte(b);
      break;
    }
    typed += static_cast<char>(b);
  }
  std::string sjis;
  if (static_cast<int>(typed.size()) < length || !recode_to_sjis(term.recoder, typed, sjis) ||
      sjis.empty() || (term.input_is_tty && !comes_back(typed, sjis)))
    return key_event(std::string{'\0', static_cast<char>(kUnknownScanCode)});
  return key_event(sjis);
}

// A two-byte character typed on a Shift-JIS terminal: one key.  A lead
// byte without its trail is a key of its own.
KeyEvent sjis_character(unsigned char lead) {
  int b = raw_byte(kSequenceWaitMs);
  if (b >= 0 && is_sjis_trail(static_cast<unsigned char>(b)))
    return key_event(std::string{static_cast<char>(lead), static_cast<char>(b)});
  if (b >= 0) unread_byte(b);
  return key_event(std::string(1, static_cast<char>(lead)));
}

// Waits until standard output can take bytes; a signal meanwhile ends the
// program.  False when it never will (closed, or an error).
bool wait_writable() {
  if (term.ending) return true;
  for (;;) {
    pollfd p = {term.out_fd, POLLOUT, 0};
    int n = ppoll(&p, 1, nullptr, &signals.wait_mask);
    act_on_signals();
    if (n > 0) return (p.revents & (POLLERR | POLLNVAL)) == 0;
    if (errno != EINTR) return false;
  }
}

void write_all(const char* p, size_t n) {
  while (n > 0) {
    if (!wait_writable()) return;  // errors on standard output change nothing
    size_t piece = term.output_is_tty ? kTerminalPiece : kStreamPiece;
    ssize_t w = write(term.out_fd, p, n < piece ? n : piece);
    if (w < 0) {
      if (errno == EINTR || (errno == EAGAIN && !term.ending)) continue;
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// Asks the terminal where the cursor is; its answer is taken whenever it
// comes (take_cursor_answer), and never waited for.
void ask_cursor() {
  write_control(kAskCursor);
  note_question(term.replies, now_ms());
}

// The first time the program shows a character of ambiguous width, the
// terminal is asked where the cursor is just before and just after it.
// Gives where that character begins among the n Shift-JIS bytes about to
// be shown, or -1 when no question is to be asked.  A terminal that does
// not answer keeps the defaults (two columns on a Shift-JIS terminal, the
// Unicode width on others).
long width_question_at(const char* bytes, size_t n) {
  if (term.width_asked || !term.have_original || !term.output_is_tty || term.mode != Terminal::Keys)
    return -1;
  const char* name = getenv("TERM");
  if (name && std::strcmp(name, "dumb") == 0) return -1;
  long at = first_ambiguous_width(bytes, n);
  if (at < 0 || static_cast<size_t>(at) + 2 > n) return -1;
  term.width_asked = true;
  return at;
}

void take_cursor_answer(int row, int column) {
  if (!take_reply(term.replies, row, column, now_ms())) return;
  const std::string cyrillic_a = "\x84\x70";
  int before = display_char_width(term.recoder, term.line, cyrillic_a);
  term.line.ambiguous_width = term.replies.width;
  if (display_char_width(term.recoder, term.line, cyrillic_a) == before) return;
  if (display_model_needed(term.recoder, term.line)) {
    // The model takes over the row the cursor is on, as the terminal drew it.
    DisplayLine line;
    line.ambiguous_width = term.replies.width;
    std::string ignored;
    display_write(term.recoder, line, term.row.data(), term.row.size(), ignored);
    term.line = line;
  }
  // The character asked about, and keys typed before the answer came, were
  // shown by the old width: whoever reads keys draws its row again, as
  // after a stop.
  continued_unseen = 1;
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

// Standard output for writing: a terminal opened again without blocking,
// so that its descriptor alone never blocks (standard output itself is
// shared with the shell and must stay as it is).
int open_output() {
  if (!term.output_is_tty) return STDOUT_FILENO;
  const char* name = ttyname(STDOUT_FILENO);
  int fd = name ? open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
  if (fd >= 0 && fd <= STDERR_FILENO) {
    close(fd);
    fd = -1;
  }
  return fd >= 0 ? fd : STDOUT_FILENO;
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
  term.out_fd = open_output();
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
  sigemptyset(&signals.waiting);
  for (int sig : kWaitSignals) sigaddset(&signals.waiting, sig);
  signals.owned = signals.waiting;
  sigaddset(&signals.owned, SIGPIPE);
  sigaddset(&signals.owned, SIGCONT);
  for (int sig : kEndingSignals) catch_signal(sig, note_signal, 0);
  catch_signal(SIGTSTP, note_stop, 0);
  catch_signal(SIGWINCH, note_resize, 0);
  catch_signal(SIGCONT, note_continue, SA_RESTART);
  signal(SIGPIPE, SIG_IGN);
  sigprocmask(SIG_BLOCK, &signals.waiting, &signals.start_mask);
  signals.wait_mask = signals.start_mask;
  for (int sig : kWaitSignals) sigdelset(&signals.wait_mask, sig);
}

void terminal_restart() {
  leave_mode();
  if (term.out_fd != STDOUT_FILENO) close(term.out_fd);
  term.out_fd = STDOUT_FILENO;
  term.ending = false;
  term.at_row_start = true;
  term.stream_lead.clear();
  close_recoder(term.recoder);
  term.codeset.clear();
  term.line = DisplayLine{};
  term.raw_ahead.clear();
  term.stream_pos = term.stream_len = 0;
  term.stream_ended = false;
  term.mode = Terminal::Original;
  term.paste_mode = false;
  term.row.clear();
  term.row_lost = false;
  term.replay.clear();
  term.replay_mark = 0;
  term.replay_lost = false;
  term.width_asked = false;
  term.replies = CursorReplies{};
  pending_signal = 0;
  continued = 0;
  continued_unseen = 0;
  stopped_unseen = 0;
  stop_asked = 0;
  resized = 0;
  take_terminal();
}

const sigset_t& terminal_signals() { return signals.owned; }

const sigset_t& terminal_start_mask() { return signals.start_mask; }

KeyEvent terminal_read_event() {
  int b;
  for (;;) {
    if (keyboard_news()) {
      KeyEvent e;
      e.kind = continued_unseen ? KeyEvent::Continued : KeyEvent::Resized;
      continued_unseen = 0;
      resized = 0;
      return e;
    }
    enter_key_mode();
    b = raw_byte(-1, true);
    if (b != -1) break;
  }
  if (b == -2) return KeyEvent{};
  // A NUL typed (Ctrl-@, Ctrl-Space) is the DOS key Ctrl-@: 0x00 0x03.
  if (term.input_is_tty && b == 0) return key_event(std::string{'\0', '\x03'});
  if (term.input_is_tty && b == term.original.c_cc[VERASE] && b != 0) return key_event("\b");
  if (term.input_is_tty && b == 0x1B) {
    KeyEvent e;
    if (decode_escape(e)) return e;
    return terminal_read_event();  // a late cursor report, no key
  }
  if (b >= 0x80 && !term.recoder.pass_through) return decode_character(static_cast<unsigned char>(b));
  if (term.input_is_tty && is_sjis_lead(static_cast<unsigned char>(b)))
    return sjis_character(static_cast<unsigned char>(b));
  return key_event(std::string(1, static_cast<char>(b)));
}

ConsoleLine terminal_read_line(std::string& line) {
  bool cut = false;
  std::string typed;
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
  line.clear();
  if (typed.empty()) return ConsoleLine::End;
  // A part cut off a longer line may end inside a character: that
  // character goes with the dropped rest.
  bool stored = recode_to_sjis(term.recoder, typed, line);
  for (int i = 0; !stored && cut && i < 3 && !typed.empty(); ++i) {
    typed.pop_back();
    stored = recode_to_sjis(term.recoder, typed, line);
  }
  // A character stored as another (U+00A5 as the backslash) refuses the
  // line as one Shift-JIS lacks: a name or a command holds what was typed.
  if (stored && !term.recoder.pass_through) {
    std::string back;
    if (!recode_from_sjis(term.recoder, line, back) || back != typed)
      stored = recode_each(typed, true, std::string(1, '\0')) == line;
  }
  if (!stored) {
    line.clear();
    return ConsoleLine::Unstorable;
  }
  return cut ? ConsoleLine::Cut : ConsoleLine::Line;
}

// Keeps the bytes written to the terminal for showing them again.
void keep_for_replay(const char* bytes, size_t n) {
  if (term.replay_lost) {
    const void* nl = std::memchr(bytes, '\n', n);
    if (!nl) return;
    term.replay_lost = false;
    size_t skip = static_cast<size_t>(static_cast<const char*>(nl) - bytes) + 1;
    bytes += skip;
    n -= skip;
  }
  term.replay.append(bytes, n);
  if (term.replay.size() <= kLongestReplay) return;
  size_t cut = term.replay.find('\n', term.replay.size() - kLongestReplay);
  if (cut == std::string::npos) {
    // One row longer than is kept: nothing of it can be shown again.
    term.replay.clear();
    term.replay_mark = 0;
    term.replay_lost = true;
    return;
  }
  term.replay.erase(0, cut + 1);
  term.replay_mark = term.replay_mark > cut ? term.replay_mark - cut - 1 : 0;
}

// Writes bytes for the terminal and keeps them for showing them again.
void write_shown(const char* bytes, size_t n) {
  keep_for_replay(bytes, n);
  write_all(bytes, n);
}

// To a file or a pipe: the text in the locale's encoding, every other byte
// (control bytes included) as it is.  A lead byte at the end waits for its
// second byte, which comes with the next write.
void write_stream(const char* bytes, size_t n) {
  if (term.recoder.pass_through) {
    write_all(bytes, n);
    return;
  }
  // Kept from call to call, as the long texts come in many blocks.
  static std::string sjis, out;
  sjis.swap(term.stream_lead);
  sjis.append(bytes, n);
  // A byte that cannot begin a character ends one; the bytes behind the
  // last such byte that can begin one pair up as characters, so an odd
  // one out at the end is a lead byte waiting for its second byte.
  size_t leads = 0;
  while (leads < sjis.size() && is_sjis_lead(static_cast<unsigned char>(sjis[sjis.size() - 1 - leads])))
    ++leads;
  size_t whole = sjis.size() - leads % 2;
  term.stream_lead.assign(sjis, whole, std::string::npos);
  sjis.resize(whole);
  if (!recode_from_sjis(term.recoder, sjis, out)) {
    // A character the encoding lacks is shown as the replacement character
    // (on UTF-8), or as '?'.
    out.clear();
    std::string one;
    for (size_t i = 0; i < sjis.size();) {
      size_t length = is_sjis_lead(static_cast<unsigned char>(sjis[i])) && i + 1 < sjis.size() &&
                              is_sjis_trail(static_cast<unsigned char>(sjis[i + 1]))
                          ? 2
                          : 1;
      if (recode_from_sjis(term.recoder, sjis.substr(i, length), one)) out += one;
      else out += term.recoder.utf8 ? "\xEF\xBF\xBD" : "?";
      i += length;
    }
  }
  sjis.clear();
  write_all(out.data(), out.size());
}

void terminal_write(const char* bytes, size_t n) {
  if (!term.output_is_tty) {
    write_stream(bytes, n);
    return;
  }
  long at = width_question_at(bytes, n);
  if (at >= 0) {
    size_t before = static_cast<size_t>(at);
    terminal_write(bytes, before);
    ask_cursor();
    terminal_write(bytes + before, 2);
    ask_cursor();
    terminal_write(bytes + before + 2, n - before - 2);
    return;
  }
  if (n > 0) term.at_row_start = bytes[n - 1] == '\n';
  // The row keeps what stands behind the last newline.
  const char* start = bytes;
  for (const char* nl; (nl = static_cast<const char*>(std::memchr(start, '\n', bytes + n - start)));)
    start = nl + 1;
  if (start != bytes) {
    term.row.clear();
    term.row_lost = false;
  }
  size_t rest = static_cast<size_t>(bytes + n - start), room = kLongestRow - term.row.size();
  if (rest > room) term.row_lost = true;
  term.row.append(start, rest < room ? rest : room);
  if (!display_model_needed(term.recoder, term.line)) {
    write_shown(bytes, n);
    return;
  }
  // Kept from call to call: a long text needs no fresh memory each time.
  static std::string out;
  out.clear();
  display_write(term.recoder, term.line, bytes, n, out);
  display_settle(term.recoder, term.line, out);
  write_shown(out.data(), out.size());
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

void terminal_write_key(const char* bytes, size_t n) {
  unsigned char b = static_cast<unsigned char>(bytes[0]);
  bool control = n == 1 && (b < 0x20 || b == 0x7F) && b != '\r' && b != 0;
  if (!term.output_is_tty || !control) {
    terminal_write(bytes, n);
  } else if (term.recoder.utf8 && b != '\n') {
    term.line.show_controls = true;
    terminal_write(bytes, n);
    term.line.show_controls = false;
  } else {
    const char caret[] = {'^', static_cast<char>(b ^ 0x40)};
    terminal_write(caret, 2);
  }
}

bool terminal_input_is_console() { return term.input_is_tty; }

bool terminal_output_is_console() { return term.output_is_tty; }

void terminal_check_signals() {
  take_pending_signals();
  if (pending_signal) end_on_signal();
}

std::string terminal_text_from_system(const std::string& system) {
  std::string sjis;
  if (recode_to_sjis(term.recoder, system, sjis)) return sjis;
  return recode_each(system, false, "?");
}

std::string terminal_system_text(const char* shift_jis) {
  std::string in(shift_jis), out;
  if (term.recoder.pass_through) return in;
  if (!recode_from_sjis(term.recoder, in, out)) return in;
  return out;
}

void terminal_note_read() {
  size_t row = term.replay.rfind('\n');
  if (row != std::string::npos) term.replay.erase(0, row + 1);
  term.replay_mark = term.replay.size();
  // A stop during the read was answered by the reader (the line editor
  // draws its own line again).
  stopped_unseen = 0;
}

// The row the cursor is on drawn again from its start, by the widths the
// terminal has told since it was drawn.
void show_row_again() {
  if (term.row_lost) return;
  write_control("\r\x1B[K");
  int ambiguous_width = term.line.ambiguous_width;
  term.line = DisplayLine{};
  term.line.ambiguous_width = ambiguous_width;
  // What the row showed before goes from the replay: it is drawn anew.
  size_t row = term.replay.rfind('\n');
  row = row == std::string::npos ? 0 : row + 1;
  term.replay.resize(row);
  if (term.replay_mark > row) term.replay_mark = row;
  std::string text;
  text.swap(term.row);
  terminal_write(text.data(), text.size());
}

void terminal_show_again() {
  if (!term.output_is_tty) return;
  if (!stopped_unseen) {
    show_row_again();
    return;
  }
  stopped_unseen = 0;
  if (term.replay_lost && term.replay.empty()) return;
  // From the first row begun since the last read; when none was, from the
  // start of the row the cursor is on.
  size_t mark = term.replay_mark, from = 0;
  if (mark > 0 && term.replay[mark - 1] != '\n') {
    size_t nl = term.replay.find('\n', mark);
    if (nl != std::string::npos) from = nl + 1;
  } else {
    from = mark;
  }
  write_control("\r\x1B[K");
  // Shown again without its bells.
  std::string again;
  for (size_t i = from; i < term.replay.size(); ++i)
    if (term.replay[i] != '\a') again += term.replay[i];
  write_all(again.data(), again.size());
}

void terminal_restore() {
  reapply_if_continued();
  if (term.have_original && term.mode == Terminal::Original) {
    // Given back before, and someone else may have had the terminal since:
    // its settings are put right whatever they are now.
    term.mode = Terminal::Unknown;
    term.paste_mode = true;
  }
  leave_mode();
}

int terminal_columns() {
  winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

int terminal_char_width(const std::string& sjis) {
  return display_char_width(term.recoder, term.line, sjis);
}

void terminal_show(const std::string& sjis) {
  long at = width_question_at(sjis.data(), sjis.size());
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
  if (term.recoder.pass_through) out = sjis;
  else recode_from_sjis(term.recoder, sjis, out);
  if (!sjis.empty()) term.at_row_start = sjis.back() == '\n';
  write_all(out.data(), out.size());
}

void terminal_clear_below() { write_all("\x1B[J", 3); }

void terminal_move_cursor(int rows, int from, int to) {
  std::string out;
  if (rows != 0) out += "\x1B[" + std::to_string(rows < 0 ? -rows : rows) + (rows < 0 ? "A" : "B");
  if (from < 0 || (from > to && to == 0)) {
    out += '\r';
    from = 0;
  }
  if (to < from && from - to <= 4) out.append(static_cast<size_t>(from - to), '\b');
  else if (to < from) out += "\x1B[" + std::to_string(from - to) + "D";
  else if (to > from) out += "\x1B[" + std::to_string(to - from) + "C";
  if (!out.empty()) term.at_row_start = false;
  write_all(out.data(), out.size());
}
