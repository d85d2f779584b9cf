// The platform on a POSIX terminal, or on pipes and files: its settings
// and signals, stop and continue, the waits, raw reads and writes, the
// size.
#include "terminal/platform.h"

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

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "terminal/clock.h"
#include "terminal/locale_codeset.h"
#include "terminal/program_exit.h"
#include "text/recoder.h"
#include "terminal/platform_posix.h"
#include "terminal/typed_ahead.h"

namespace {

// Bracketed paste on and off: the terminal marks pasted text.
constexpr char kPasteModeOn[] = "\x1B[?2004h";
constexpr char kPasteModeOff[] = "\x1B[?2004l";

// Where output goes on a descriptor that blocks (a pipe that could not be
// opened again without blocking), it is written in pieces no larger than
// this, each after waiting until it can be taken, so that a signal can end
// the wait: a pipe that is ready takes this much (PIPE_BUF) at once.
constexpr size_t kStreamPiece = 4096;

// Output on its way to standard output is handed over once it holds this
// much.
constexpr size_t kGatheredPiece = 131072;

struct Terminal {
  bool have_original = false;
  termios original{};
  Recoder recoder;
  enum Mode { Original, Keys, Unknown } mode = Original;
  bool paste_mode = false;  // bracketed paste is on
  // TERM names a dumb terminal: no controls but the plainest.
  bool dumb = false;
  // Where output goes: on a terminal or a pipe a descriptor of its own
  // that never blocks (a reader that takes nothing would hold a write, and
  // with it the signals that end the program), else standard output.
  int out_fd = STDOUT_FILENO;
  // out_fd may block a write: a pipe that could not be opened again.
  bool out_blocks = false;
  // Output on its way to standard output, in its encoding: handed over
  // before the next wait, or once kGatheredPiece is reached.
  std::string gathered;
  // The program ends on a signal: nothing written waits any more.
  bool ending = false;
  // The cursor stands at the start of a row (what was written last ended
  // with a newline).
  bool at_row_start = true;
  // Bytes the terminal held when it was taken, which its own settings
  // mapped on their way in (an Enter typed ahead as LF), still to be read;
  // and how they were mapped.
  size_t mapped_ahead = 0;
  InputMapping mapping;
};

Terminal term;

}  // namespace

// The encoding, the kinds of standard input and output, the erase byte.
PlatformText platform_taken;

