/*
 * Forks a program onto a pty or pipes, types into it and gathers what it writes until it ends. A
 * Session from start_run carries the state: pump reads from master, take_output sorts the bytes
 * into output, controls and held, and read_until walks seen forward through output. wait_exit
 * keeps pumping while it polls for the child's end, and close_session, also run by the destructor
 * and by move assignment, reaps the child and closes the descriptors. The tmux functions stand
 * apart: they hold no Session and drive a separate server through shell commands.
 */
#include "tests/pty_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <gtest/gtest.h>

long long now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

namespace {

// Reads what is there within wait_ms; false once the other end is closed.
// Terminal controls that change nothing on the screen: kept apart from
// the output, so that a transcript holds what the screen shows.
const char* const kControls[] = {"\x1B[?2004h", "\x1B[?2004l", "\x1B[6n"};

// Adds bytes to the output, the controls taken out.  A possible start of
// a control at the end waits for what follows (or for the end).
void take_output(Session& run, const char* bytes, size_t n, bool at_end) {
  // Bytes wait in held between calls, so a control split over two reads is still recognised: after
  // "ab\x1B[?20" output gains "ab" and held keeps "\x1B[?20", which a following "04h" completes.
  std::string& h = run.held;
  h.append(bytes, n);
  size_t i = 0;
  while (i < h.size()) {
    bool partial = false;
    const char* found = nullptr;
    if (h[i] == '\x1B') {
      for (const char* c : kControls) {
        size_t length = std::strlen(c), left = h.size() - i;
        // Compares only as many bytes as are there, so a cut-off control matches as a prefix. At
        // the end of output such a prefix is no longer waited for and goes to output as ordinary
        // bytes.
        if (h.compare(i, std::min(length, left), c, std::min(length, left)) != 0) continue;
        if (left >= length) found = c;
        else partial = !at_end;
        break;
      }
    }
    if (partial) break;
    if (found) {
      run.controls += found;
      i += std::strlen(found);
      continue;
    }
    run.output += h[i++];
  }
  h.erase(0, i);
}

// A quiet wait also gives true, so true does not mean that bytes came. With master at -1 poll
// ignores the descriptor and this only sleeps for wait_ms.
bool pump(Session& run, int wait_ms) {
  pollfd p = {run.master, POLLIN, 0};
  int n = poll(&p, 1, wait_ms);
  if (n <= 0) return true;
  char buf[4096];
  ssize_t got = read(run.master, buf, sizeof buf);
  if (got > 0) {
    take_output(run, buf, static_cast<size_t>(got), false);
    return true;
  }
  if (got < 0 && errno == EINTR) return true;
  // Nothing more can follow, so a control prefix still held is let go into output.
  take_output(run, "", 0, true);
  return false;
}

int decode_status(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  // Death by signal follows the shell's numbering: SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

// The pointers reach into v's own strings, so v must outlive the result and stay unchanged. The
// closing null pointer is what execve needs to find the end of the list.
std::vector<char*> c_strings(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (std::string& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Closes fd and forgets it.
void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

void close_session(Session& run) {
  if (run.pid > 0 && run.status < 0) {
    int raw = 0;
    // A first look without waiting keeps the real status of a program that has already ended; 0
    // means it still runs, and only then is it killed.
    pid_t r = waitpid(run.pid, &raw, WNOHANG);
    if (r == 0) {
      kill(run.pid, SIGKILL);
      r = waitpid(run.pid, &raw, 0);
    }
    if (r == run.pid) run.status = decode_status(raw);
  }
  run.pid = -1;
  // On a pty without an input pipe both fields name one descriptor. Forgetting one of them keeps
  // it from being closed twice, when its number might already belong to something else.
  if (run.input == run.master) run.input = -1;
  close_fd(run.input);
  close_fd(run.master);
  close_fd(run.slave);
}

// The fields already hold their defaults here, so the assignment's close_session finds nothing to
// end.
Session::Session(Session&& other) noexcept { *this = std::move(other); }

Session& Session::operator=(Session&& other) noexcept {
  if (this == &other) return *this;
  // The run held so far must end before its pid and descriptors are overwritten, or nothing could
  // reap or close them later.
  close_session(*this);
  pid = other.pid;
  master = other.master;
  slave = other.slave;
  input = other.input;
  output = std::move(other.output);
  controls = std::move(other.controls);
  held = std::move(other.held);
  seen = other.seen;
  initial = other.initial;
  status = other.status;
  // With these at -1 the destructor of the moved-from session neither kills the program nor closes
  // descriptors that now belong here.
  other.pid = -1;
  other.master = other.slave = other.input = -1;
  return *this;
}

Session::~Session() { close_session(*this); }

std::vector<std::string> base_environment() {
  std::vector<std::string> env;
  const char* path = getenv("PATH");
  env.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
  const char* home = getenv("HOME");
  env.push_back(std::string("HOME=") + (home ? home : "/tmp"));
  env.push_back("TERM=xterm");
  env.push_back("LC_ALL=ja_JP.SJIS");
  return env;
}

Session start_run(const RunOptions& options) {
  Session run;
  std::vector<std::string> argv = options.argv;
  if (argv.empty()) argv.push_back(VELNORDM_BINARY);
  std::vector<std::string> env = base_environment();
  for (const std::string& e : options.env) {
    // The comparison includes the "=", so "TERM=dumb" replaces "TERM=xterm" but would leave a
    // "TERMINFO=" entry alone. A name not found in the base is appended.
    std::string name = e.substr(0, e.find('='));
    bool replaced = false;
    for (std::string& b : env)
      if (b.compare(0, name.size() + 1, name + "=") == 0) {
        b = e;
        replaced = true;
      }
    if (!replaced) env.push_back(e);
  }

  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1};
  if (options.use_pty) {
    // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process itself.
    // The slave can be opened only after grantpt and unlockpt.
    run.master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(run.master);
    unlockpt(run.master);
    run.slave = open(ptsname(run.master), O_RDWR | O_NOCTTY);
    termios t;
    tcgetattr(run.slave, &t);
    t.c_iflag = ICRNL | IXON | IUTF8;
    t.c_oflag = 0;  // no output processing: bytes arrive as written
    t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN | ECHOCTL | ECHOKE;
    t.c_cc[VERASE] = 0x7F;
    tcsetattr(run.slave, TCSANOW, &t);
    winsize ws = {24, 80, 0, 0};
    ioctl(run.slave, TIOCSWINSZ, &ws);
    // Read back after setting, so that initial holds what the terminal really took on and can be
    // compared with later settings.
    tcgetattr(run.slave, &run.initial);
    run.input = run.master;
    if (options.pipe_input) {
      if (pipe(in_pipe) != 0) ADD_FAILURE() << "pipe";
      run.input = in_pipe[1];
    }
  } else {
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) ADD_FAILURE() << "pipe";
    run.master = out_pipe[0];
    run.input = in_pipe[1];
  }

  std::vector<char*> cargv = c_strings(argv);
  std::vector<char*> cenv = c_strings(env);
  run.pid = fork();
  if (run.pid == 0) {
    if (options.use_pty) {
      // Only a session leader without a controlling terminal can acquire one, so this must come
      // before the open and TIOCSCTTY below.
      setsid();
      int s = open(ptsname(run.master), options.controlling ? O_RDWR : O_RDWR | O_NOCTTY);
      if (options.controlling) ioctl(s, TIOCSCTTY, 0);
      dup2(options.pipe_input ? in_pipe[0] : s, 0);
      dup2(s, 1);
      dup2(s, 2);
      // If s is itself 0, 1 or 2, closing it would take away a standard stream just set up.
      if (s > 2) close(s);
      close(run.master);
      close(run.slave);
      if (options.pipe_input) {
        close(in_pipe[0]);
        close(in_pipe[1]);
      }
    } else {
      dup2(in_pipe[0], 0);
      if (options.output == Output::Captured) {
        dup2(out_pipe[1], 1);
        dup2(out_pipe[1], 2);
      } else {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        if (options.output == Output::ReaderGone) dup2(out_pipe[1], 1);
        if (options.output == Output::File) dup2(open(options.output_file.c_str(), O_WRONLY), 1);
        if (options.output == Output::Closed) close(1);
      }
    }
    // The program gets no descriptor of the tests': with standard output
    // closed, the next file it opens is descriptor 1.
    for (int fd = 3; fd < 256; ++fd) close(fd);
    // The folder changes after output_file was opened, so a relative output_file is resolved from
    // the test's own folder. _exit leaves the stdio buffers copied from the parent unflushed.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    // An ignored signal stays ignored across execve, and run_piped ignores SIGPIPE in the test
    // process; without this line later programs would start with it ignored.
    signal(SIGPIPE, SIG_DFL);
    execve(cargv[0], cargv.data(), cenv.data());
    _exit(127);
  }
  if (!options.use_pty) {
    // The parent must drop the child's ends: while it held the write end of out_pipe, reading
    // would never reach the end of output.
    close(in_pipe[0]);
    close(out_pipe[1]);
    if (options.output != Output::Captured) {
      close(out_pipe[0]);  // nobody reads what the program writes
      run.master = -1;
    }
  } else if (options.pipe_input) {
    close(in_pipe[0]);
  }
  return run;
}

void send(Session& run, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(run.input, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "send: " << strerror(errno);
      return;
    }
    done += static_cast<size_t>(n);
  }
}

void close_input(Session& run) {
  // On a plain pty input is the master, which stays open for reading; the field is only forgotten,
  // and the program sees no end of input.
  if (run.input >= 0 && run.input != run.master) close(run.input);
  run.input = -1;
}

void hang_up(Session& run) {
  // Keeps close_session from closing the same number again. The slave stays open, so the settings
  // can still be read after the hang-up.
  if (run.input == run.master) run.input = -1;
  close(run.master);
  run.master = -1;
}

std::string read_until(Session& run, const std::string& marker, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    size_t at = run.output.find(marker, run.seen);
    if (at != std::string::npos) {
      std::string part = run.output.substr(run.seen, at + marker.size() - run.seen);
      // Moves past the marker, so the next call looks only at what follows: with output "abc> x> "
      // and marker "> ", the first call returns "abc> " and sets seen to 5, the second returns "x>
      // ".
      run.seen = at + marker.size();
      return part;
    }
    long long left = deadline - now_ms();
    // Closed output fails at once, without waiting for the deadline.
    if (left <= 0 || !pump(run, static_cast<int>(left > 50 ? 50 : left))) {
      ADD_FAILURE() << "no \"" << marker << "\" in output; after the last marker came: \""
                    << run.output.substr(run.seen) << "\"";
      std::string part = run.output.substr(run.seen);
      run.seen = run.output.size();
      return part;
    }
  }
}

