// Memory running out, from code without unwind tables: the program's own
// handler writes the error's text on standard error and aborts.
#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "tests/pty_driver.h"

namespace {

TEST(UncaughtError, EndsWithTheErrorsTextAndAbort) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocator ends the program itself on an allocation too large";
#endif
  RunOptions o;
  o.argv = {VELNORDM_UNCAUGHT_PROBE};
  int status = -1;
  std::string out = run_piped("", &status, o);  // standard error included
  EXPECT_EQ(out, "velnordm: ended by an error not handled: std::bad_alloc\n");
  EXPECT_EQ(status, 128 + SIGABRT);
}

}  // namespace
