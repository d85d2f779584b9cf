// Memory running out: the program gives the terminal back, then the C++
// runtime ends it as it ends any program on an error nothing catches (a
// line naming the error on standard error, then abort).
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "tests/pty_driver.h"
#include "tests/screen_texts.h"

namespace {

// The program itself runs out of memory on a terminal (a new file's
// backup beside more names than its memory holds): the terminal gets its
// settings back, bracketed paste off, and the error's line starts a row of
// its own.
TEST(UncaughtError, MemoryRunningOutGivesTheTerminalBack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's allocator needs far more address space than the limit leaves";
#endif
  ScratchDir dir;
  write_file(dir.file("w.csv"), class_header('g') + "a b,,,,,,,,\r\n");
  const std::string stem(200, 'n');
  for (int i = 0; i < 30000; ++i) {
    int fd = open(dir.file(stem + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  RunOptions o;
  o.cwd = dir.path;
  o.argv = {"/bin/sh", "-c", std::string("ulimit -v 6000 && exec ") + VELNORDM_BINARY};
  Session run = start_run(o);
  read_until(run, kMenu);
  send(run, "n");
  read_until(run, ": ");
  send(run, "w.csv\r");
  read_until(run, "[quit=q])");
  send(run, "g");
  EXPECT_EQ(wait_exit(run), 128 + SIGABRT);
  EXPECT_TRUE(same_settings(current_settings(run), run.initial));
  ASSERT_GE(run.controls.size(), 8u);
  EXPECT_EQ(run.controls.substr(run.controls.size() - 8), "\x1B[?2004l");
  // The runtime's line, on a row of its own: the error's type (its name
  // demangled where memory allows it) and its text.
  size_t line = run.output.rfind("\r\nterminate called after throwing an instance of '");
  ASSERT_NE(line, std::string::npos) << run.output;
  EXPECT_NE(run.output.find("bad_alloc", line), std::string::npos) << run.output;
}

}  // namespace
