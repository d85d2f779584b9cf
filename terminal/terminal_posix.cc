// The console on a POSIX terminal, or on pipes and files: modes, signals
// and input and output.
#include "terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "text/codeset.h"
#include "terminal/display_line.h"
#include "terminal/key_echo.h"
#include "terminal/key_sequences.h"
#include "terminal/program_exit.h"
#include "text/recoder.h"
#include "terminal/terminal_input.h"
#include "terminal/terminal_output.h"
#include "terminal/terminal_posix.h"
#include "terminal/typed_ahead.h"

bool output_gathered();

namespace {

// Asks the terminal where the cursor is: it answers ESC [ row ; column R.
constexpr char kAskCursor[] = "\x1B[6n";

// Bracketed paste on and off: the terminal marks pasted text.
constexpr char kPasteModeOn[] = "\x1B[?2004h";
constexpr char kPasteModeOff[] = "\x1B[?2004l";

// Where output goes on a descriptor that blocks (a pipe that could not be
// opened again without blocking), it is written in pieces no larger than
// this, each after waiting until it can be taken, so that a signal can end
// the wait: a pipe that is ready takes this much (PIPE_BUF) at once.
constexpr size_t kStreamPiece = 4096;

struct Terminal {
  bool input_is_tty = false;
  bool output_is_tty = false;
  bool have_original = false;
  termios original{};
  std::string codeset;
  Recoder recoder;
  DisplayLine line;
  // The keys being decoded from the bytes read: the key typed after a lone
  // Escape, keys typed while the terminal was asked a question.
  TerminalInput input;
  // Standard input when it is no terminal.
  InputStream stream;
  enum Mode { Original, Keys, Unknown } mode = Original;
  bool paste_mode = false;  // bracketed paste is on
  // The width of the characters of ambiguous width has been asked for;
  // the answers are taken whenever they come.
  WidthQuestion width_question;
  // TERM names a dumb terminal: no controls but the plainest.
  bool dumb = false;
  // Where output goes: on a terminal or a pipe a descriptor of its own
  // that never blocks (a reader that takes nothing would hold a write, and
  // with it the signals that end the program), else standard output.
  int out_fd = STDOUT_FILENO;
  // out_fd may block a write: a pipe that could not be opened again.
  bool out_blocks = false;
  // To a file or a pipe in another encoding: Shift-JIS gathered to be
  // converted in large blocks.
  StreamText stream_out;
  // The program ends on a signal: nothing written waits any more.
  bool ending = false;
  // The cursor stands at the start of a row (the last byte written was a
  // newline).
  bool at_row_start = true;
  // To a file or a pipe: a lead byte whose second byte is still to come.
  std::string stream_lead;
  // Bytes the terminal held when it was taken, which its own settings
  // mapped on their way in (an Enter typed ahead as LF), still to be read;
  // and how they were mapped.
  size_t mapped_ahead = 0;
  InputMapping mapping;
};

Terminal term;

// The signals the terminal catches that end the program.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The signals the terminal takes only while it waits: the ending
// ones, a stop asked for, a new size, a continue.  Blocked at other times,
// so that none that comes between a check and a wait is lost (a continue
// that came just before a wait would leave the terminal cooked).
constexpr int kWaitSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGWINCH, SIGCONT};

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

#ifndef VELNORDM_HAVE_PPOLL
// Where no wait lets signals through only while it waits, the handlers
// also write a byte to this pipe and the wait watches its read end: a
// signal that comes after the mask lets it through but before the wait
// begins still ends the wait at once.
int wake_pipe[2] = {-1, -1};
#endif

// A handler's signal ends the wait under way, or the next one.
void wake_wait() {
#ifndef VELNORDM_HAVE_PPOLL
  if (wake_pipe[1] < 0) return;
  int saved = errno;
  char b = 0;
  ssize_t n = write(wake_pipe[1], &b, 1);  // a full pipe wakes the wait already
  (void)n;
  errno = saved;
#endif
}

void note_signal(int sig) {
  pending_signal = sig;
  wake_wait();
}

