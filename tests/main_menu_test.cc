// The main menu and the command line, driven through a pseudo-terminal and
// through pipes.
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/pty_driver.h"
#include "tests/screen_texts.h"
#include "tests/test_support.h"
#include "text/shift_jis_text.h"

namespace {

// A key outside the menu: the newline behind its echo, then the answer.
const std::string kAnswered = "\r\n" + kUnknown;

// A command interpreter that notes its arguments in a file.
std::string recording_interpreter(const ScratchDir& dir) {
  std::string path = dir.file("interpreter");
  write_file(path,
             "#!/bin/sh\n"
             "{ echo \"argc=$#\"; for a in \"$@\"; do echo \"arg=$a\"; done; } > \"" +
                 dir.file("ran") + "\"\n");
  chmod(path.c_str(), 0755);
  return path;
}

// The program in a terminal with the recording interpreter as COMSPEC,
// waiting at the "Command line: " prompt.
Session at_command_prompt(const ScratchDir& dir) {
  RunOptions o;
  o.env = {"COMSPEC=" + recording_interpreter(dir)};
  Session run = start_run(o);
  read_until(run, shift_jis<"！\r\n">);
  send(run, "r");
  EXPECT_EQ(read_until(run, "Command line: "), "r\r\nCommand line: ");
  return run;
}

TEST(MainMenu, MenuLineIsShiftJis) {
  // The bytes of the menu line, written out by hand.
  const std::string expected =
      "\x92\xC7\x89\xC1(a),\x90V\x8BK(n),\x98I\x8C\xEA\x8C\x9F\x8D\xF5(s),"
      "\x93\xFA\x96{\x8C\xEA\x8C\x9F\x8D\xF5(j),VELNOR\x8BN\x93\xAE(r)\x81H\r\n";
  Session run = start_run(RunOptions{});
  std::string shown = read_until(run, shift_jis<"！\r\n">);
  EXPECT_EQ(shown, kMenu);
  EXPECT_NE(shown.find(expected), std::string::npos);
  send(run, "q");
  EXPECT_EQ(wait_exit(run), 0);
  EXPECT_EQ(run.output, kMenu + "q\r\n");
  EXPECT_TRUE(same_settings(run.initial, current_settings(run)));
}

TEST(MainMenu, KeysOutsideTheMenuGiveTheMenuAgain) {
  struct Case {
    const char* name;
    std::string typed;
    std::string echoed;  // what the menu shows for it, visit after visit
  };
  const Case cases[] = {
      {"upper Q", "Q", "Q" + kAnswered},
      {"upper A", "A", "A" + kAnswered},
      // Enter only returns the cursor; every other control key is shown as
      // ^ and a letter, never obeyed by the terminal.
      {"Enter", "\r", "\r" + kAnswered},
      {"Ctrl-C", "\x03", "^C" + kAnswered},
      {"Ctrl-Z", "\x1A", "^Z" + kAnswered},
      {"Ctrl-S", "\x13", "^S" + kAnswered},
      {"Ctrl-G", "\x07", "^G" + kAnswered},
      {"Ctrl-N", "\x0E", "^N" + kAnswered},
      {"Ctrl-J", "\n", "^J" + kAnswered},
      {"Tab", "\t", "^I" + kAnswered},
      {"erase key", "\x7F", "^H" + kAnswered},
      {"Up arrow", "\x1B[A", std::string(1, '\0') + kAnswered + kMenu + "H" + kAnswered},
      {"Ctrl+Up", "\x1B[1;5A", std::string(1, '\0') + kAnswered + kMenu + "\x8D" + kAnswered},
      {"F5 (Linux console)", "\x1B[[E", std::string(1, '\0') + kAnswered + kMenu + "?" + kAnswered},
      {"Delete", "\x1B[3~", std::string(1, '\0') + kAnswered + kMenu + "S" + kAnswered},
      {"unknown sequence", "\x1B[99~", std::string(1, '\0') + kAnswered + kMenu + std::string(1, '\0') + kAnswered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session run = start_run(RunOptions{});
    read_until(run, shift_jis<"！\r\n">);
    send(run, c.typed);
    std::string shown = read_until(run, c.echoed + kMenu);
    EXPECT_EQ(shown, c.echoed + kMenu);
    send(run, "q");
    EXPECT_EQ(wait_exit(run), 0);
  }
}

// Escape is shown as ^[: raw, it would start a sequence on the terminal
// that swallows what follows it.
TEST(MainMenu, EscapeAloneIsAKeyAndSwallowsNothing) {
  Session run = start_run(RunOptions{});
  read_until(run, shift_jis<"！\r\n">);
  send(run, "\x1B");
  EXPECT_EQ(read_until(run, kMenu), "^[" + kAnswered + kMenu);
  // Escape followed at once by a control key: both are keys of their own.
  send(run, "\x1B\r");
  EXPECT_EQ(read_until(run, kMenu), "^[" + kAnswered + kMenu);
  EXPECT_EQ(read_until(run, kMenu), "\r" + kAnswered + kMenu);
  send(run, "q");
  EXPECT_EQ(wait_exit(run), 0);
}

TEST(MainMenu, AltF10EndsAsQ) {
  Session run = start_run(RunOptions{});
  read_until(run, shift_jis<"！\r\n">);
  send(run, "\x1B[21;3~");
  EXPECT_EQ(wait_exit(run), 0);
  EXPECT_EQ(run.output, kMenu + std::string(1, '\0') + kAnswered + kMenu + "q\r\n");
  // Alt with a letter is a key without a character too: Alt+X is 0x00 0x2D.
  Session alt = start_run(RunOptions{});
  read_until(alt, shift_jis<"！\r\n">);
  send(alt, "\x1Bx");
  read_until(alt, kMenu);
  EXPECT_EQ(read_until(alt, kMenu), "-" + kAnswered + kMenu);
  send(alt, "q");
  EXPECT_EQ(wait_exit(alt), 0);
}

TEST(CommandLine, RunsTheLineThroughComspecAndEnds) {
  ScratchDir dir;
  Session run = at_command_prompt(dir);
  send(run, "echo 'a  b' ; ls\r");
  EXPECT_EQ(wait_exit(run), 0);
  EXPECT_EQ(read_file(dir.file("ran")), "argc=2\narg=-c\narg=echo 'a  b' ; ls\n");
  EXPECT_TRUE(same_settings(run.initial, current_settings(run)));
}

TEST(CommandLine, EmptyLineStartsTheInterpreterAlone) {
  ScratchDir dir;
  Session run = at_command_prompt(dir);
  send(run, "\r");
  EXPECT_EQ(wait_exit(run), 0);
  EXPECT_EQ(read_file(dir.file("ran")), "argc=0\n");
}

TEST(CommandLine, WithoutComspecTheSystemShellRunsIt) {
  ScratchDir dir;
  int status;
  run_piped("recho made > " + dir.file("out") + "\n", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(dir.file("out")), "made\n");
}

TEST(CommandLine, BreakAtThePromptEndsWithStatusOne) {
  ScratchDir dir;
  Session run = at_command_prompt(dir);
  send(run, "ls\x03");
  EXPECT_EQ(wait_exit(run), 1);
  EXPECT_FALSE(file_exists(dir.file("ran")));
  EXPECT_TRUE(same_settings(run.initial, current_settings(run)));
}

TEST(CommandLine, AnInterpreterThatCannotStartIsReported) {
  int status;
  RunOptions o;
  o.env = {"COMSPEC=/nonexistent/interpreter"};
  std::string out = run_piped("rls\n", &status, o);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("Can't start \"/nonexistent/interpreter\".\a\r\n"), std::string::npos);
}

TEST(CommandLine, AnOverlongLineIsRefusedAndNothingRuns) {
  ScratchDir dir;
  RunOptions o;
  o.env = {"COMSPEC=" + recording_interpreter(dir)};
  int status;
  std::string out = run_piped("r" + std::string(300, 'x') + "\nq", &status, o);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(file_exists(dir.file("ran")));
  EXPECT_NE(out.find("Command line: The line is too long: at most 255 bytes.\a\r\n" + kMenu),
            std::string::npos);
  // 255 bytes still fit.
  run_piped("r" + std::string(255, 'y') + "\n", &status, o);
  EXPECT_EQ(read_file(dir.file("ran")), "argc=2\narg=-c\narg=" + std::string(255, 'y') + "\n");
}

TEST(CommandLine, LineTypedAheadIsReadWhole) {
  ScratchDir dir;
  RunOptions o;
  o.env = {"COMSPEC=" + recording_interpreter(dir)};
  Session run = start_run(o);
  read_until(run, shift_jis<"！\r\n">);
  send(run, "recho ahead\r");
  EXPECT_EQ(wait_exit(run), 0);
  EXPECT_EQ(read_file(dir.file("ran")), "argc=2\narg=-c\narg=echo ahead\n");
  // It is shown behind its prompt, and Enter ends the row.
  EXPECT_EQ(run.output.substr(kMenu.size()), "r\r\nCommand line: echo ahead\r\n");
  // Typed ahead in part: the rest is typed at the prompt.
  Session part = start_run(o);
  read_until(part, shift_jis<"！\r\n">);
  send(part, "recho pa");
  EXPECT_EQ(read_until(part, "echo pa"), "r\r\nCommand line: echo pa");
  send(part, "rt\r");
  EXPECT_EQ(wait_exit(part), 0);
  EXPECT_EQ(read_file(dir.file("ran")), "argc=2\narg=-c\narg=echo part\n");
}

TEST(Signals, TerminalComesBackAndStatusTellsTheSignal) {
  struct Case {
    int sig;
    int status;
  };
  for (Case c : {Case{SIGTERM, 143}, Case{SIGHUP, 129}, Case{SIGINT, 1}}) {
    SCOPED_TRACE(c.sig);
    Session run = start_run(RunOptions{});
    read_until(run, shift_jis<"！\r\n">);
    kill(run.pid, c.sig);
    EXPECT_EQ(wait_exit(run), c.status);
    EXPECT_TRUE(same_settings(run.initial, current_settings(run)));
  }
  // In the middle of a line read too.
  Session run = start_run(RunOptions{});
  read_until(run, shift_jis<"！\r\n">);
  send(run, "r");
  read_until(run, "Command line: ");
  send(run, "ech");
  read_until(run, "ech");  // the line editor has the keys
  kill(run.pid, SIGTERM);
  EXPECT_EQ(wait_exit(run), 143);
  EXPECT_TRUE(same_settings(run.initial, current_settings(run)));
}

TEST(Pipes, KeysAndLinesComeFromOneStream) {
  int status;
  EXPECT_EQ(run_piped("q", &status), kMenu + "q\r\n");
  EXPECT_EQ(status, 0);
  // The end of input at a key read ends the program as q does.
  EXPECT_EQ(run_piped("Q", &status), kMenu + "Q" + kAnswered + kMenu);
  EXPECT_EQ(status, 0);
  // 0x03 in the stream is an ordinary key.
  EXPECT_EQ(run_piped("\x03q", &status), kMenu + "\x03" + kAnswered + kMenu + "q\r\n");
}

TEST(Encoding, OtherTerminalsSeeTheirOwnEncoding) {
  int status;
  RunOptions utf8;
  utf8.env = {"LC_ALL=C.UTF-8"};
  std::string out = run_piped("q", &status, utf8);
  const std::string menu_line = reinterpret_cast<const char*>(
      u8"追加(a),新規(n),露語検索(s),日本語検索(j),VELNOR起動(r)？\r\n");
  EXPECT_NE(out.find(menu_line), std::string::npos);
  RunOptions euc;
  euc.env = {"LC_ALL=ja_JP.eucJP"};
  out = run_piped("q", &status, euc);
  EXPECT_NE(out.find("\xC4\xC9\xB2\xC3(a)"), std::string::npos);  // 追加 in EUC-JP
  // The C locale counts as UTF-8; so does an unset locale.
  RunOptions c;
  c.env = {"LC_ALL=C"};
  out = run_piped("q", &status, c);
  EXPECT_NE(out.find("\xE8\xBF\xBD\xE5\x8A\xA0(a)"), std::string::npos);
}

TEST(Encoding, LinesReachTheSystemInItsEncoding) {
  ScratchDir dir;
  RunOptions utf8;
  utf8.env = {"LC_ALL=ja_JP.UTF-8"};
  utf8.cwd = dir.path;
  int status;
  run_piped(std::string("r") + "echo x > \xE5\x8D\x98\xE8\xAA\x9E.txt\n", &status, utf8);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(file_exists(dir.file("\xE5\x8D\x98\xE8\xAA\x9E.txt")));  // 単語.txt
  // A character Shift-JIS cannot hold refuses the line; nothing runs.
  std::string out = run_piped("recho \xF0\x9F\x98\x80 > smile\nq", &status, utf8);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(file_exists(dir.file("smile")));
  EXPECT_NE(out.find("Shift-JIS cannot store"), std::string::npos);
}

// A line read from a pipe with a character that Shift-JIS would store as
// another one-byte character (¥ as \, ‾ as ~) is refused, as a line typed on
// a terminal: nothing runs, no file is made.
TEST(Encoding, CharactersStoredAsAnotherRefuseTheLine) {
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"overline in a command", "recho \xE2\x80\xBE > made\nq"},
      {"yen sign in a command", "recho \xC2\xA5 > made\nq"},
      {"yen sign in a new file's name", "n\xC2\xA5made\nq"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    RunOptions utf8;
    utf8.env = {"LC_ALL=C.UTF-8"};
    utf8.cwd = dir.path;
    int status;
    std::string out = run_piped(c.input, &status, utf8);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find(": Shift-JIS cannot store a character of that line.\a\r\nvelnor15"), std::string::npos)
        << printable(out);
    EXPECT_FALSE(file_exists(dir.file("made")));
    EXPECT_FALSE(file_exists(dir.file("\\made")));
    EXPECT_FALSE(file_exists(dir.file("\xC2\xA5made")));
  }
}