// Leaves seen alone, so read_until can still find a marker that arrives here.
void collect(Session& run, int wait_ms) {
  long long deadline = now_ms() + wait_ms;
  for (long long left = wait_ms; left > 0; left = deadline - now_ms())
    if (!pump(run, static_cast<int>(left))) return;
}

int wait_exit(Session& run, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  while (run.status < 0) {
    int raw;
    pid_t r = waitpid(run.pid, &raw, WNOHANG);
    if (r == run.pid) {
      run.status = decode_status(raw);
      break;
    }
    if (now_ms() > deadline) {
      kill(run.pid, SIGKILL);
      waitpid(run.pid, &raw, 0);
      ADD_FAILURE() << "the program did not end in time; output: \""
                    << run.output.substr(run.seen) << "\"";
      return -1;
    }
    // Reading goes on during the wait, since a program blocked on a full pty or pipe would never
    // end.
    pump(run, 20);
  }
  // The session's own open slave keeps a pty from reporting its end, so the loop also stops once a
  // poll finds nothing more to read.
  while (pump(run, 30)) {
    pollfd p = {run.master, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
  }
  return run.status;
}

termios current_settings(const Session& run) {
  termios t{};
  // In a pipe run slave is -1, the call fails and the zeroed settings are returned.
  tcgetattr(run.slave, &t);
  return t;
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string run_piped(const std::string& input, int* status, const RunOptions& options) {
  RunOptions o = options;
  o.use_pty = false;
  Session run = start_run(o);
  // Feed the input while reading, so a large transcript cannot block it.
  size_t done = 0;
  // With the pipe full, write now returns EAGAIN and the loop goes on to pump. A blocking write
  // could wait for a program that is itself waiting for its output to be read.
  fcntl(run.input, F_SETFL, O_NONBLOCK);
  // Writing to a program that has ended then gives EPIPE, which leaves the loop quietly, instead
  // of killing the test process. The setting outlasts this call.
  signal(SIGPIPE, SIG_IGN);
  while (done < input.size()) {
    ssize_t n = write(run.input, input.data() + done, input.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      break;
    }
    pump(run, 5);
  }
  // A program that reads to the end of its input finishes only once this end is closed, so it
  // comes before the wait.
  close_input(run);
  int s = wait_exit(run, 20000);
  if (status) *status = s;
  return std::move(run.output);
}

bool tmux_available() { return system("command -v tmux >/dev/null 2>&1") == 0; }

namespace {

/// True while the window's server runs.
bool tmux_running(const TmuxWindow& w) { return system((w.tmux + "has-session -t t 2>/dev/null").c_str()) == 0; }

}  // namespace

TmuxWindow tmux_start(const std::string& command) {
  static int count = 0;
  TmuxWindow w;
  // Process id and counter give each window its own socket and so its own server, apart from other
  // test processes and from the user's tmux.
  w.socket = "/tmp/velnordm-tmux-" + std::to_string(getpid()) + "-" + std::to_string(++count);
  w.tmux = "LC_ALL=C.UTF-8 tmux -u -f /dev/null -S " + w.socket + " ";
  std::string errors = w.socket + ".err";
  // The sleep keeps the window up for five seconds after command ends, so its last screen can
  // still be captured. The command stands between single quotes and must contain none itself.
  std::string start = w.tmux + "new-session -d -s t -x 80 -y 24 'env LC_ALL=C.UTF-8 " + command +
                      "; sleep 5' 2>" + errors;
  // A busy machine now and then fails to bring a server up (it exits at
  // once): a second start is made, and tmux's own words kept if it fails.
  bool running = false;
  for (int attempt = 0; attempt < 2 && !running; ++attempt) {
    if (attempt > 0) usleep(200000);
    running = system(start.c_str()) == 0 && tmux_running(w);
  }
  if (!running) ADD_FAILURE() << "tmux did not start: " << read_file(errors);
  unlink(errors.c_str());
  return w;
}

void tmux_keys(const TmuxWindow& w, const std::string& keys) {
  // The shell splits keys into words, so "f d BSpace y" sends four keys; characters special to the
  // shell need quoting by the caller.
  if (system((w.tmux + "send-keys -t t " + keys).c_str()) != 0) ADD_FAILURE() << "send-keys";
}

std::string tmux_screen(const TmuxWindow& w) {
  std::string text;
  if (FILE* p = popen((w.tmux + "capture-pane -p -t t 2>/dev/null").c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) text += buf;
    pclose(p);
  }
  return text;
}

std::string tmux_wait_for(const TmuxWindow& w, const std::string& text, const std::string& gone) {
  // Bounded by the clock, not by a count of looks: each look starts a tmux
  // client, which takes long on a busy machine.
  long long deadline = now_ms() + 20000;
  auto waited_for = [&](const std::string& screen) {
    return screen.find(text) != std::string::npos && (gone.empty() || screen.find(gone) == std::string::npos);
  };
  std::string screen = tmux_screen(w);
  while (!waited_for(screen) && now_ms() < deadline) {
    // A pane always shows its rows: nothing at all is a server gone.
    if (screen.empty() && !tmux_running(w)) {
      ADD_FAILURE() << "the tmux window ended while waiting for: " << text;
      break;
    }
    usleep(20000);
    screen = tmux_screen(w);
  }
  // Running out of time records no failure here: the last screen is returned, and the caller has
  // to check it.
  return screen;
}

void tmux_stop(const TmuxWindow& w) {
  // The server is reached through its socket, so the socket file is removed only afterwards.
  system((w.tmux + "kill-server 2>/dev/null").c_str());
  unlink(w.socket.c_str());
}
