// The program's arguments: --help and --version answer on standard output,
// anything else is refused on standard error; the menu starts only without
// arguments.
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

TEST(Arguments, HelpAndVersionAnswerAndOthersAreRefused) {
  struct Case {
    const char* args;  // as a shell line
    int status;
    const char* out_has;  // in standard output; "" for none at all
    const char* err_has;  // in standard error; "" for none at all
  };
  const Case cases[] = {
      {"--help", 0, "Usage: velnordm [--help | --version]\n", ""},
      {"--version", 0, "velnordm " VELNORDM_VERSION "\n", ""},
      {"-h", 2, "", "velnordm: unknown argument \"-h\""},
      {"words.txt", 2, "", "velnordm: unknown argument \"words.txt\""},
      {"''", 2, "", "velnordm: unknown argument \"\""},
      {"--help --version", 2, "", "velnordm: one argument at most"},
      {"--version extra", 2, "", "velnordm: one argument at most"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Answer a = answer(c.args);
    EXPECT_EQ(a.status, c.status);
    if (*c.out_has) {
      EXPECT_EQ(a.out.find(c.out_has), 0u) << a.out;
      EXPECT_EQ(a.out.find("velnor15"), std::string::npos);  // no menu
    } else {
      EXPECT_EQ(a.out, "");
    }
    if (*c.err_has) {
      EXPECT_EQ(a.err.find(c.err_has), 0u) << a.err;
      EXPECT_EQ(a.err.find('\n'), a.err.size() - 1) << "one line";
    } else {
      EXPECT_EQ(a.err, "");
    }
  }
  // Without arguments the menu starts as ever.
  Answer menu = answer("");
  EXPECT_EQ(menu.status, 0);
  EXPECT_EQ(menu.out, kMenu + "q\r\n");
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