void note_continue(int) {
  continued = 1;
  continued_unseen = 1;
  stopped_unseen = 1;
  wake_wait();
}

void note_stop(int) {
  stop_asked = 1;
  wake_wait();
}

void note_resize(int) {
  resized = 1;
  wake_wait();
}

// The wake-up pipe, where the handlers need one: non-blocking, and not
// handed to the programs started from here.
void open_wake_pipe() {
#ifndef VELNORDM_HAVE_PPOLL
  if (wake_pipe[0] >= 0 || pipe(wake_pipe) != 0) return;
  for (int fd : wake_pipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
#endif
}

#ifndef VELNORDM_HAVE_PPOLL
// The signals noted are acted on by the caller: their bytes go.
void drain_wake_pipe() {
  char drain[64];
  while (wake_pipe[0] >= 0 && read(wake_pipe[0], drain, sizeof drain) > 0) {
  }
}
#endif

// Waits until fd is ready for events (POLLIN or POLLOUT), the wait signals
// let through only meanwhile.  As poll: above 0 when ready (revents set),
// 0 after timeout_ms (negative: no limit), -1 with errno (EINTR: a signal
// came).
int wait_fd(int fd, short events, int timeout_ms, short& revents) {
  revents = 0;
#ifdef VELNORDM_HAVE_PPOLL
  pollfd p = {fd, events, 0};
  timespec ts = {timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
  int n = ppoll(&p, 1, timeout_ms < 0 ? nullptr : &ts, &signals.wait_mask);
  revents = p.revents;
  return n;
#else
  int wake = wake_pipe[0];
  sigset_t held;
  int n;
  bool woken = false;
  sigprocmask(SIG_SETMASK, &signals.wait_mask, &held);
  if (fd >= FD_SETSIZE || wake >= FD_SETSIZE) {
    // Beyond what select can look at (a program started with many
    // descriptors open): poll, which has no such bound.
    pollfd p[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    n = poll(p, wake >= 0 ? 2 : 1, timeout_ms < 0 ? -1 : timeout_ms);
    if (n > 0) {
      revents = p[0].revents;
      woken = wake >= 0 && (p[1].revents & POLLIN);
    }
  } else {
    // select, not poll: some systems' poll cannot wait on a terminal.
    fd_set readable, writable;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    if (events & POLLIN) FD_SET(fd, &readable);
    if (events & POLLOUT) FD_SET(fd, &writable);
    if (wake >= 0) FD_SET(wake, &readable);
    timeval tv = {timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    n = select((fd > wake ? fd : wake) + 1, &readable, &writable, nullptr, timeout_ms < 0 ? nullptr : &tv);
    if (n > 0) {
      if (FD_ISSET(fd, &readable) || FD_ISSET(fd, &writable)) revents = events;
      woken = wake >= 0 && FD_ISSET(wake, &readable);
    }
  }
  int saved = errno;
  sigprocmask(SIG_SETMASK, &held, nullptr);
  if (woken || (n < 0 && saved == EINTR)) drain_wake_pipe();
  if (n < 0) {
    errno = saved;
    return -1;
  }
  if (revents) return 1;
  if (woken) {
    errno = EINTR;
    return -1;
  }
  return 0;
#endif
}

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

void take_pending_signals();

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
  take_pending_signals();  // the SIGCONT that continued it among them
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
  terminal_restore();
  exit_process(sig == SIGINT ? 1 : 128 + sig);
}

// A wait signal taken while blocked, noted as its handler would.
void note_taken(int sig) {
  if (sig == SIGTSTP) stop_asked = 1;
  else if (sig == SIGWINCH) resized = 1;
  else if (sig == SIGCONT) note_continue(sig);
  else pending_signal = sig;
}

// Takes the terminal's signals that are pending.  A wait that finds a
// descriptor ready returns without letting them through, so they are taken
// here, as their handlers would.
void take_pending_signals() {
#ifdef VELNORDM_HAVE_SIGTIMEDWAIT
  timespec zero = {0, 0};
  for (;;) {
    int sig = sigtimedwait(&signals.waiting, nullptr, &zero);
    if (sig <= 0) return;
    note_taken(sig);
  }
#else
  // Each signal pending and blocked is taken by sigwait at once.
  sigset_t pending;
  if (sigpending(&pending) != 0) return;
  for (int sig : kWaitSignals) {
    if (!sigismember(&pending, sig)) continue;
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    int taken;
    if (sigwait(&one, &taken) == 0) note_taken(taken);
  }
#endif
}

// What a signal taken asks for: the end of the program, a stop.
void act_on_signals_taken() {
  if (pending_signal) end_on_signal();
  if (stop_asked) stop_now();
  reapply_if_continued();
}

// What a signal taken in a wait asks for.
void act_on_signals() {
  take_pending_signals();
  act_on_signals_taken();
}

// While keys typed ahead are read, signals are looked for this often.
constexpr long long kSignalLookMs = 5;
long long signals_looked_at = 0;

long long now_ms();

// True when a key read has news for its caller: a continue, a new size.
bool keyboard_news() { return term.input_is_tty && (continued_unseen || resized); }

// Signals that came while the input was ready all along are looked for
// now and then, not at every key typed ahead; always after a wait that
// found nothing (waited true).
void look_at_signals(bool waited) {
  long long now = now_ms();
  if (waited || now - signals_looked_at >= kSignalLookMs) {
    signals_looked_at = now;
    take_pending_signals();
  }
  act_on_signals_taken();
}

// Waits until fd is readable; false after timeout_ms (negative: no limit),
// or with news set when the keyboard has news.  A signal that arrives
// meanwhile ends the program.  With empty the input is known to hold
// nothing now: what was gathered goes before the wait.
bool wait_readable(int fd, int timeout_ms, bool news = false, bool empty = false) {
  // Output waits for the program to wait: keys typed ahead are read
  // first, and what was gathered goes once none is left.
  bool handed_over = !output_gathered();
  if (!handed_over && empty) {
    terminal_hand_over();
    handed_over = true;
  }
  for (;;) {
    short revents;
    int n = wait_fd(fd, POLLIN, handed_over ? timeout_ms : 0, revents);
    look_at_signals(n <= 0);
    if (news && keyboard_news()) return false;
    if (n > 0) return true;
    if (n == 0 && !handed_over) {
      terminal_hand_over();
      handed_over = true;
      continue;
    }
    if (n == 0) return false;
    if (errno != EINTR) return true;  // let the read report the error
  }
}

void set_settings(const termios& t) {
  terminal_hand_over();  // what was written goes under the settings it was written under
  while (tcsetattr(STDIN_FILENO, TCSANOW, &t) != 0 && errno == EINTR) {
  }
}

// Output on its way: gathered, handed over before the next wait.
void write_all(const char* p, size_t n) { output_gather(p, n); }

// Writes what was gathered and p as far as standard output takes them now,
// without waiting (term.ending is set).
void write_now(const char* p, size_t n) {
  output_gather(p, n);
  terminal_hand_over();
}

// A terminal control of a few bytes.
void write_control(const char* control) { write_all(control, std::strlen(control)); }

// Bracketed paste is on while the program reads keys on a terminal that
// shows its output, off whenever the terminal is given back.
void set_paste_mode(bool on) {
  if (!term.have_original || !term.output_is_tty || on == term.paste_mode || term.dumb) return;
  term.paste_mode = on;
  write_control(on ? kPasteModeOn : kPasteModeOff);
}

// Key by key: no echo, no signal keys, no flow control, no CR translation.
void enter_key_mode() {
  reapply_if_continued();
  if (!term.have_original || term.mode == Terminal::Keys) return;
  term.mode = Terminal::Keys;
  // The settings the keys waiting now were typed under.
  termios before;
  if (tcgetattr(STDIN_FILENO, &before) != 0) before = term.original;
  termios t = term.original;
  t.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
  t.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
  // A read takes what is there and never waits: the program waits in
  // wait_readable, where signals and the output are seen to.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  set_settings(t);
  // What the terminal holds now went through its mapping; what comes from
  // here on comes as typed.
  int waiting = 0;
  term.mapped_ahead = ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting > 0
                          ? static_cast<size_t>(waiting) : 0;
  term.mapping.cr_to_nl = (before.c_iflag & ICRNL) != 0;
  term.mapping.nl_to_cr = (before.c_iflag & INLCR) != 0;
  term.mapping.cr_dropped = (before.c_iflag & IGNCR) != 0;
  set_paste_mode(true);
}

void leave_mode() {
  reapply_if_continued();
  if (!term.have_original || term.mode == Terminal::Original) return;
  term.mode = Terminal::Original;
  set_paste_mode(false);
  set_settings(term.original);
}

// True when the terminal on fd has hung up.
#ifdef VELNORDM_HAVE_PPOLL
bool hung_up(int fd) {
  pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) != 0;
}
#else
// Where poll may not look at terminals: in key mode a terminal's read ends
// without a byte only when the terminal has hung up (or can no longer be
// read at all).
bool hung_up(int fd) { return fd == STDIN_FILENO && term.input_is_tty && term.mode == Terminal::Keys; }
#endif

// Reads the next bytes typed into the bytes ahead, as many as the
// terminal has but no more than input_read_limit(), waiting at most
// timeout_ms (negative: no limit); gives how many, -1 on timeout (or,
// with news, when the keyboard has news), -2 at end of input.
int raw_bytes(int timeout_ms, bool news = false) {
  if (!term.input_is_tty) {
    int b = stream_byte(term.stream);
    if (b < 0) return -2;
    term.input.ahead += static_cast<char>(b);
    return 1;
  }
  char bytes[kLongestKeyRead];
  size_t limit = input_read_limit();
  if (limit > sizeof bytes) limit = sizeof bytes;
  ssize_t n = 0;
  // In key mode a read gives at once what the terminal holds, nothing when
  // it holds nothing: keys typed ahead are read without a wait before.
  reapply_if_continued();
  if (term.mode == Terminal::Keys) {
    look_at_signals(false);
    if (news && keyboard_news()) return -1;
    n = read(STDIN_FILENO, bytes, limit);
  }
  if (n <= 0) {
    if (!wait_readable(STDIN_FILENO, timeout_ms, news, term.mode == Terminal::Keys)) return -1;
    do n = read(STDIN_FILENO, bytes, limit);
    while (n < 0 && errno == EINTR);
  }
  if (n > 0) {
    size_t mapped = term.mapped_ahead < static_cast<size_t>(n) ? term.mapped_ahead : static_cast<size_t>(n);
    undo_input_mapping(bytes, mapped, term.mapping);
    term.mapped_ahead -= mapped;
    term.input.ahead.append(bytes, static_cast<size_t>(n));
    return static_cast<int>(n);
  }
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

long long now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// Waits until standard output can take bytes; a signal meanwhile ends the
// program.  False when it never will (closed, or an error).
bool wait_writable() {
  for (;;) {
    short revents;
    int n = wait_fd(term.out_fd, POLLOUT, -1, revents);
    act_on_signals();
    if (n > 0) return (revents & (POLLERR | POLLNVAL)) == 0;
    if (errno != EINTR) return false;
  }
}

}  // namespace

void convert_stream();

namespace {

// On the way out, a descriptor that blocks is waited for this long in all.
constexpr long long kWayOutMs = 200;
long long way_out_deadline = 0;

void note_alarm(int) {}

// A write to a descriptor that blocks, which a terminal that takes nothing
// would hold for ever: the signals that end the program are let through
// while it waits, so that one breaks it, and on the way out a timer breaks
// it.  -1 with EINTR when broken, EAGAIN when the way out's time is up.
ssize_t write_breakable(const char* p, size_t n) {
  sigset_t open;
  sigprocmask(SIG_SETMASK, nullptr, &open);
  for (int sig : kEndingSignals) sigdelset(&open, sig);
  if (term.ending) {
    long long now = now_ms();
    if (way_out_deadline == 0) way_out_deadline = now + kWayOutMs;
    long long left = way_out_deadline - now;
    if (left <= 0) {
      errno = EAGAIN;
      return -1;
    }
    catch_signal(SIGALRM, note_alarm, 0);
    sigdelset(&open, SIGALRM);
    itimerval timer = {{0, 0}, {static_cast<time_t>(left / 1000), static_cast<suseconds_t>(left % 1000 * 1000)}};
    setitimer(ITIMER_REAL, &timer, nullptr);
  }
  sigset_t held;
  sigprocmask(SIG_SETMASK, &open, &held);
  ssize_t w = write(term.out_fd, p, n);
  int saved = errno;
  sigprocmask(SIG_SETMASK, &held, nullptr);
  if (term.ending) {
    itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
  }
  errno = saved;
  return w;
}

}  // namespace

void terminal_write_raw(const char* p, size_t n) {
  while (n > 0) {
    // A descriptor that blocks is written only what it takes at once.
    if (term.out_blocks && !term.ending && !wait_writable()) return;
    size_t piece = term.out_blocks && n > kStreamPiece ? kStreamPiece : n;
    ssize_t w = term.out_blocks ? write_breakable(p, piece) : write(term.out_fd, p, piece);
    // A signal taken in the write is acted on; on the way out, a write
    // broken ends what is written.
    if (term.out_blocks && w < 0 && errno == EINTR && term.ending) return;
    if (term.out_blocks && pending_signal && !term.ending) act_on_signals();
    if (w < 0) {
      if (errno == EINTR) continue;
      // Full: wait until it takes more, a signal ending the wait; on the
      // way out nothing waits.
      if (errno == EAGAIN && !term.ending && wait_writable()) continue;
      return;  // errors on standard output change nothing
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void terminal_hand_over() {
  // Whole blocks first: in another encoding they are converted before they
  // go.
  output_pass_on_blocks();
  if (!term.stream_out.sjis.empty()) convert_stream();
  output_hand_over();
}

// True when output is gathered and not yet handed over.
bool output_gathered() {
  return !term.stream_out.sjis.empty() || output_waiting();
}

namespace {

// Asks the terminal where the cursor is; its answer is taken whenever it
// comes (decode_step), and never waited for.
void ask_cursor() {
  write_control(kAskCursor);
  note_question(term.input.replies, now_ms());
}

// Where among the n Shift-JIS bytes about to be shown the terminal is
// asked the width of a character (terminal_output.h), or -1: only a
// terminal in key mode that shows the output is asked, and no dumb one.
long width_question_at(const char* bytes, size_t n) {
  bool can_ask = term.have_original && term.output_is_tty && term.mode == Terminal::Keys && !term.dumb;
  return width_question_at(term.width_question, can_ask, bytes, n);
}

// The terminal has told the width of the characters of ambiguous width
// (term.input.replies.width).
void take_measured_width() {
  if (!take_width(term.recoder, term.line, term.input.replies.width, row_shown())) return;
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

// Standard output for writing: a terminal or a pipe opened again without
// blocking, so that its descriptor alone never blocks (standard output
// itself is shared with the shell and must stay as it is).  A file never
// makes a write wait; anything else that cannot be opened again is written
// in pieces after a wait (term.out_blocks).
int open_output() {
  term.out_blocks = false;
  struct stat st;
  if (fstat(STDOUT_FILENO, &st) != 0 || S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return STDOUT_FILENO;
  const char* name = term.output_is_tty ? ttyname(STDOUT_FILENO) : S_ISFIFO(st.st_mode) ? "/proc/self/fd/1" : nullptr;
  int fd = name ? open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
  if (fd >= 0 && fd <= STDERR_FILENO) {
    close(fd);
    fd = -1;
  }
  term.out_blocks = fd < 0;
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
  const char* name = getenv("TERM");
  term.dumb = name && std::strcmp(name, "dumb") == 0;
  term.input_is_tty = isatty(STDIN_FILENO);
  term.output_is_tty = isatty(STDOUT_FILENO);
  term.out_fd = open_output();
  term.have_original = term.input_is_tty && tcgetattr(STDIN_FILENO, &term.original) == 0;
  term.input.tty = term.input_is_tty;
  term.input.erase = term.original.c_cc[VERASE];
  term.codeset = codeset_from_environment();
  if (!open_recoder(term.recoder, term.codeset)) {
    std::string asked = term.codeset;
    term.codeset = "UTF-8";
    if (!open_recoder(term.recoder, term.codeset)) {
      // Without a conversion the bytes typed would reach the Shift-JIS word
      // files in the terminal's encoding: nothing starts.
      std::string message = "velnordm: this system has no conversion between " + asked +
                            " and Shift-JIS (CP932)\n";
      ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
      (void)ignored;
      exit_process(1);
    }
  }
  // The terminal rests in key mode from the start: keys typed before the
  // first prompt wait unseen.
  enter_key_mode();
}

}  // namespace

void terminal_start() {
  take_terminal();
  open_wake_pipe();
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
  output_drop();
  term.stream_out.sjis.clear();
  if (term.out_fd != STDOUT_FILENO) close(term.out_fd);
  term.out_fd = STDOUT_FILENO;
  term.ending = false;
  term.at_row_start = true;
  term.stream_lead.clear();
  term.mapped_ahead = 0;
  close_recoder(term.recoder);
  term.codeset.clear();
  term.line = DisplayLine{};
  term.input = TerminalInput{};
  term.stream.pos = term.stream.len = 0;
  term.stream.ended = false;
  term.mode = Terminal::Original;
  term.paste_mode = false;
  row_forget();
  replay_forget();
  term.width_question = WidthQuestion{};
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

namespace {

// The key of one byte, made where it is given back.
KeyEvent byte_key(char b) {
  KeyEvent e;
  e.kind = KeyEvent::Key;
  e.bytes.assign(1, b);
  return e;
}

}  // namespace

KeyEvent terminal_read_event() {
  for (;;) {
    bool idle = term.input.stage == TerminalInput::Idle;
    if (idle && keyboard_news()) {
      KeyEvent e;
      e.kind = continued_unseen ? KeyEvent::Continued : KeyEvent::Resized;
      continued_unseen = 0;
      resized = 0;
      return e;
    }
    if (idle && !term.input_is_tty && term.input.ahead.empty()) {
      // A stream's byte by itself, the most common key, without decoding.
      int b = stream_byte(term.stream);
      if (b < 0) return KeyEvent{};
      if (one_byte_character(term.recoder, static_cast<unsigned char>(b))) return byte_key(static_cast<char>(b));
      term.input.ahead += static_cast<char>(b);
    }
    if (idle) enter_key_mode();
    // Time tells keys from a terminal's sequences and answers; a stream's
    // bytes are keys whenever they come.
    InputStep step = decode_step(term.input, term.recoder, term.codeset, term.input_is_tty ? now_ms() : 0);
    if (step.kind == InputStep::More) {
      int b = raw_bytes(step.wait_ms, idle);
      if (b > 0) continue;
      if (idle && b == -2) return KeyEvent{};
      if (idle) continue;
      step = decode_stall(term.input, term.recoder, term.codeset);
    }
    if (step.kind == InputStep::Event) return std::move(step.event);
    if (step.kind == InputStep::Reply && step.measured) take_measured_width();
  }
}

bool terminal_stream_key(char& key) {
  InputStream& s = term.stream;
  if (term.input_is_tty || term.input.stage != TerminalInput::Idle || !term.input.ahead.empty() ||
      s.pos == s.len || !one_byte_character(term.recoder, static_cast<unsigned char>(s.block[s.pos])))
    return false;
  key = s.block[s.pos++];
  return true;
}

size_t terminal_read_block(char* buffer, size_t size) {
  wait_readable(STDIN_FILENO, -1);
  ssize_t n;
  do n = read(STDIN_FILENO, buffer, size);
  while (n < 0 && errno == EINTR);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

ConsoleLine terminal_read_line(std::string& line) {
  std::string typed;
  // One line of the stream, through its newline.  Of a line longer than
  // any line prompt takes, the first part is kept and the rest dropped.
  typed.swap(term.input.ahead);
  bool cut = stream_line(term.stream, typed);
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
      stored = recode_each(term.recoder, term.codeset, typed, true, std::string(1, '\0')) == line;
  }
  if (!stored) {
    line.clear();
    return ConsoleLine::Unstorable;
  }
  return cut ? ConsoleLine::Cut : ConsoleLine::Line;
}

// Writes bytes for the terminal and keeps them for showing them again.
void write_shown(const char* bytes, size_t n) {
  replay_keep(bytes, n);
  write_all(bytes, n);
}

// To a file or a pipe in another encoding: converts the Shift-JIS gathered
// up to its last whole character and gathers the result.
void convert_stream() {
  stream_convert(term.recoder, term.stream_out);
  write_all(term.stream_out.out.data(), term.stream_out.out.size());
}

// To a file or a pipe: the text in the locale's encoding, every other byte
// (control bytes included) as it is, converted a large block at a time.
void write_stream(const char* bytes, size_t n) {
  if (term.recoder.pass_through) {
    write_all(bytes, n);
    return;
  }
  term.stream_out.sjis.append(bytes, n);
  if (term.stream_out.sjis.size() >= kGatheredPiece) convert_stream();
}

void terminal_write(const char* bytes, size_t n) {
  if (!term.output_is_tty) {
    if (term.input_is_tty) row_note(bytes, n);  // for the line editor's prompt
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
  row_note(bytes, n);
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
  KeyEcho echo = key_echo(bytes, n, term.output_is_tty, term.recoder.utf8);
  term.line.show_controls = echo.picture;
  terminal_write(echo.bytes.data(), echo.bytes.size());
  term.line.show_controls = false;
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
  return recode_each(term.recoder, term.codeset, system, false, "?");
}

std::string terminal_system_text(const char* shift_jis) {
  std::string in(shift_jis), out;
  if (term.recoder.pass_through) return in;
  if (!recode_from_sjis(term.recoder, in, out)) return in;
  return out;
}

void terminal_note_read() {
  replay_mark_read();
  // A stop during the read was answered by the reader (the line editor
  // draws its own line again).
  stopped_unseen = 0;
}

// The row the cursor is on drawn again from its start, by the widths the
// terminal has told since it was drawn.
void show_row_again() {
  if (!row_whole()) return;
  write_control("\r\x1B[K");
  int ambiguous_width = term.line.ambiguous_width;
  term.line = DisplayLine{};
  term.line.ambiguous_width = ambiguous_width;
  replay_drop_row();  // it is drawn anew
  std::string text = row_shown();
  row_forget();
  terminal_write(text.data(), text.size());
}

void terminal_show_again() {
  if (!term.output_is_tty) return;
  if (!stopped_unseen) {
    show_row_again();
    return;
  }
  stopped_unseen = 0;
  std::string again;
  if (!replay_again(again)) return;
  write_control("\r\x1B[K");
  write_all(again.data(), again.size());
}

namespace {

// The answers the terminal still owes about the cursor are taken before
// it is given back, for a short while at most, so that none reaches the
// shell as typed text; a key typed meanwhile ends the wait.  Not on the
// way out on a signal, which waits for nothing.
void take_answers_due() {
  if (!term.input_is_tty || term.mode != Terminal::Keys || term.ending) return;
  long long began = now_ms();
  for (;;) {
    int wait = answers_wait_ms(term.input.replies, began, now_ms());
    if (wait <= 0) return;
    InputStep step = decode_step(term.input, term.recoder, term.codeset, now_ms());
    if (step.kind == InputStep::Event) return;
    if (step.kind == InputStep::Reply) continue;
    if (raw_bytes(wait) <= 0) return;
  }
}

}  // namespace

void terminal_restore() {
  reapply_if_continued();
  take_answers_due();
  if (term.have_original && term.mode == Terminal::Original) {
    // Given back before, and someone else may have had the terminal since:
    // its settings are put right whatever they are now.
    term.mode = Terminal::Unknown;
    term.paste_mode = true;
  }
  leave_mode();
  terminal_hand_over();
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
  std::string out = cursor_move_bytes(rows, from, to);
  if (!out.empty()) term.at_row_start = false;
  write_all(out.data(), out.size());
}