// The characters of JIS X 0208 that Unicode spells two ways are taken in
// either spelling, from a pipe and from a terminal, and stored as their
// one Shift-JIS code.
const struct {
  const char* utf8;     // the two spellings
  const char* shift_jis;
} kTwoSpellings[] = {
    {"\xE3\x80\x9C" "\xEF\xBD\x9E", "\x81\x60"},  // 〜 ～
    {"\xE2\x88\x92" "\xEF\xBC\x8D", "\x81\x7C"},  // − －
    {"\xE2\x80\x96" "\xE2\x88\xA5", "\x81\x61"},  // ‖ ∥
    {"\xC2\xA2" "\xEF\xBF\xA0", "\x81\x91"},      // ¢ ￠
    {"\xC2\xA3" "\xEF\xBF\xA1", "\x81\x92"},      // £ ￡
    {"\xC2\xAC" "\xEF\xBF\xA2", "\x81\xCA"},      // ¬ ￢
};

/// The record of a verb of the class g with this meaning and no forms.
std::string bare_record(const std::string& meaning) {
  return class_header('g') + shift_jis<"ити "> + meaning + ",,,,,,,,\r\n";
}

TEST(Encoding, CharactersOfTwoSpellingsAreStoredAsTheirOneCode) {
  std::string typed, stored;
  for (const auto& c : kTwoSpellings) {
    typed += c.utf8;
    stored += std::string(c.shift_jis) + c.shift_jis;
  }
  // In EUC-JP: 〜 − ‖ ¢ £ ¬, which EUC-JP has only in this spelling.
  const std::string euc = "\xA1\xC1\xA1\xDD\xA1\xC2\xA1\xF1\xA1\xF2\xA2\xCC";
  const struct {
    const char* locale;
    std::string typed;
    std::string stored;
  } cases[] = {
      {"LC_ALL=C.UTF-8", typed, stored},
      {"LC_ALL=ja_JP.eucJP", euc, "\x81\x60\x81\x7C\x81\x61\x81\x91\x81\x92\x81\xCA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    ScratchDir dir;
    RunOptions o;
    o.env = {c.locale};
    o.cwd = dir.path;
    int status;
    run_piped("nw.csv\ngbnb\r" + c.typed + "\n\r\r\r\r\r\rnq", &status, o);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(printable(read_file(dir.file("w.csv"))), printable(bare_record(c.stored)));
  }
}

// A name or a command line reaches the system in the spelling typed,
// whichever of the two a character has: a file beside it in the other
// spelling is another file.
TEST(Encoding, NamesAndCommandsKeepTheSpellingTyped) {
  const std::string wave = "\xE3\x80\x9C", full_tilde = "\xEF\xBD\x9E";  // 〜 ～
  const std::string minus = "\xE2\x88\x92", full_minus = "\xEF\xBC\x8D";  // − －
  const std::string dash = "\xE2\x80\x94", bar = "\xE2\x80\x95";  // — ―
  const std::string word = "gbnb\rx\n\r\r\r\r\r\rn";  // a verb of the class g, its meaning x
  ScratchDir dir;
  RunOptions utf8;
  utf8.env = {"LC_ALL=C.UTF-8"};
  utf8.cwd = dir.path;
  int status;
  run_piped("nc" + wave + ".csv\n" + word + "nc" + full_tilde + ".csv\n" + word + "nd" + minus + ".csv\n" +
                word + "ne" + dash + ".csv\n" + word + "q",
            &status, utf8);
  EXPECT_EQ(status, 0);
  for (const std::string& name : {"c" + wave, "c" + full_tilde, "d" + minus, "e" + dash})
    EXPECT_TRUE(file_exists(dir.file(name + ".csv"))) << name;
  EXPECT_FALSE(file_exists(dir.file("d" + full_minus + ".csv")));
  EXPECT_FALSE(file_exists(dir.file("e" + bar + ".csv")));
  // The file is found by the name typed.
  write_file(dir.file("a" + wave + ".csv"), class_header('g'));
  run_piped("sa" + wave + ".csv\nbnb\rq", &status, utf8);
  EXPECT_EQ(status, 0);
  std::string out = run_piped("recho [" + wave + "][" + full_minus + "]\n", &status, utf8);
  EXPECT_NE(out.find("[" + wave + "][" + full_minus + "]\n"), std::string::npos) << printable(out);
}

// A NUL in a name or a command line refuses the line, with the bell: what
// runs or opens is never less than was typed.
TEST(Encoding, ANulRefusesANameOrACommandLine) {
  using namespace std::string_literals;
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"a command", "recho kept\0 > o2; echo dropped > o1\nq"s},
      {"a file to search", "sw.csv\0junk\nq"s},
      {"a new file", "nw.csv\0junk\nq"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.file("w.csv"), class_header('g'));
    RunOptions o;
    o.cwd = dir.path;
    int status;
    std::string out = run_piped(c.input, &status, o);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find(": A name or a command line holds no NUL.\a\r\nvelnor15"), std::string::npos)
        << printable(out);
    EXPECT_FALSE(file_exists(dir.file("o1")));
    EXPECT_FALSE(file_exists(dir.file("o2")));
    EXPECT_EQ(read_file(dir.file("w.csv")), class_header('g'));
  }
}

