// Memory running out, from code without unwind tables: the program's own
// handler writes the error's text on standard error and aborts, and the
// program gives the terminal back first.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "tests/pty_driver.h"
#include "tests/screen_texts.h"

namespace {

const std::string kErrorLine = "velnordm: ended by an error not handled: std::bad_alloc\n";

TEST(UncaughtError, EndsWithTheErrorsTextAndAbort) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocator ends the program itself on an allocation too large";
#endif
  RunOptions o;
  o.argv = {VELNORDM_UNCAUGHT_PROBE};
  int status = -1;
  std::string out = run_piped("", &status, o);  // standard error included
  EXPECT_EQ(out, kErrorLine);
  EXPECT_EQ(status, 128 + SIGABRT);
}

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
  ASSERT_GE(run.output.size(), kErrorLine.size() + 2);
  EXPECT_EQ(run.output.substr(run.output.size() - kErrorLine.size() - 2), "\r\n" + kErrorLine)
      << run.output;
}

}  // namespace
