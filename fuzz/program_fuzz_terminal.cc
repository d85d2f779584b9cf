// The POSIX console on pipes, as the program has it, with two changes for
// the fuzzer: the signals it would take stay the fuzzer's, and every name
// handed to the system is taken into the scratch folder (a slash becomes
// %), so that no run touches a file outside it.
#include <signal.h>
#include <stdlib.h>

#include "console/console.h"
#include "terminal/terminal.h"
#include "terminal/platform_posix.h"
#include "fuzz/program_fuzz.h"

std::string fuzz_scratch_folder;

std::string system_text(const char* shift_jis) {
  std::string name = terminal_system_text(shift_jis);
  if (name.empty()) return name;
  for (char& c : name)
    if (c == '/') c = '%';
  if (name == "..") name = "%..";
  return fuzz_scratch_folder + "/" + name;
}

void fuzz_terminal_start() {
  struct sigaction saved[NSIG];
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, nullptr, &saved[sig]);
  sigset_t mask;
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  terminal_start();
  const sigset_t& taken = terminal_signals();
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(&taken, sig) == 1) sigaction(sig, &saved[sig], nullptr);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
}

void fuzz_terminal_reset(bool utf8) {
  setenv("LC_ALL", utf8 ? "ja_JP.UTF-8" : "ja_JP.SJIS", 1);
  terminal_start();
}