/// The program in a tmux window (UTF-8), in dir, started from an
/// interactive shell when a_shell is set (then its pid is in dir/pid); it
/// waits at the main menu.
TmuxWindow tmux_in(const ScratchDir& dir, bool a_shell) {
  std::string script = dir.file("run");
  write_file(script, "#!/bin/sh\necho $$ > " + dir.file("pid") + "\ncd " + dir.path + "\nexec " +
                         VELNORDM_BINARY + "\n");
  chmod(script.c_str(), 0755);
  TmuxWindow w = tmux_start(a_shell ? "bash --norc --noprofile -i" : script);
  if (a_shell) {
    tmux_keys(w, "-l \"PS1='$ '; " + script + "\"");
    tmux_keys(w, "Enter");
  }
  tmux_wait_for(w, "quit=q");
  return w;
}

TEST(Encoding, CharactersOfTwoSpellingsTypedInATerminal) {
  if (!tmux_available()) GTEST_SKIP() << "no tmux";
  std::string typed, stored;
  for (const auto& c : kTwoSpellings) {
    typed += c.utf8;
    stored += std::string(c.shift_jis) + c.shift_jis;
  }
  ScratchDir dir;
  TmuxWindow w = tmux_in(dir, false);
  // The screen's rows come without their trailing blanks.
  tmux_keys(w, "n");
  tmux_wait_for(w, reinterpret_cast<const char*>(u8"新規ﾌｧｲﾙ  :"));
  tmux_keys(w, "w.csv Enter");
  tmux_wait_for(w, "g/v/n/a/p");
  tmux_keys(w, "g b n b Enter");
  tmux_wait_for(w, reinterpret_cast<const char*>(u8"日本語意味 :"));
  tmux_keys(w, "-l '" + typed + "'");
  tmux_keys(w, "Enter Enter Enter Enter Enter Enter Enter");
  tmux_wait_for(w, "continue(y/n)?");
  tmux_keys(w, "n");
  tmux_wait_for(w, "n\nvelnor15");
  tmux_stop(w);
  EXPECT_EQ(printable(read_file(dir.file("w.csv"))), printable(bare_record(stored)));
}

