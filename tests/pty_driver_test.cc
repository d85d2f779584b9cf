// The pty driver gives back all it opens: however a session ends (waited
// for, hung up, dropped with its program still running, moved), the
// process holds as many descriptors after it as before, so that a long
// repeat run does not use up the machine's ptys.
#include <dirent.h>

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "tests/pty_driver.h"
#include "tests/screen_texts.h"

namespace {

int open_descriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

TEST(PtyDriver, EverySessionClosesWhatItOpened) {
  if (open_descriptors() == 0) GTEST_SKIP() << "no /proc/self/fd here";
  int before = open_descriptors();
  for (int round = 0; round < 20; ++round) {
    {
      Session run = start_run(RunOptions{});  // waited for
      read_until(run, kMenu);
      send(run, "q");
      EXPECT_EQ(wait_exit(run), 0);
    }
    {
      Session run = start_run(RunOptions{});  // dropped while it runs
      read_until(run, kMenu);
    }
    {
      Session run = start_run(RunOptions{});  // hung up
      read_until(run, kMenu);
      hang_up(run);
      wait_exit(run);
    }
    {
      RunOptions o;
      o.pipe_input = true;  // a pty with its input through a pipe
      Session moved = start_run(o);
      Session run = std::move(moved);
      run = start_run(RunOptions{});  // the first one ends here
      read_until(run, kMenu);
    }
    int status;
    run_piped("q", &status);
  }
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
