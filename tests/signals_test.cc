// Signals at every kind of prompt and in the middle of a long search,
// through a terminal: the program ends with the status the signal gives,
// the terminal's settings come back, and the word files are as they were or
// hold the whole record.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pty_driver.h"
#include "tests/screen_texts.h"
#include "tests/test_support.h"
#include "text/shift_jis_text.h"

namespace {

/// A word file with a header line and one record, as the runs below find it.
const std::string kOldFile = class_header('g') + "\x84\x70 old,,a,b,c,d,e,f,\r\n";
/// The record the entry prompts below complete.
const std::string kNewRecord = "\x84\x70\x84\x80 abc,,\x84\x70,\x84\x80,,,,,\r\n";

/// Something typed, then what the program shows once it has taken it.
struct Step {
  std::string typed;
  std::string shown;
};

/// How the files stand after a run was stopped at a prompt.
enum class After { Unchanged, RecordAdded, NewFileCreated };

struct Prompt {
  const char* name;
  std::vector<Step> steps;
  bool line_read;  // a line prompt, not the Russian input
  After after;
};

const std::vector<Step> kToClassMenu = {{"a", shift_jis<"追加ﾌｧｲﾙ  : ">}, {"w.txt\r", kClassPrompt}};

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<Step> kToMeaning = kToClassMenu + std::vector<Step>{{"g", shift_jis<"不定形     : ">}, {"fj\r", shift_jis<"日本語意味 : ">}};
const std::vector<Step> kToFurther = kToMeaning + std::vector<Step>{{"abc\r", shift_jis<"я         : ">}, {"f\r", shift_jis<"ты       : ">}};

const Prompt kPrompts[] = {
    {"main menu", {}, false, After::Unchanged},
    {"name of a new file", {{"n", shift_jis<"新規ﾌｧｲﾙ  : ">}}, true, After::Unchanged},
    {"name to append to", {{"a", shift_jis<"追加ﾌｧｲﾙ  : ">}}, true, After::Unchanged},
    {"name to search", {{"s", shift_jis<"検索ﾌｧｲﾙ  : ">}}, true, After::Unchanged},
    {"class menu", kToClassMenu, false, After::Unchanged},
    {"first form", kToClassMenu + std::vector<Step>{{"g", shift_jis<"不定形     : ">}, {"fj", "\x84\x70\x84\x80"}}, false,
     After::Unchanged},
    {"meaning", kToMeaning + std::vector<Step>{{"", ""}}, true, After::Unchanged},
    {"further form", kToFurther + std::vector<Step>{{"j", "\x84\x80"}}, false, After::Unchanged},
    {"continue prompt of an entry",
     kToFurther + std::vector<Step>{{"j\r", shift_jis<"он       : ">},
                                    {"\r", shift_jis<"мы       : ">},
                                    {"\r", shift_jis<"вы       : ">},
                                    {"\r", shift_jis<"они     : ">},
                                    {"\r", kContinue}},
     false, After::RecordAdded},
    {"first form of a new file", {{"n", shift_jis<"新規ﾌｧｲﾙ  : ">}, {"new.txt\r", kClassPrompt}, {"p", shift_jis<"　    主格 : ">}}, false,
     After::NewFileCreated},
    {"Russian search word", {{"s", shift_jis<"検索ﾌｧｲﾙ  : ">}, {"w.txt\r", shift_jis<"検索露語　: ">}}, false, After::Unchanged},
    {"Japanese search word", {{"j", shift_jis<"検索ﾌｧｲﾙ  : ">}, {"w.txt\r", shift_jis<"検索日本語: ">}}, true, After::Unchanged},
    {"continue prompt of a search", {{"s", shift_jis<"検索ﾌｧｲﾙ  : ">}, {"w.txt\r", shift_jis<"検索露語　: ">}, {"jy\r", kContinue}}, false,
     After::Unchanged},
    {"command line", {{"r", "Command line: "}}, true, After::Unchanged},
};

/// Starts the program in dir and brings it to prompt p.
Session start_at(const ScratchDir& dir, const Prompt& p, RunOptions options = RunOptions{}) {
  write_file(dir.file("w.txt"), kOldFile);
  options.cwd = dir.path;
  Session run = start_run(options);
  read_until(run, kMenu);
  for (const Step& step : p.steps) {
    send(run, step.typed);
    if (!step.shown.empty()) read_until(run, step.shown);
  }
  return run;
}

void expect_files(const ScratchDir& dir, After after) {
  EXPECT_EQ(difference(read_file(dir.file("w.txt")), after == After::RecordAdded ? kOldFile + kNewRecord : kOldFile), "");
  EXPECT_EQ(file_exists(dir.file("new.txt")), after == After::NewFileCreated);
  if (after == After::NewFileCreated) {
    EXPECT_EQ(read_file(dir.file("new.txt")), class_header('p'));
  }
}

void signal_at_every_prompt(int sig, int status) {
  for (const Prompt& p : kPrompts) {
    SCOPED_TRACE(p.name);
    ScratchDir dir;
    Session run = start_at(dir, p);
    kill(run.pid, sig);
    EXPECT_EQ(wait_exit(run), status);
    EXPECT_TRUE(same_settings(run.initial, current_settings(run)));
    expect_files(dir, p.after);
  }
}

TEST(SignalAtEveryPrompt, Terminate) { signal_at_every_prompt(SIGTERM, 128 + SIGTERM); }
TEST(SignalAtEveryPrompt, HangUp) { signal_at_every_prompt(SIGHUP, 128 + SIGHUP); }
TEST(SignalAtEveryPrompt, Interrupt) { signal_at_every_prompt(SIGINT, 1); }

TEST(SignalAtEveryPrompt, CtrlCTypedAtEveryLineRead) {
  for (const Prompt& p : kPrompts) {
    if (!p.line_read) continue;
    SCOPED_TRACE(p.name);
    ScratchDir dir;
    Session run = start_at(dir, p);
    send(run, "x\x03");
    EXPECT_EQ(wait_exit(run), 1);
    EXPECT_TRUE(same_settings(run.initial, current_settings(run)));
    expect_files(dir, p.after);
  }
}

TEST(SignalAtEveryPrompt, TerminalGoneInTheMiddleOfAWord) {
  const std::string word_prompts[] = {"first form", "meaning", "further form",
                                      "continue prompt of an entry", "first form of a new file"};
  for (const Prompt& p : kPrompts) {
    if (std::find(std::begin(word_prompts), std::end(word_prompts), p.name) == std::end(word_prompts)) continue;
    // The hang-up of the controlling terminal also sends SIGHUP, maybe
    // after the reads have ended; another terminal's sends none.
    for (bool controlling : {true, false}) {
      SCOPED_TRACE(std::string(p.name) + (controlling ? "" : ", not the controlling terminal"));
      ScratchDir dir;
      RunOptions options;
      options.controlling = controlling;
      Session run = start_at(dir, p, options);
      hang_up(run);
      // The hang-up ends the program as its SIGHUP does; the word file is
      // whole.
      EXPECT_EQ(wait_exit(run), 128 + SIGHUP) << "the program did not end when its terminal went";
      expect_files(dir, p.after);
    }
  }
}

// A signal that ends the program behind the text of a line being typed
// leaves the cursor at the start of a fresh row, for the shell's prompt.
TEST(SignalAtALinePrompt, TheCursorEndsOnAFreshRow) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    Session run = start_run(RunOptions{});
    read_until(run, kMenu);
    send(run, "r");
    read_until(run, "Command line: ");
    send(run, "ech");
    read_until(run, "ech");
    kill(run.pid, sig);
    EXPECT_EQ(wait_exit(run), sig == SIGINT ? 1 : 128 + sig);
    EXPECT_EQ(printable(run.output.substr(run.output.rfind("Command line: "))),
              printable("Command line: ech\r\n\x1B[J"));
  }
  // At a row start already: nothing more is written.
  Session run = start_run(RunOptions{});
  read_until(run, kMenu);
  kill(run.pid, SIGTERM);
  EXPECT_EQ(wait_exit(run), 128 + SIGTERM);
  EXPECT_EQ(run.output, kMenu);
}