// Through a pipe every byte the program writes reaches the reader as it is,
// in the locale's encoding too: a key's echo, and the control bytes of a
// word file's text (no pictures, no blanks for a Tab).
TEST(Encoding, PipesGetTheBytesThemselves) {
  ScratchDir dir;
  write_file(dir.file("k.txt"), "key\x1B[31m\x81\x60\tx\x07\r\n");
  for (const char* locale : {"LC_ALL=C.UTF-8", "LC_ALL=ja_JP.SJIS"}) {
    SCOPED_TRACE(locale);
    bool utf8 = std::string(locale).find("UTF") != std::string::npos;
    RunOptions o;
    o.cwd = dir.path;
    o.env = {locale};
    int status;
    std::string out = run_piped("\x1B\x07jk.txt\nkey\nn\x0eq", &status, o);
    EXPECT_EQ(status, 0);
    const std::string hit = utf8 ? reinterpret_cast<const char*>(u8"検索結果　: key\x1B[31m～\tx\x07\r\n")
                                 : kHit + "key\x1B[31m\x81\x60\tx\x07\r\n";
    EXPECT_NE(out.find(hit), std::string::npos) << printable(out);
    EXPECT_NE(out.find("\n\x1B\r\nUnknown"), std::string::npos) << printable(out);
    EXPECT_NE(out.find("\x07\r\nUnknown"), std::string::npos) << printable(out);
    EXPECT_NE(out.find("\x0E\r\nUnknown"), std::string::npos) << printable(out);
  }
}

