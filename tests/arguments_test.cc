// The program's arguments: --help and --version answer on standard output;
// any other argument is ignored and the menu starts as without one.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pty_driver.h"
#include "tests/screen_texts.h"

namespace {

// A shell line that runs the program with args and keeps only one of its
// two outputs.
std::string only(const std::string& args, bool errors) {
  return std::string(VELNORDM_BINARY) + " " + args + (errors ? " 2>&1 >/dev/null" : " 2>/dev/null");
}

// Runs the program with args through pipes, input q; gives its standard
// output and its standard error apart, and the status.
struct Answer {
  std::string out, err;
  int status = -1;
};
Answer answer(const std::string& args) {
  Answer a;
  RunOptions o;
  o.use_pty = false;
  o.argv = {"/bin/sh", "-c", only(args, false)};
  a.out = run_piped("q", &a.status, o);
  o.argv = {"/bin/sh", "-c", only(args, true)};
  int status;
  a.err = run_piped("q", &status, o);
  EXPECT_EQ(status, a.status);
  return a;
}

TEST(Arguments, HelpAndVersionAnswerAndOthersAreIgnored) {
  struct Case {
    const char* args;  // as a shell line
    const char* out;   // the start of standard output; the menu when null
  };
  const std::string menu = kMenu + "q\r\n";
  const Case cases[] = {
      {"--help", "Usage: velnordm [--help | --version]\n"},
      {"--version", "velnordm " VELNORDM_VERSION "\n"},
      {"--help --version", "Usage: velnordm"},
      {"--version --help", "velnordm " VELNORDM_VERSION "\n"},
      {"words.txt --version", "velnordm " VELNORDM_VERSION "\n"},
      {"", nullptr},
      {"-h", nullptr},
      {"words.txt", nullptr},
      {"''", nullptr},
      {"a b", nullptr},
      {"--helpx --Version -", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Answer a = answer(c.args);
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.err, "");
    if (c.out) {
      EXPECT_EQ(a.out.find(c.out), 0u) << a.out;
      EXPECT_EQ(a.out.find("velnor15"), std::string::npos);  // no menu
    } else {
      EXPECT_EQ(a.out, menu);
    }
  }
}

// An ignored argument changes nothing of the run: its status is the run's.
TEST(Arguments, IgnoredArgumentsLeaveTheRunsStatus) {
  RunOptions o;
  o.use_pty = false;
  o.argv = {VELNORDM_BINARY, "words.txt"};
  int status = -1;
  std::string out = run_piped("s\nno such file.txt\n", &status, o);
  EXPECT_EQ(status, 1) << out;
}

// The help reads right on any terminal: plain ASCII lines, and the menu's
// keys and the manual are in it.
TEST(Arguments, HelpIsPlainAsciiWithTheMenuKeys) {
  Answer a = answer("--help");
  for (unsigned char c : a.out) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
  for (const char* line : {"  a  ", "  n  ", "  s  ", "  j  ", "  r  ", "  q  ", "man velnordm"})
    EXPECT_NE(a.out.find(line), std::string::npos) << line;
}

// On a terminal the answer leaves the terminal alone: no controls, the
// settings as they were.
TEST(Arguments, OnATerminalTheSettingsStayAsTheyWere) {
  RunOptions o;
  o.argv = {VELNORDM_BINARY, "--version"};
  Session run = start_run(o);
  EXPECT_EQ(wait_exit(run), 0);
  EXPECT_EQ(run.output, "velnordm " VELNORDM_VERSION "\n");
  EXPECT_EQ(run.controls, "");
  EXPECT_TRUE(same_settings(run.initial, current_settings(run)));
}

// Output that cannot be written is not reported as success.
TEST(Arguments, HelpThatCannotBeWrittenFails) {
  RunOptions o;
  o.use_pty = false;
  o.argv = {VELNORDM_BINARY, "--help"};
  o.output = Output::File;
  o.output_file = "/dev/full";
  Session run = start_run(o);
  EXPECT_EQ(wait_exit(run), 1);
}

}  // namespace