/// Waits for the program to end without reading its terminal; its status,
/// or -1 after timeout_ms (then it is killed).
int wait_exit_unread(Session& run, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 10) {
    int raw;
    if (waitpid(run.pid, &raw, WNOHANG) == run.pid)
      return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    usleep(10000);
  }
  kill(run.pid, SIGKILL);
  wait_exit(run);
  return -1;
}

// A terminal that takes nothing: its output stopped (as by Ctrl-S), or
// filled by a hit far longer than it holds while nobody reads it.  A
// signal ends the program all the same, with its status; also where the
// terminal has no name to be opened again by, and the program writes to
// standard output itself, a descriptor that blocks.
TEST(SignalWhileTheTerminalTakesNothing, EndsTheProgram) {
  for (bool named : {true, false}) {
    for (bool stopped : {true, false}) {
      for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(std::string(named ? "" : "no terminal name, ") +
                     (stopped ? "output stopped, " : "a long hit, ") + std::to_string(sig));
        ScratchDir dir;
        write_file(dir.file("long.txt"), "word" + std::string(1 << 20, 'x') + "\r\n");
        RunOptions options;
        options.cwd = dir.path;
        if (!named)
          options.env = {"LD_PRELOAD=" NO_TERMINAL_NAME_PRELOAD, "ASAN_OPTIONS=verify_asan_link_order=0"};
        Session run = start_run(options);
        read_until(run, kMenu);
        if (stopped) {
          tcflow(run.slave, TCOOFF);
          send(run, "X");  // its echo and the menu wait for the terminal
        } else {
          send(run, "j");
          read_until(run, kFilePrompt);
          send(run, "long.txt\r");
          read_until(run, kJapanesePrompt);
          send(run, "word\r");
          // The terminal fills up: the program now waits for it to take more.
          int unread = 0;
          for (int i = 0; i < 2000 && unread < 2048; ++i) {
            usleep(10000);
            ioctl(run.master, FIONREAD, &unread);
          }
          ASSERT_GE(unread, 2048) << "the hit did not fill the terminal";
        }
        usleep(100000);  // well inside its write
        kill(run.pid, sig);
        EXPECT_EQ(wait_exit_unread(run, 10000), sig == SIGINT ? 1 : 128 + sig);
        tcflow(run.slave, TCOON);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// A signal in the middle of a long search.

/// Where the process stands in the file at path (its descriptor's offset);
/// -1 when it has the file open no more, or has ended.
long long file_position(pid_t pid, const std::string& path) {
  std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = opendir(fds.c_str());
  if (!d) return -1;
  long long pos = -1;
  while (dirent* e = readdir(d)) {
    char target[PATH_MAX];
    ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0 || std::string(target, static_cast<size_t>(n)) != path) continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + e->d_name);
    std::string key;
    while (info >> key)
      if (key == "pos:" && info >> pos) break;
  }
  closedir(d);
  return pos;
}

// A search reads its file window by window and looks for a signal between
// them: SIGTERM ends it within a window or two, not at the end of the file.
TEST(SignalDuringASearch, EndsItWithinAWindow) {
  const struct {
    const char* name;
    long long holes;    // bytes of NUL, as a file with holes
    long long x_bytes;  // else bytes of x, written
  } cases[] = {
      // Its rest behind the first window is read and let go.
      {"one line of 64 GiB of NULs", 64LL << 30, 0},
      {"one line of 128 MiB searched window by window", 0, 128LL << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.file("huge.txt");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    bool made = true;
    if (c.holes) {
      made = ftruncate(fd, c.holes) == 0;
    } else {
      const std::string chunk(1 << 20, 'x');
      for (long long at = 0; at < c.x_bytes && made; at += static_cast<long long>(chunk.size()))
        made = write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
    }
    close(fd);
    ASSERT_TRUE(made) << "cannot make the file";
    RunOptions options;
    options.cwd = dir.path;
    Session run = start_run(options);
    read_until(run, kMenu);
    send(run, "j");
    read_until(run, kFilePrompt);
    send(run, "huge.txt\r");
    read_until(run, kJapanesePrompt);
    send(run, "word\r");
    long long pos = -1;
    for (int i = 0; i < 5000 && pos <= 0; ++i) {
      usleep(1000);
      pos = file_position(run.pid, path);
    }
    ASSERT_GT(pos, 0) << "the search did not start";
    kill(run.pid, SIGSTOP);
    int raw = 0;
    ASSERT_EQ(waitpid(run.pid, &raw, WUNTRACED), run.pid);
    const long long stopped_at = file_position(run.pid, path);
    kill(run.pid, SIGTERM);
    kill(run.pid, SIGCONT);
    // Watch it read on until it ends, or until it has clearly read too far.
    long long last = stopped_at;
    for (long long p = stopped_at; p >= 0 && last - stopped_at <= (16LL << 20);
         p = file_position(run.pid, path)) {
      last = p;
      usleep(200);
    }
    EXPECT_LE(last - stopped_at, 16LL << 20) << "the search read on after SIGTERM";
    EXPECT_EQ(wait_exit(run), 128 + SIGTERM);
    EXPECT_TRUE(same_settings(run.initial, current_settings(run)));
  }
}

}  // namespace