// Output to a pipe goes in blocks of 1024 bytes, which may end inside a
// two-byte character: the character arrives whole all the same.  (Of the
// two lines one puts every block end inside a character.)
TEST(Encoding, ACharacterCutByABlockArrivesWhole) {
  std::string dogs, dogs_utf8;
  for (int i = 0; i < 1500; ++i) {
    dogs += shift_jis<"犬">;
    dogs_utf8 += reinterpret_cast<const char*>(u8"犬");
  }
  for (const std::string& before : {std::string("key"), std::string("keya")}) {
    SCOPED_TRACE(before);
    ScratchDir dir;
    write_file(dir.file("k.txt"), before + dogs + "\r\n");
    RunOptions o;
    o.cwd = dir.path;
    o.env = {"LC_ALL=C.UTF-8"};
    int status;
    std::string out = run_piped("jk.txt\nkey\nnq", &status, o);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find(before + dogs_utf8 + "\r\n"), std::string::npos);
  }
}

// What a person sees in an ordinary UTF-8 terminal.
TEST(MainMenu, ReadableInAUtf8Terminal) {
  if (!tmux_available()) GTEST_SKIP() << "no tmux";
  TmuxWindow w = tmux_start(VELNORDM_BINARY);
  const std::string menu = reinterpret_cast<const char*>(
      u8"velnor15 data manager ver.1.01\n"
      u8"追加(a),新規(n),露語検索(s),日本語検索(j),VELNOR起動(r)？\n"
      u8"Please keyin (a/n/s/j/r [quit=q])！\n");
  std::string screen = tmux_wait_for(w, menu);
  EXPECT_EQ(screen.substr(0, menu.size()), menu);
  // Escape at the menu shows as a picture of itself, not a raw control byte.
  tmux_keys(w, "Escape");
  screen = tmux_wait_for(w, "Unknown option.");
  const std::string escape_shown = reinterpret_cast<const char*>(u8"！\n␛\nUnknown option.\n");
  EXPECT_NE(screen.find(escape_shown), std::string::npos) << screen;
  // So do the bell and Backspace, which would ring or move the cursor.
  tmux_keys(w, "C-g");
  const std::string bell_shown = reinterpret_cast<const char*>(u8"！\n␇\nUnknown option.\n");
  EXPECT_NE(tmux_wait_for(w, bell_shown).find(bell_shown), std::string::npos);
  tmux_keys(w, "C-h");
  const std::string backspace_shown = reinterpret_cast<const char*>(u8"！\n␈\nUnknown option.\n");
  EXPECT_NE(tmux_wait_for(w, backspace_shown).find(backspace_shown), std::string::npos);
  tmux_stop(w);
}


