// The columns a terminal gives characters of ambiguous width (Cyrillic),
// measured the first time one is shown: through a pseudo-terminal that
// answers the cursor query or does not, and in tmux behind luit.
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/luit_check.h"
#include "tests/pty_driver.h"
#include "tests/screen_texts.h"
#include "text/shift_jis_text.h"

namespace {

const std::string kAskCursor = "\x1B[6n";

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Waits until the program has asked where the cursor is n times (at most
// 20 s).
bool wait_for_questions(Session& run, size_t n) {
  for (int i = 0; i < 2000 && count(run.controls, kAskCursor) < n; ++i) collect(run, 10);
  return count(run.controls, kAskCursor) >= n;
}

// The row a terminal shows for bytes in its encoding (UTF-8 or Shift-JIS),
// the Cyrillic letters cyrillic columns wide, as the characters from column
// 1: backspaces, carriage returns and ESC [ row ; col H move the cursor,
// ESC [ K and ESC [ J blank the rest of the row.
std::string screen_row(const std::string& bytes, bool utf8, size_t cyrillic) {
  std::vector<std::string> cells;
  size_t cursor = 0;
  for (size_t i = 0; i < bytes.size();) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == '\x1B') {
      size_t end = bytes.find_first_of("HJK", i);
      if (end == std::string::npos) break;
      if (bytes[end] != 'H') {
        if (cells.size() > cursor) cells.resize(cursor);
      } else {
        size_t semicolon = bytes.find(';', i);
        cursor = static_cast<size_t>(std::atoi(bytes.c_str() + semicolon + 1) - 1);
      }
      i = end + 1;
      continue;
    }
    if (b == '\b' || b == '\r') {
      cursor = b == '\r' ? 0 : cursor > 0 ? cursor - 1 : 0;
      ++i;
      continue;
    }
    size_t length = utf8 ? (b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1)
                         : ((b >= 0x81 && b <= 0x9F) || b >= 0xE0 ? 2 : 1);
    bool is_cyrillic = utf8 ? b == 0xD0 || b == 0xD1 : b == 0x84;
    std::string c = bytes.substr(i, length);
    i += length;
    size_t width = is_cyrillic ? cyrillic : length > 1 ? 2 : 1;
    for (size_t k = 0; k < width; ++k) {
      if (cursor >= cells.size()) cells.resize(cursor + 1, " ");
      cells[cursor++] = k == 0 ? c : "";
    }
  }
  std::string row;
  for (const std::string& c : cells) row += c;
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// A terminal says how wide it shows Cyrillic when asked (a Shift-JIS one
// behind luit one column, a Japanese UTF-8 one two).  The first letter is
// shown at once, the two questions around it, and the answers are taken
// when they come, however they come: the letter typed before them is drawn
// again by the width they tell, and Backspace then erases exactly one
// letter.  An answer said twice, or cut in pieces, is no key.
TEST(AmbiguousWidth, MeasuredWhereTheTerminalAnswers) {
  struct Case {
    const char* name;
    bool utf8;
    int width;
    std::vector<std::string> answers;  // sent one after another, 300 ms apart
    std::string shown;                 // > ан
  };
  const Case cases[] = {
      {"Shift-JIS, one column", false, 1, {"\x1B[1;3R\x1B[1;4R"}, "> \x84\x70\x84\x7E"},
      {"UTF-8, two columns", true, 2, {"\x1B[1;3R\x1B[1;5R"}, "> \xD0\xB0\xD0\xBD"},
      {"each answer said twice", false, 1, {"\x1B[1;3R\x1B[1;3R", "\x1B[1;4R\x1B[1;4R"},
       "> \x84\x70\x84\x7E"},
      {"answers cut in pieces", false, 1, {"\x1B[1", ";3R\x1B", "[1;4", "R"}, "> \x84\x70\x84\x7E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions o;
    o.argv = {CYRILLIC_PROBE, "64"};
    o.env = {c.utf8 ? "LC_ALL=ja_JP.UTF-8" : "LC_ALL=ja_JP.SJIS"};
    Session run = start_run(o);
    read_until(run, "> ");
    send(run, "f");
    read_until(run, c.shown.substr(2, c.shown.size() / 2 - 1));  // а, no answer yet
    ASSERT_TRUE(wait_for_questions(run, 2));
    send(run, "d");  // typed before the answers come
    for (size_t i = 0; i < c.answers.size(); ++i) {
      if (i > 0) usleep(300000);
      send(run, c.answers[i]);
    }
    send(run, "\x7Fy");
    read_until(run, c.shown.substr(c.shown.size() - 2));  // н
    EXPECT_EQ(screen_row(run.output, c.utf8, static_cast<size_t>(c.width)), c.shown);
    EXPECT_EQ(count(run.controls, kAskCursor), 2u);
    send(run, "\r");
    read_until(run, "TEXT 84 70 84 7e\r\n");
  }
}

// A terminal that does not answer keeps the defaults: asked twice, never
// waited for, the bytes on the screen are exactly as before (two columns
// per letter on a Shift-JIS terminal), and an answer that comes late is no
// key.
TEST(AmbiguousWidth, NoAnswerKeepsTheDefaults) {
  RunOptions o;
  o.argv = {CYRILLIC_PROBE, "64"};
  Session run = start_run(o);
  read_until(run, "> ");
  send(run, "f");
  ASSERT_TRUE(wait_for_questions(run, 2));
  read_until(run, "\x84\x70");
  send(run, "\x1B[1;3R" "d\x7Fy\r");
  read_until(run, "TEXT 84 70 84 7e\r\n");
  EXPECT_EQ(run.output.substr(0, run.seen),
            "> \x84\x70\x84\x72\b\b  \b\b\x84\x7E\r\nTEXT 84 70 84 7e\r\n");
  EXPECT_EQ(count(run.controls, kAskCursor), 2u);
}

// Answers said twice or cut in pieces, coming at a dialog's prompt, are no
// keys there: the search shows its next hit only for the key typed, and the
// first form keeps its answer.  (Two columns, as a Shift-JIS terminal gives
// a letter anyway: the screen is as without the answers.)
TEST(AmbiguousWidth, AnswersAtADialogAreNoKeys) {
  {
    SCOPED_TRACE("each answer said twice, at the search's continue prompt");
    ScratchDir dir;
    write_file(dir.file("words.txt"), shift_jis<" он,он,он,он,он,\r\n">);
    RunOptions o;
    o.cwd = dir.path;
    Session run = start_run(o);
    read_until(run, kMenu);
    send(run, "s");
    read_until(run, kFilePrompt);
    send(run, "words.txt\r");
    read_until(run, kRussianPrompt);
    send(run, "jy\r");  // он
    EXPECT_EQ(read_until(run, kContinue), shift_jis<"он\r\n"> + kHit + shift_jis<"он,он,он,он,он,\r\n\r\n"> + kContinue);
    ASSERT_TRUE(wait_for_questions(run, 2));
    send(run, "\x1B[5;13R\x1B[5;13R\x1B[5;15R\x1B[5;15R");
    send(run, "x");
    EXPECT_EQ(read_until(run, kContinue), "x\r\n" + kUnknown + kHit + shift_jis<"он,он,он,он,\r\n\r\n"> + kContinue);
    send(run, "n");
    read_until(run, kMenu);
    send(run, "q");
    EXPECT_EQ(wait_exit(run), 0);
  }
  {
    SCOPED_TRACE("an answer in two pieces 300 ms apart, at the first form");
    ScratchDir dir;
    RunOptions o;
    o.cwd = dir.path;
    Session run = start_run(o);
    read_until(run, kMenu);
    send(run, "n");
    read_until(run, " : ");
    send(run, "w.csv\r");
    read_until(run, kClassPrompt);
    send(run, "g");
    read_until(run, shift_jis<"不定形     : ">);
    send(run, "f");
    ASSERT_TRUE(wait_for_questions(run, 2));
    send(run, "\x1B[5;1");
    usleep(300000);
    send(run, "3R\x1B[5;15R");
    send(run, "d\r");
    EXPECT_EQ(read_until(run, " : "), shift_jis<"ав\r\n"> + std::string(shift_jis<"日本語意味 : ">));
    kill(run.pid, SIGTERM);
    EXPECT_EQ(wait_exit(run), 128 + SIGTERM);
  }
}

// Answers that come just after the last key are taken before the program
// gives the terminal back: none is left for the shell to read as typed.
TEST(AmbiguousWidth, AnswersDueAtTheEndAreTakenBeforeIt) {
  ScratchDir dir;
  write_file(dir.file("words.txt"), shift_jis<" он,он,\r\n">);
  RunOptions o;
  o.cwd = dir.path;
  Session run = start_run(o);
  read_until(run, kMenu);
  send(run, "swords.txt\r");
  read_until(run, kRussianPrompt);
  send(run, "jy\r");  // он
  read_until(run, kContinue);
  ASSERT_TRUE(wait_for_questions(run, 2));
  send(run, "nq");
  usleep(20000);
  send(run, "\x1B[5;13R\x1B[5;15R");
  EXPECT_EQ(wait_exit(run), 0);
  usleep(50000);  // the answers reach the terminal when nothing reads them
  // A cooked terminal counts only whole lines: what is left is counted raw.
  termios raw;
  ASSERT_EQ(tcgetattr(run.slave, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(run.slave, TCSANOW, &raw), 0);
  int left = -1;
  ASSERT_EQ(ioctl(run.slave, FIONREAD, &left), 0);
  EXPECT_EQ(left, 0) << "answers left for the shell";
}

// At a line prompt the line editor lays its line out again by a width told
// late: a Japanese UTF-8 terminal shows a Cyrillic letter two columns wide,
// and the letter typed after it stands behind both.
TEST(AmbiguousWidth, TheLineEditorTakesALateWidth) {
  ScratchDir dir;
  RunOptions o;
  o.cwd = dir.path;
  o.env = {"LC_ALL=ja_JP.UTF-8"};
  Session run = start_run(o);
  const std::string prompt = reinterpret_cast<const char*>(u8"検索ﾌｧｲﾙ  : ");
  read_until(run, "\r\n");
  send(run, "s");
  read_until(run, prompt);
  size_t row_start = run.output.size() - prompt.size();
  send(run, "\xD0\xB4");  // д
  ASSERT_TRUE(wait_for_questions(run, 2));
  send(run, "\x1B[5;13R\x1B[5;15R" "x");
  read_until(run, "x");
  EXPECT_EQ(screen_row(run.output.substr(row_start), true, 2), prompt + "\xD0\xB4x");
  send(run, "\r");
  EXPECT_EQ(wait_exit(run), 1);
  EXPECT_NE(run.output.find("Can't open \"\xD0\xB4x\".\a"), std::string::npos);
}

// Behind luit (a Shift-JIS program in a UTF-8 terminal emulator, which
// shows Cyrillic one column wide): the menu reads as Japanese, and f, d,
// Backspace, y shows ан behind the intact prompt.
TEST(AmbiguousWidth, ShiftJisProgramBehindLuitInTmux) {
  std::string missing = tmux_available() ? luit_cannot_run() : "no tmux";
  if (!missing.empty()) {
    if (in_ci()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  ScratchDir dir;
  TmuxWindow w = tmux_start("luit -encoding SJIS -- sh -c \"cd " + dir.path +
                            " && LC_ALL=ja_JP.SJIS exec " + VELNORDM_BINARY + "\"");
  const std::string menu = reinterpret_cast<const char*>(u8"追加(a),新規(n),露語検索(s)");
  EXPECT_NE(tmux_wait_for(w, menu).find(menu), std::string::npos);
  tmux_keys(w, "n");
  tmux_wait_for(w, reinterpret_cast<const char*>(u8"ﾌｧｲﾙ  :"));  // rows lose trailing blanks
  tmux_keys(w, "x.csv Enter");
  tmux_wait_for(w, "(g/v/n/a/p");
  tmux_keys(w, "g");
  const std::string question = reinterpret_cast<const char*>(u8"不定形     : ");
  tmux_wait_for(w, question.substr(0, question.size() - 1));
  tmux_keys(w, "f d BSpace y");
  const std::string typed = question + reinterpret_cast<const char*>(u8"ан");
  std::string screen = tmux_wait_for(w, typed);
  EXPECT_NE(screen.find(typed + "\n"), std::string::npos) << screen;
  tmux_stop(w);
}

}  // namespace
