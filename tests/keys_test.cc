// Keys at single-key prompts, pasted text, and the terminal's modes, driven
// through a pseudo-terminal.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pty_driver.h"
#include "tests/screen_texts.h"
#include "text/shift_jis_text.h"

namespace {

const std::string kPasteOn = "\x1B[?2004h";
const std::string kPasteOff = "\x1B[?2004l";

// The end of the menu's key prompt, ！ CR LF, in each terminal encoding.
const std::string kPromptEndSjis = "\x81\x49\r\n";
const std::string kPromptEndUtf8 = "\xEF\xBC\x81\r\n";

Session at_menu(const std::vector<std::string>& env = {}) {
  RunOptions o;
  o.env = env;
  Session run = start_run(o);
  read_until(run, kMenu);
  return run;
}

// A character typed at the menu is one key: one echo, one answer, and its
// second byte never acts (в is 84 72, and 72 is r).
TEST(SingleKey, ATypedCharacterIsOneKey) {
  struct Case {
    const char* name;
    bool utf8;
    std::string typed;
  };
  const Case cases[] = {
      {"Cyrillic on Shift-JIS", false, "\x84\x72"},
      {"kanji on Shift-JIS", false, "\x93\xFA"},
      {"Cyrillic on UTF-8", true, "\xD0\xB2"},
      {"kanji on UTF-8", true, "\xE6\x97\xA5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions o;
    o.env = {c.utf8 ? "LC_ALL=ja_JP.UTF-8" : "LC_ALL=ja_JP.SJIS"};
    const std::string& prompt_end = c.utf8 ? kPromptEndUtf8 : kPromptEndSjis;
    Session run = start_run(o);
    read_until(run, prompt_end);
    send(run, c.typed);
    EXPECT_EQ(read_until(run, prompt_end).substr(0, c.typed.size() + 20),
              c.typed + "\r\nUnknown option.\a\r\n");
    send(run, "q");
    EXPECT_EQ(wait_exit(run), 0);
    EXPECT_EQ(run.output.find("Unknown"), run.output.rfind("Unknown"));  // answered once
    EXPECT_EQ(run.output.find("Command line"), std::string::npos);
  }
}

// A key without a character keeps its DOS form: 0x00, then its scan code,
// each a key of its own.  So does a NUL typed (Ctrl-@, Ctrl-Space): the
// key Ctrl-@, 00 03.
TEST(SingleKey, AKeyWithoutACharacterIsTwoKeys) {
  struct Case {
    const char* name;
    std::string typed;
    std::string second;  // the second key's echo
  };
  const Case cases[] = {
      {"F5", "\x1B[15~", "?"},
      {"NUL", std::string(1, '\0'), "^C"},  // 0x03, echoed as a control key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session run = at_menu();
    send(run, c.typed);
    EXPECT_EQ(read_until(run, kMenu), std::string(1, '\0') + "\r\n" + kUnknown + kMenu);
    EXPECT_EQ(read_until(run, kMenu), c.second + "\r\n" + kUnknown + kMenu);
    send(run, "q");
    EXPECT_EQ(wait_exit(run), 0);
  }
}

// On a UTF-8 terminal a byte that cannot continue a character ends it
// (refused with a bell) and is itself a key: a broken character before a
// file name leaves the name whole.
TEST(SingleKey, ABrokenCharacterEndsAtTheNextKey) {
  RunOptions o;
  o.env = {"LC_ALL=ja_JP.UTF-8"};
  Session run = start_run(o);
  read_until(run, kPromptEndUtf8);
  send(run, "s");
  read_until(run, ": ");
  send(run, "\xD0" "ab.txt\r");
  EXPECT_EQ(wait_exit(run), 1);
  EXPECT_NE(run.output.find("\aab.txt"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Can't open \"ab.txt\".\a\r\n"), std::string::npos) << run.output;
}

// Pasted text at a single-key prompt goes whole with one bell: none of it
// acts as a key, so nothing runs.
TEST(Paste, AtTheMenuNothingRuns) {
  ScratchDir dir;
  RunOptions o;
  o.cwd = dir.path;
  Session run = start_run(o);
  read_until(run, kMenu);
  send(run, "\x1B[200~hello world; touch PWNED\r\x1B[201~");
  send(run, "q");
  EXPECT_EQ(wait_exit(run), 0);
  EXPECT_EQ(run.output, kMenu + "\a" + "q\r\n");
  EXPECT_FALSE(file_exists(dir.file("PWNED")));
  // A paste that stalls on the way (a slow link), in its text or in its
  // marks, is still one paste: its r opens no command line.
  const std::vector<std::vector<std::string>> stalls = {
      {"\x1B[200~hello r", "emember to run; touch PWNED\x1B[201~"},
      {"\x1B[", "200~hello r", "emember to run; touch PWNED\x1B[2", "01~"},
  };
  for (const std::vector<std::string>& pieces : stalls) {
    SCOPED_TRACE(pieces[0]);
    Session stalled = start_run(o);
    read_until(stalled, kMenu);
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) usleep(700000);
      send(stalled, pieces[i]);
    }
    send(stalled, "q");
    EXPECT_EQ(wait_exit(stalled), 0);
    EXPECT_EQ(stalled.output, kMenu + "\a" + "q\r\n");
    EXPECT_FALSE(file_exists(dir.file("PWNED")));
  }
  // A paste whose end never comes is dropped whole, with a bell, after a
  // long quiet time; what follows is the paste's until its end mark, or
  // until a Ctrl-C alone gives the keys back, with a bell.
  Session cut = at_menu();
  send(cut, "\x1B[200~world");
  read_until(cut, "\a");  // the bell: the paste was dropped
  send(cut, "q");
  usleep(1200000);
  send(cut, "\x03");
  read_until(cut, "\a");
  send(cut, "q");
  EXPECT_EQ(wait_exit(cut), 0);
  EXPECT_EQ(cut.output, kMenu + "\a" + "\a" + "q\r\n");
}

// A paste delayed anywhere, longer than any wait for a key's bytes or than
// the quiet that drops it, still runs nothing: its start mark is taken
// however late its rest comes, and the rest of a dropped paste up to its
// end mark is dropped too.
TEST(Paste, ADelayedPasteRunsNothing) {
  ScratchDir dir;
  RunOptions o;
  o.cwd = dir.path;
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    int pause_ms;  // before the second piece
  };
  const Case cases[] = {
      {"longer than the quiet", {"\x1B[200~xy", "rtouch PWNED\r\x1B[201~"}, 5300},
      {"the start mark cut", {"\x1B[20", "0~rtouch PWNED\r\x1B[201~"}, 1300},
      {"an Escape apart from its [200~", {"\x1B", "[200~rtouch PWNED\r\x1B[201~"}, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session run = start_run(o);
    read_until(run, kMenu);
    send(run, c.pieces[0]);
    usleep(c.pause_ms * 1000);
    send(run, c.pieces[1]);
    usleep(200000);
    send(run, "q");
    EXPECT_EQ(wait_exit(run), 0);
    EXPECT_EQ(run.output.find("Command line"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - 3), "q\r\n");
    EXPECT_FALSE(file_exists(dir.file("PWNED")));
  }
}

// The Russian search word pasted from elsewhere is found.
TEST(Paste, TheRussianSearchWordIsFound) {
  ScratchDir dir;
  write_file(dir.file("words.txt"), shift_jis<" знать 知る,,знаю,знаешь,\r\n">);
  RunOptions o;
  o.cwd = dir.path;
  Session run = start_run(o);
  read_until(run, kMenu);
  send(run, "s");
  read_until(run, kFilePrompt);
  send(run, "words.txt\r");
  read_until(run, kRussianPrompt);
  send(run, shift_jis<"\x1B[200~знаешь\x1B[201~\r">);
  EXPECT_EQ(read_until(run, kContinue), shift_jis<"знаешь\r\n"> + kHit + shift_jis<"знаешь,\r\n\r\n"> + kContinue);
  send(run, "n");
  read_until(run, kMenu);
  send(run, "q");
  EXPECT_EQ(wait_exit(run), 0);
}

// Bracketed paste is on while the program owns the terminal and off once it
// has given it back: to the command interpreter and at the end.
TEST(Paste, ModeIsOnlyOnWhileTheProgramHasTheTerminal) {
  ScratchDir dir;
  std::string interpreter = dir.file("interpreter");
  write_file(interpreter, "#!/bin/sh\necho RUNNING\nread line\n");
  chmod(interpreter.c_str(), 0755);
  RunOptions o;
  o.env = {"COMSPEC=" + interpreter};
  Session run = start_run(o);
  read_until(run, kMenu);
  EXPECT_EQ(run.controls, kPasteOn);
  send(run, "r");
  read_until(run, "Command line: ");
  send(run, "\r");
  read_until(run, "RUNNING");
  EXPECT_EQ(run.controls.substr(run.controls.size() - kPasteOff.size()), kPasteOff);
  send(run, "\r");
  EXPECT_EQ(wait_exit(run), 0);
  EXPECT_EQ(run.controls.substr(run.controls.size() - kPasteOff.size()), kPasteOff);
  // Not on a terminal that knows no controls.
  Session quiet = at_menu({"TERM=dumb"});
  send(quiet, "q");
  EXPECT_EQ(wait_exit(quiet), 0);
  EXPECT_EQ(quiet.controls, "");
}

}  // namespace

namespace {

// The program run by a shell with job control, which notes the terminal's
// settings before the program starts and while it is stopped (it keeps no
// settings of its own for a job), and continues it with fg.
struct JobControl {
  Session run;
  pid_t program = -1;
};

JobControl under_job_control(const ScratchDir& dir) {
  RunOptions o;
  o.argv = {"/bin/sh", "-c",
            "set -m; stty -g > before; " + std::string(VELNORDM_BINARY) +
                "; stty -g > stopped; echo CONTINUING; fg"};
  o.cwd = dir.path;
  JobControl job{start_run(o)};
  read_until(job.run, kMenu);
  std::string task = "/proc/" + std::to_string(job.run.pid) + "/task/" + std::to_string(job.run.pid);
  for (int i = 0; i < 500 && job.program < 0; ++i, usleep(10000)) {
    std::string children = read_file(task + "/children");
    if (!children.empty()) job.program = std::atoi(children.c_str());
  }
  return job;
}

// Stopped by SIGTSTP (kill, or a shell's job control), the program gives
// the terminal back as the user had it, bracketed paste off, and on
// continue takes it again and shows the row the cursor is on again: the question and what
// was typed behind it.
TEST(StopAndContinue, TheRowIsShownAgain) {
  ScratchDir dir;
  JobControl job = under_job_control(dir);
  Session& run = job.run;
  ASSERT_GT(job.program, 0);
  send(run, "n");
  read_until(run, " : ");
  send(run, "w.csv\r");
  read_until(run, shift_jis<"！\r\n">);
  send(run, "g");
  read_until(run, " : ");
  send(run, "xb");  // ч и
  read_until(run, "\x84\x89\x84\x79");
  std::string row = run.output.substr(run.output.rfind("\r\n") + 2);
  kill(job.program, SIGTSTP);
  read_until(run, "CONTINUING");
  EXPECT_EQ(read_file(dir.file("stopped")), read_file(dir.file("before")));
  // Bracketed paste went off for the stop (other requests may lie between;
  // the terminal stayed in key mode from the start, and the on of the
  // continue may have come already).
  size_t on = run.controls.find(kPasteOn);
  ASSERT_NE(on, std::string::npos);
  EXPECT_NE(run.controls.find(kPasteOff, on), std::string::npos);
  read_until(run, "\r\x1B[K" + row);
  EXPECT_EQ(run.controls.substr(run.controls.size() - kPasteOn.size()), kPasteOn);
  kill(job.program, SIGTERM);
  EXPECT_EQ(wait_exit(run), 128 + SIGTERM);
  EXPECT_TRUE(same_settings(run.initial, current_settings(run)));
}

// Whatever the command interpreter did to the terminal, the program ends
// with the user's settings; SIGTERM or SIGHUP while it runs reaches it, and
// the program then ends with 128 + the signal.
TEST(CommandInterpreter, TheTerminalAndSignalsComeBackAfterIt) {
  struct Case {
    const char* name;
    std::string command;
    int signal;  // sent once the interpreter runs; 0: none
    int status;
  };
  const Case cases[] = {
      // RUN""NING: the marker is the command's output, not its echo.
      {"stty raw -echo", "stty raw -echo; echo RUN\"\"NING", 0, 0},
      {"SIGTERM", "stty raw -echo; echo RUN\"\"NING; exec sleep 20", SIGTERM, 128 + SIGTERM},
      {"SIGHUP", "echo RUN\"\"NING; exec sleep 20", SIGHUP, 128 + SIGHUP},
      {"interpreter killed", "stty raw -echo; echo RUN\"\"NING; kill -KILL $$", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session run = at_menu({"COMSPEC=/bin/sh"});
    send(run, "r");
    read_until(run, "Command line: ");
    send(run, c.command + "\r");
    read_until(run, "RUNNING");
    if (c.signal) kill(run.pid, c.signal);
    EXPECT_EQ(wait_exit(run), c.status);
    EXPECT_TRUE(same_settings(run.initial, current_settings(run)));
    EXPECT_EQ(run.controls.substr(run.controls.size() - kPasteOff.size()), kPasteOff);
  }
}

// The interpreter's name from the environment is shown in the terminal's
// encoding.
TEST(CommandInterpreter, ANameThatCannotStartIsShownAsItIs) {
  struct Case {
    std::string name;   // in UTF-8, the terminal's encoding
    std::string shown;
  };
  const Case cases[] = {
      {"/nonexistent/\xE6\x97\xA5\xE6\x9C\xAC", "/nonexistent/\xE6\x97\xA5\xE6\x9C\xAC"},  // 日本
      // A character Shift-JIS lacks (an emoji) shows as a question mark.
      {"/nonexistent/\xF0\x9F\x98\x80x", "/nonexistent/?x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    RunOptions o;
    o.env = {"LC_ALL=ja_JP.UTF-8", "COMSPEC=" + c.name};
    Session run = start_run(o);
    read_until(run, kPromptEndUtf8);
    send(run, "r");
    read_until(run, "Command line: ");
    send(run, "\r");
    EXPECT_EQ(wait_exit(run), 1);
    EXPECT_NE(run.output.find("Can't start \"" + c.shown + "\".\a\r\n"), std::string::npos)
        << run.output;
  }
}

}  // namespace

namespace {

// True when sig no longer takes its default action in the process: it has
// a handler there, or is blocked to be taken when the process asks.
bool handles(pid_t pid, int sig) {
  std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
  for (const char* field : {"SigCgt:", "SigBlk:"}) {
    size_t at = status.find(field);
    if (at == std::string::npos) continue;
    unsigned long long mask = std::strtoull(status.c_str() + at + 7, nullptr, 16);
    if ((mask >> (sig - 1)) & 1) return true;
  }
  return false;
}

// The bytes the process has read so far, from any file.
long long bytes_read(pid_t pid) {
  std::string io = read_file("/proc/" + std::to_string(pid) + "/io");
  size_t at = io.find("rchar:");
  return at == std::string::npos ? -1 : std::atoll(io.c_str() + at + 6);
}

// SIGTERM and SIGHUP end the program also while its input is always ready
// (keys piped in faster than it takes them).
TEST(Signals, EndTheProgramWhileInputIsAlwaysReady) {
  signal(SIGPIPE, SIG_IGN);
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    RunOptions o;
    o.use_pty = false;
    o.output = Output::File;
    o.output_file = "/dev/null";
    Session run = start_run(o);
    std::atomic<bool> done{false};
    std::thread typist([&] {
      const std::string keys(65536, 'X');
      while (!done && write(run.input, keys.data(), keys.size()) > 0) {
      }
    });
    // The signal must find the program handling it (the default action
    // would give the same status) and busy taking keys.
    long long start = -1;
    for (int tries = 0; tries < 20000; ++tries, usleep(1000)) {
      if (start < 0 && handles(run.pid, sig)) start = bytes_read(run.pid);
      if (start >= 0 && bytes_read(run.pid) > start + 4 * 65536) break;
    }
    EXPECT_GE(start, 0) << "the program never took the signal over";
    EXPECT_GT(bytes_read(run.pid), start + 4 * 65536) << "the program took no keys";
    kill(run.pid, sig);
    EXPECT_EQ(wait_exit(run), 128 + sig);
    done = true;
    typist.join();
    close_input(run);
  }
}

}  // namespace