// Stopped and continued (as by Ctrl-Z in a shell and fg), the program takes
// the terminal over again, whatever was done to it meanwhile.
TEST(Signals, AfterAStopTheTerminalIsTakenAgain) {
  Session run = start_run(RunOptions{});
  read_until(run, shift_jis<"！\r\n">);
  send(run, "X");  // the terminal is now in key mode
  read_until(run, shift_jis<"！\r\n">);
  kill(run.pid, SIGSTOP);
  int raw;
  ASSERT_EQ(waitpid(run.pid, &raw, WUNTRACED), run.pid);  // stopped now
  termios cooked = run.initial;  // a shell puts its own settings back
  tcsetattr(run.slave, TCSANOW, &cooked);
  kill(run.pid, SIGCONT);
  ASSERT_EQ(waitpid(run.pid, &raw, WCONTINUED), run.pid);
  // A key sent before the program has taken the terminal again would wait
  // in the cooked terminal's line for an Enter.
  for (long long end = now_ms() + 20000; current_settings(run).c_lflag & ICANON && now_ms() < end;) usleep(1000);
  EXPECT_FALSE(current_settings(run).c_lflag & ICANON) << "the terminal was not taken again";
  send(run, "q");  // a single key, no Enter: read as a key again
  EXPECT_EQ(wait_exit(run), 0);
  EXPECT_TRUE(same_settings(run.initial, current_settings(run)));
}


