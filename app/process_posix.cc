// Starting the command interpreter on a POSIX system.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "app/command_line.h"
#include "terminal/platform_posix.h"

extern char** environ;

namespace {

// SIGCHLD is caught, doing nothing, while the interpreter runs: a system
// may drop a SIGCHLD left to its default even while it is blocked.
void note_child(int) {}

// Waits for the interpreter to end.  SIGTERM and SIGHUP that come
// meanwhile are passed on to it; the last of them is given back.  A stop
// (SIGTSTP) stops this program with the interpreter, as a job.
int wait_for(pid_t pid) {
  sigset_t news;
  sigemptyset(&news);
  for (int sig : {SIGCHLD, SIGTERM, SIGHUP}) sigaddset(&news, sig);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  struct sigaction default_stop, old_stop;
  std::memset(&default_stop, 0, sizeof default_stop);
  default_stop.sa_handler = SIG_DFL;
  sigemptyset(&default_stop.sa_mask);
  sigaction(SIGTSTP, &default_stop, &old_stop);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  int passed_on = 0;
  for (;;) {
    int status;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) break;
    int sig = 0;
#ifdef VELNORDM_HAVE_SIGWAITINFO
    siginfo_t info;
    sig = sigwaitinfo(&news, &info);
#else
    if (sigwait(&news, &sig) != 0) sig = 0;
#endif
    if (sig == SIGTERM || sig == SIGHUP) {
      kill(pid, sig);
      passed_on = sig;
    }
  }
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  sigaction(SIGTSTP, &old_stop, nullptr);
  return passed_on;
}

}  // namespace

std::string default_interpreter() { return "/bin/sh"; }

bool run_interpreter(const std::string& interpreter, const std::string* command) {
  std::vector<std::string> args = {interpreter};
  if (command) {
    args.push_back("-c");
    args.push_back(*command);
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The interpreter gets the signals as a program started from the shell
  // has them; this program ignores the keyboard's signals while it waits.
  struct sigaction ignore, old_int, old_quit;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  struct sigaction child_caught, old_child;
  std::memset(&child_caught, 0, sizeof child_caught);
  child_caught.sa_handler = note_child;
  sigemptyset(&child_caught.sa_mask);
  sigaction(SIGCHLD, &child_caught, &old_child);
  // Its end is waited for as a signal, so that none is missed.
  sigset_t child, old_mask;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  sigprocmask(SIG_BLOCK, &child, &old_mask);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults = terminal_signals();
  sigaddset(&defaults, SIGQUIT);
  sigset_t mask = terminal_start_mask();
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &mask);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid;
  int err = posix_spawnp(&pid, interpreter.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  int passed_on = err == 0 ? wait_for(pid) : 0;
  // A blocked signal stays pending even while it is ignored: ignoring it
  // again drops a break typed while the interpreter ran.
  sigaction(SIGINT, &ignore, nullptr);
  sigaction(SIGQUIT, &ignore, nullptr);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGCHLD, &old_child, nullptr);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  // A signal passed on to the interpreter is this program's too: it is
  // pending again, for the console to end the program with it.
  if (passed_on) raise(passed_on);
  return err == 0;
}
