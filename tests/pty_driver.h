// Runs the program under test in a pseudo-terminal or through pipes, types
// into it, reads what it shows and collects its exit status.
#ifndef VELNORDM_TESTS_PTY_DRIVER_H_
#define VELNORDM_TESTS_PTY_DRIVER_H_

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

#include "tests/test_support.h"  // the runs work in scratch folders

/// Where a pipe run's standard output goes.
enum class Output {
  Captured,    ///< a pipe the driver reads (with standard error)
  ReaderGone,  ///< a pipe whose reading end is closed: writes fail
  File,        ///< the file RunOptions::output_file (e.g. /dev/full)
  Closed,      ///< no descriptor 1 at all
};

/// How to start a run.
struct RunOptions {
  std::vector<std::string> argv;  ///< empty: the velnordm binary alone
  std::vector<std::string> env;   ///< "NAME=value" added to a clean base
  std::string cwd;                ///< working folder; empty: the current one
  bool use_pty = true;            ///< false: standard input/output are pipes
  bool pipe_input = false;        ///< with use_pty: standard input is a pipe
  bool controlling = true;        ///< with use_pty: the pty is the program's
                                  ///< controlling terminal (its hang-up
                                  ///< sends SIGHUP)
  Output output = Output::Captured;  ///< without use_pty: standard output
  std::string output_file;        ///< with Output::File
};

/// One running program.  A session owns what it opened (the pty's two
/// ends, the input pipe) and closes it when it ends; a program still
/// running then is killed and waited for.  It moves, and is never copied.
struct Session {
  pid_t pid = -1;
  int master = -1;      ///< pty master (use_pty), the read end of stdout, or -1
  int slave = -1;       ///< pty slave, kept open to read settings after exit
  int input = -1;       ///< where typed bytes go (master, or the stdin pipe)
  std::string output;   ///< everything read from the program so far, but
                        ///< for the terminal controls below
  std::string controls; ///< the terminal controls the program wrote, in
                        ///< order: bracketed paste on and off, the query
                        ///< of the cursor position
  std::string held;     ///< output that may be the start of a control
  size_t seen = 0;      ///< how much of output read_until has gone past
  termios initial{};    ///< the terminal settings before the program started
  int status = -1;      ///< exit status once it ended: code, or 128 + signal

  Session() = default;
  Session(Session&& other) noexcept;
  Session& operator=(Session&& other) noexcept;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();
};

/// Ends a session now: kills and waits for its program if it still runs,
/// closes all it opened.
void close_session(Session& run);

/// Starts the program.  In a pty the terminal has ordinary settings but no
/// output post-processing, so the bytes read are exactly those written.
Session start_run(const RunOptions& options);

/// Types bytes into the program.
void send(Session& run, const std::string& bytes);

/// Closes the program's standard input (pipe runs).
void close_input(Session& run);

/// Closes the pty master: the program's terminal hangs up.
void hang_up(Session& run);

/// Reads until marker appears in the output after the last marker found;
/// returns the output from there through the marker.  Fails the test (and
/// returns what came) after timeout_ms, which is long: a busy machine and a
/// sanitized build make a program slow.
std::string read_until(Session& run, const std::string& marker, int timeout_ms = 20000);

/// Reads whatever the program shows within wait_ms.
void collect(Session& run, int wait_ms);

/// Waits for the program to end, reading the rest of its output; returns
/// its status (exit code, or 128 + signal number), -1 after timeout_ms.
int wait_exit(Session& run, int timeout_ms = 20000);

/// The terminal settings now (valid also after the program ended).
termios current_settings(const Session& run);

/// Milliseconds of a clock that only goes forward.
long long now_ms();

/// True when two settings are the same in every field the program touches.
bool same_settings(const termios& a, const termios& b);

/// Runs the program with input through pipes to the end; gives its output
/// and stores its status.
std::string run_piped(const std::string& input, int* status,
                      const RunOptions& options = RunOptions{});

/// The base environment of every run: PATH, HOME and the Shift-JIS locale.
std::vector<std::string> base_environment();

/// A program running in a window of its own tmux server, UTF-8 locale.
struct TmuxWindow {
  std::string socket;  ///< the server's socket, removed when it ends
  std::string tmux;    ///< the tmux command line that reaches the server
};

/// True when tmux is installed.
bool tmux_available();

/// Starts command (a shell command line) in an 80x24 window.
TmuxWindow tmux_start(const std::string& command);

/// Types keys, in tmux send-keys notation ("f d BSpace y").
void tmux_keys(const TmuxWindow& w, const std::string& keys);

/// The screen as text, one line per row, trailing blanks removed.
std::string tmux_screen(const TmuxWindow& w);

/// Waits until the screen holds text, and no more holds gone when that is
/// given (at most 20 s); gives the screen.
std::string tmux_wait_for(const TmuxWindow& w, const std::string& text, const std::string& gone = "");

/// Ends the window and its server.
void tmux_stop(const TmuxWindow& w);

#endif  // VELNORDM_TESTS_PTY_DRIVER_H_