// Stopped by SIGTSTP at the menu and continued by the shell's fg on a
// cleared screen, the program shows the menu being answered again.
TEST(Signals, AfterAStopAndFgTheMenuIsShownAgain) {
  if (!tmux_available()) GTEST_SKIP() << "no tmux";
  ScratchDir dir;
  TmuxWindow w = tmux_in(dir, true);
  tmux_keys(w, "X");
  tmux_wait_for(w, "Unknown option.");
  pid_t pid = static_cast<pid_t>(std::stoi(read_file(dir.file("pid"))));
  kill(pid, SIGTSTP);
  tmux_wait_for(w, "Stopped");
  tmux_keys(w, "-l 'clear; fg'");
  tmux_keys(w, "Enter");
  const std::string shown = reinterpret_cast<const char*>(
      u8"Unknown option.\n"
      u8"velnor15 data manager ver.1.01\n"
      u8"追加(a),新規(n),露語検索(s),日本語検索(j),VELNOR起動(r)？\n"
      u8"Please keyin (a/n/s/j/r [quit=q])！\n");
  std::string screen = tmux_wait_for(w, shown, "Stopped");
  EXPECT_NE(screen.find(shown), std::string::npos) << screen;
  // It still waits for its key: q ends it.
  tmux_keys(w, "q");
  const std::string quit = reinterpret_cast<const char*>(u8"！\nq\n$");
  EXPECT_NE(tmux_wait_for(w, quit).find(quit), std::string::npos);
  tmux_stop(w);
}

// Waits until the program has taken all its piped input and is blocked
// waiting for more (in a read of standard input, or a poll): whatever it
// writes before its next read is written by then.
void wait_until_waiting_for_input(Session& run) {
  const std::string syscall = "/proc/" + std::to_string(run.pid) + "/syscall";
  for (int tries = 0; tries < 20000; ++tries, usleep(1000)) {
    int unread = -1;
    if (ioctl(run.input, FIONREAD, &unread) != 0 || unread != 0) continue;
    // The call it is blocked in and its arguments, or "running".
    std::string now = read_file(syscall);
    char* rest = nullptr;
    long number = std::strtol(now.c_str(), &rest, 10);
    if (rest == now.c_str()) continue;
    long first = std::strtol(rest, nullptr, 16);
    if ((number == SYS_read && first == 0) || number == SYS_ppoll || number == SYS_pselect6)
      return collect(run, 20);  // what came meanwhile
  }
  ADD_FAILURE() << "the program did not wait for input";
}

// To a pipe or a file the output goes in blocks of 1024 bytes, and the rest
// at the end; to a terminal, every prompt before the next read.
TEST(Pipes, OutputGoesInBlocks) {
  RunOptions o;
  o.use_pty = false;
  Session run = start_run(o);
  wait_until_waiting_for_input(run);
  EXPECT_EQ(run.output, "");  // the menu is less than a block
  send(run, "QQQQQQQQ");  // eight menus more: more than a block
  std::string all = kMenu;
  for (int i = 0; i < 8; ++i) all += "Q" + kAnswered + kMenu;
  ASSERT_GT(all.size(), 1024u);
  ASSERT_LT(all.size(), 2048u);
  read_until(run, all.substr(0, 1024));
  wait_until_waiting_for_input(run);
  EXPECT_EQ(run.output, all.substr(0, 1024));  // one block; the program waits
  send(run, "q");
  close_input(run);
  EXPECT_EQ(wait_exit(run), 0);
  EXPECT_EQ(run.output, all + "q\r\n");
}


