#include "tests/luit_check.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/pty_driver.h"

// Why the luit found along PATH cannot stand between a Shift-JIS program
// and a UTF-8 terminal here, or "" when it can: it must turn what a
// program it starts writes in Shift-JIS into UTF-8.  A luit whose encoding
// tables are not installed crashes for -encoding SJIS, or passes the
// bytes on unchanged.
std::string luit_cannot_run() {
  if (system("command -v luit >/dev/null 2>&1") != 0) return "no luit";
  RunOptions o;
  o.argv = {"/bin/sh", "-c", "exec luit -encoding SJIS -- printf '\\202\\240'"};  // あ
  o.env = {"LC_ALL=C.UTF-8"};
  Session run = start_run(o);
  int raw = 0;
  pid_t ended = 0;
  for (long long deadline = now_ms() + 10000; ended == 0 && now_ms() < deadline;) {
    collect(run, 20);
    ended = waitpid(run.pid, &raw, WNOHANG);
  }
  if (ended == 0) {
    kill(run.pid, SIGKILL);
    waitpid(run.pid, &raw, 0);
  }
  collect(run, 50);  // what it wrote just before it ended
  if (ended != 0 && WIFEXITED(raw) && WEXITSTATUS(raw) == 0 &&
      run.output.find("\xE3\x81\x82") != std::string::npos)
    return "";
  std::string how = ended == 0          ? "did not end within 10 s"
                    : WIFSIGNALED(raw) ? "was killed by signal " + std::to_string(WTERMSIG(raw))
                    : WEXITSTATUS(raw) != 0 ? "ended with status " + std::to_string(WEXITSTATUS(raw))
                                            : "did not turn Shift-JIS into UTF-8";
  return "luit -encoding SJIS " + how +
         " (a luit that reads the X encoding tables needs them installed: xfonts-encodings)";
}

// True in continuous integration, which has every tool the tests use: a
// test skipped there for want of one would hide a machine set up wrong.
bool in_ci() {
  const char* ci = getenv("CI");
  return ci && std::string(ci) == "true";
}