namespace {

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

void hand_over();

// The program ends on a signal: the cursor goes to the start of a fresh
// row (behind a line being typed, say), and what is written on the way
// out never waits for a terminal that takes nothing.
[[noreturn]] void end_on_signal() {
  int sig = pending_signal;
  term.ending = true;
  if (platform_taken.output_is_console && !term.at_row_start) {
    platform_write("\r\n\x1B[J", 5);
    term.at_row_start = true;
  }
  platform_give_back();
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

// True when a key read has news for its caller: a continue, a new size.
bool keyboard_news() { return platform_taken.input_is_console && (continued_unseen || resized); }

// Signals that came while the input was ready all along are looked for
// now and then, not at every key typed ahead; always after a wait that
// found nothing (waited true).
void look_at_signals(bool waited) {
  long long now = clock_ms();
  if (waited || now - signals_looked_at >= kSignalLookMs) {
    signals_looked_at = now;
    take_pending_signals();
  }
  act_on_signals_taken();
}

// The news of the terminal not told yet, told now (Continued before
// Resized; both told at once); Timeout for none.
PlatformRead take_news() {
  if (!keyboard_news()) return PlatformRead::Timeout;
  PlatformRead news = continued_unseen ? PlatformRead::Continued : PlatformRead::Resized;
  continued_unseen = 0;
  resized = 0;
  return news;
}

// Waits until fd is readable; false after timeout_ms (negative: no limit),
// or with news set when the keyboard has news.  A signal that arrives
// meanwhile ends the program.  With empty the input is known to hold
// nothing now: what was gathered goes before the wait.
bool wait_readable(int fd, int timeout_ms, bool news = false, bool empty = false) {
  // Output waits for the program to wait: keys typed ahead are read
  // first, and what was gathered goes once none is left.
  bool handed_over = term.gathered.empty();
  if (!handed_over && empty) {
    hand_over();
    handed_over = true;
  }
  for (;;) {
    short revents;
    int n = wait_fd(fd, POLLIN, handed_over ? timeout_ms : 0, revents);
    look_at_signals(n <= 0);
    if (news && keyboard_news()) return false;
    if (n > 0) return true;
    if (n == 0 && !handed_over) {
      hand_over();
      handed_over = true;
      continue;
    }
    if (n == 0) return false;
    if (errno != EINTR) return true;  // let the read report the error
  }
}

void set_settings(const termios& t) {
  hand_over();  // what was written goes under the settings it was written under
  while (tcsetattr(STDIN_FILENO, TCSANOW, &t) != 0 && errno == EINTR) {
  }
}

// A terminal control of a few bytes.
void write_control(const char* control) { term.gathered.append(control); }

// Bracketed paste is on while the program reads keys on a terminal that
// shows its output, off whenever the terminal is given back.
void set_paste_mode(bool on) {
  if (!term.have_original || !platform_taken.output_is_console || on == term.paste_mode || term.dumb) return;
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
bool hung_up(int fd) { return fd == STDIN_FILENO && platform_taken.input_is_console && term.mode == Terminal::Keys; }
#endif

// Reads what standard input (no terminal) has, at most size bytes,
// waiting until it has something, at most timeout_ms (negative: no limit).
PlatformRead read_stream(char* bytes, size_t size, size_t& got, int timeout_ms) {
  if (!wait_readable(STDIN_FILENO, timeout_ms) && timeout_ms >= 0) return PlatformRead::Timeout;
  ssize_t n;
  do n = read(STDIN_FILENO, bytes, size);
  while (n < 0 && errno == EINTR);
  got = n > 0 ? static_cast<size_t>(n) : 0;
  return n > 0 ? PlatformRead::Bytes : PlatformRead::End;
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
    long long now = clock_ms();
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

// Writes bytes ready for standard output, all of them: waits while the
// terminal or the pipe takes nothing, a signal ending the wait; on the way
// out after a signal it never waits.
void write_raw(const char* p, size_t n) {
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

// Hands over what was gathered.  It is taken out first: the write may
// end the program in the middle (a signal while it waits), and the way
// out hands over again.
void hand_over() {
  if (term.gathered.empty()) return;
  std::string out;
  out.swap(term.gathered);
  write_raw(out.data(), out.size());
  out.clear();
  if (term.gathered.empty()) term.gathered.swap(out);  // keeps its room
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
  const char* name = platform_taken.output_is_console ? ttyname(STDOUT_FILENO)
                     : S_ISFIFO(st.st_mode)      ? "/proc/self/fd/1"
                                                 : nullptr;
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
  platform_taken.input_is_console = isatty(STDIN_FILENO);
  platform_taken.output_is_console = isatty(STDOUT_FILENO);
  term.out_fd = open_output();
  term.have_original = platform_taken.input_is_console && tcgetattr(STDIN_FILENO, &term.original) == 0;
  platform_taken.erase = term.original.c_cc[VERASE];
  platform_taken.codeset = codeset_from_environment();
  if (!open_recoder(term.recoder, platform_taken.codeset)) {
    std::string asked = platform_taken.codeset;
    platform_taken.codeset = "UTF-8";
    if (!open_recoder(term.recoder, platform_taken.codeset)) {
      // Without a conversion the bytes typed would reach the Shift-JIS word
      // files in the terminal's encoding: nothing starts.
      std::string message = "velnordm: this system has no conversion between " + asked +
                            " and Shift-JIS (CP932)\n";
      ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
      (void)ignored;
      exit_process(1);
    }
  }
  platform_taken.input = &term.recoder;
  platform_taken.output = &term.recoder;
  // The terminal rests in key mode from the start: keys typed before the
  // first prompt wait unseen.
  enter_key_mode();
}

// Standard input and output taken once more, for running the program
// again in one process: everything known of them forgotten.
void take_terminal_again() {
  leave_mode();
  term.gathered.clear();
  if (term.out_fd != STDOUT_FILENO) close(term.out_fd);
  term.out_fd = STDOUT_FILENO;
  term.ending = false;
  term.at_row_start = true;
  term.mapped_ahead = 0;
  close_recoder(term.recoder);
  platform_taken = PlatformText{};
  term.mode = Terminal::Original;
  term.paste_mode = false;
  pending_signal = 0;
  continued = 0;
  continued_unseen = 0;
  stop_asked = 0;
  resized = 0;
  take_terminal();
}

bool started = false;

}  // namespace

void platform_start() {
  if (started) {
    take_terminal_again();
    return;
  }
  started = true;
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

const sigset_t& terminal_signals() { return signals.owned; }

const sigset_t& terminal_start_mask() { return signals.start_mask; }

void platform_key_mode() { enter_key_mode(); }

void platform_give_back() {
  reapply_if_continued();
  if (term.have_original && term.mode == Terminal::Original) {
    // Given back before, and someone else may have had the terminal since:
    // its settings are put right whatever they are now.
    term.mode = Terminal::Unknown;
    term.paste_mode = true;
  }
  leave_mode();
  hand_over();
}

PlatformRead platform_read(char* bytes, size_t size, size_t& got, int timeout_ms, bool news) {
  got = 0;
  if (size == 0) return news ? take_news() : PlatformRead::Timeout;
  if (!platform_taken.input_is_console) return read_stream(bytes, size, got, timeout_ms);
  ssize_t n = 0;
  // In key mode a read gives at once what the terminal holds, nothing when
  // it holds nothing: keys typed ahead are read without a wait before.
  reapply_if_continued();
  if (term.mode == Terminal::Keys) {
    look_at_signals(false);
    if (news && keyboard_news()) return take_news();
    n = read(STDIN_FILENO, bytes, size);
  }
  if (n <= 0) {
    if (!wait_readable(STDIN_FILENO, timeout_ms, news, term.mode == Terminal::Keys))
      return news && keyboard_news() ? take_news() : PlatformRead::Timeout;
    do n = read(STDIN_FILENO, bytes, size);
    while (n < 0 && errno == EINTR);
  }
  if (n > 0) {
    size_t mapped = term.mapped_ahead < static_cast<size_t>(n) ? term.mapped_ahead : static_cast<size_t>(n);
    undo_input_mapping(bytes, mapped, term.mapping);
    term.mapped_ahead -= mapped;
    got = static_cast<size_t>(n);
    return PlatformRead::Bytes;
  }
  // A terminal that hangs up sends SIGHUP as well, but its reads may end
  // before the signal comes, and a terminal that is not the controlling
  // one sends none: either way the hang-up ends the program as SIGHUP does.
  platform_check_signals();
  if (hung_up(STDIN_FILENO)) {
    pending_signal = SIGHUP;
    end_on_signal();
  }
  return PlatformRead::End;
}

PlatformRead platform_read_records(std::vector<ConsoleRecord>&) { return PlatformRead::End; }

void platform_write(const char* bytes, size_t n) {
  if (n >= kGatheredPiece) {
    // Large enough as it is: what was gathered goes first.
    hand_over();
    write_raw(bytes, n);
    return;
  }
  term.gathered.append(bytes, n);
  if (term.gathered.size() >= kGatheredPiece) hand_over();
}

void platform_hand_over() { hand_over(); }

void platform_note_row_start(bool at_start) { term.at_row_start = at_start; }

bool platform_answers() {
  return term.have_original && platform_taken.output_is_console && term.mode == Terminal::Keys && !term.dumb &&
         !term.ending;
}

bool platform_ending_signal() {
  take_pending_signals();
  return pending_signal != 0;
}

void platform_check_signals() {
  take_pending_signals();
  if (pending_signal) end_on_signal();
}

int platform_columns() {
  winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

bool platform_text_from_system(const std::string& system, std::string& sjis) {
  return recode_to_sjis(term.recoder, system, sjis);
}

std::string platform_system_text(const char* shift_jis) {
  std::string in(shift_jis), out;
  if (term.recoder.pass_through) return in;
  if (!recode_from_sjis(term.recoder, in, out)) return in;
  return out;
}

// A terminal has no screen buffer of the Windows console's kind.
ConsoleCell platform_measure(const std::string&) { return {-1, -1}; }

bool platform_cursor(ConsoleCell&, ConsoleCell&) { return false; }

void platform_set_cursor(ConsoleCell) {}

void platform_blank(ConsoleCell, unsigned long) {}