// Keys typed ahead of a line prompt, all at once with the key before it,
// are keys for the line editor like any others.
TEST(CommandLine, KeysTypedAheadAreEditedAsTyped) {
  struct Case {
    const char* name;
    std::string typed;  // after the r
    std::string shown;  // behind the prompt
    int status;
    std::string ran;
  };
  const Case cases[] = {
      {"erase", "echo ab\x7F" "c\r", "echo ab\b \bc\r\n", 0, "argc=2\narg=-c\narg=echo ac\n"},
      {"kill", "junk\x15" "ls\r", "junk\b\b\b\b    \b\b\b\bls\r\n", 0, "argc=2\narg=-c\narg=ls\n"},
      {"break", "ls\x03", "ls^C\r\n", 1, ""},
      {"end of input at once", "\x04", "\r\n", 0, "argc=0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    RunOptions o;
    o.env = {"COMSPEC=" + recording_interpreter(dir)};
    Session run = start_run(o);
    read_until(run, shift_jis<"！\r\n">);
    send(run, "r" + c.typed);
    EXPECT_EQ(wait_exit(run), c.status);
    EXPECT_EQ(run.output.substr(kMenu.size()), "r\r\nCommand line: " + c.shown);
    EXPECT_EQ(read_file(dir.file("ran")), c.ran);
    EXPECT_TRUE(same_settings(run.initial, current_settings(run)));
  }
}

// Keys typed before the program has taken the terminal, its Enters turned
// into LF by the cooked terminal, are read as typed; keys typed once it
// holds the terminal are not changed: a Ctrl-J stays a Ctrl-J.
TEST(MainMenu, KeysTypedBeforeTheTerminalIsTakenAreReadAsTyped) {
  ScratchDir dir;
  write_file(dir.file("words.txt"),
             class_header('g') + shift_jis<"знать 知る,,знаю,знаешь,знает,знаем,знаете,знают,\r\n">);
  RunOptions o;
  o.cwd = dir.path;
  // The program starts only once the keys wait in the cooked terminal.
  o.argv = {"/bin/sh", "-c", std::string("while [ ! -e go ]; do sleep 0.01; done; exec ") + VELNORDM_BINARY};
  Session run = start_run(o);
  const std::string keys = "swords.txt\rpyf.\r";  // знаю
  send(run, keys);
  int waiting = 0;
  for (long long end = now_ms() + 20000; now_ms() < end; usleep(1000))
    if (ioctl(run.slave, FIONREAD, &waiting) == 0 && waiting == static_cast<int>(keys.size())) break;
  ASSERT_EQ(waiting, static_cast<int>(keys.size())) << "the keys did not wait in the terminal";
  write_file(dir.file("go"), "");
  const std::string hit = kHit + shift_jis<"знаю,знаешь,знает,знаем,знаете,знают,\r\n\r\n"> + kContinue;
  std::string shown = read_until(run, hit);
  EXPECT_NE(shown.find(kRussianPrompt + shift_jis<"знаю\r\n"> + hit), std::string::npos) << printable(shown);
  send(run, "n");
  read_until(run, kMenu);
  send(run, "swords.txt\r");
  read_until(run, kRussianPrompt);
  send(run, "\npyf.\r");
  EXPECT_EQ(read_until(run, kContinue), shift_jis<"\aзнаю\r\n"> + hit);
  send(run, "n");
  read_until(run, kMenu);
  send(run, "q");
  EXPECT_EQ(wait_exit(run), 0);
}

// Started with more descriptors open than a wait on select can look at,
// the program still waits for its keys and ends as asked.
TEST(MainMenu, StartsWithManyDescriptorsOpen) {
  RunOptions o;
  // The shell itself in a locale it has.
  o.argv = {"/usr/bin/env", "LC_ALL=C", "/bin/bash", "-c",
            std::string("ulimit -n 4096 && for i in $(seq 3 1100); do eval \"exec $i</dev/null\"; done && "
                        "exec env LC_ALL=ja_JP.SJIS ") +
                VELNORDM_BINARY};
  Session run = start_run(o);
  read_until(run, kMenu);
  send(run, "X");
  read_until(run, kMenu);
  send(run, "q");
  EXPECT_EQ(wait_exit(run), 0);
  EXPECT_EQ(run.output, kMenu + "X" + kAnswered + kMenu + "q\r\n");
}

}  // namespace
