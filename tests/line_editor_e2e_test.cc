// The line editor of the line prompts, typed through a pseudo-terminal
// under a Shift-JIS locale (screens byte for byte) and, for what a person
// sees, in tmux under a UTF-8 locale.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/pty_driver.h"
#include "tests/screen_texts.h"
#include "text/shift_jis_text.h"

namespace {

const std::string kLeft = "\x1B[D";
const std::string kRight = "\x1B[C";
const std::string kHome = "\x1B[H";
const std::string kEnd = "\x1B[F";
const std::string kDelete = "\x1B[3~";
const std::string kUp = "\x1B[A";
const std::string kDown = "\x1B[B";

std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The program in dir at the file prompt of s, in a pseudo-terminal.
Session at_file_prompt(const ScratchDir& dir, const std::vector<std::string>& env = {}) {
  RunOptions o;
  o.cwd = dir.path;
  o.env = env;
  Session run = start_run(o);
  read_until(run, kMenu);
  send(run, "s");
  read_until(run, kFilePrompt);
  return run;
}

/// At the file prompt of `j`, after w.txt was named at the file prompt of a
/// search before.
Session at_file_prompt_after_a_name(const ScratchDir& dir) {
  write_file(dir.file("w.txt"), "x\r\n");
  Session run = at_file_prompt(dir);
  send(run, "w.txt\r");
  read_until(run, kRussianPrompt);
  send(run, "\r");
  read_until(run, kMenu);
  send(run, "j");
  read_until(run, kFilePrompt);
  return run;
}

// A name typed at the file prompt: what it shows behind the prompt,
// through the end of its row, and the name stored, which comes back in the
// message about the file that cannot be opened.
struct TypedName {
  const char* name;
  std::string typed;
  std::string shown;
  std::string stored;
};

void expect_typed_name(const TypedName& c) {
  SCOPED_TRACE(c.name);
  ScratchDir dir;
  Session run = at_file_prompt(dir);
  send(run, c.typed);
  EXPECT_EQ(wait_exit(run), 1);
  EXPECT_EQ(run.output.substr(run.output.find(kFilePrompt) + kFilePrompt.size()),
            c.shown + "Can't open \"" + c.stored + "\".\a\r\n");
  EXPECT_TRUE(same_settings(run.initial, current_settings(run)));
}

TEST(LineEditorTyped, NamesAreStoredAsShown) {
  const TypedName cases[] = {
      {"Backspace erases a whole character", shift_jis<"日本\x08語\r">, shift_jis<"日本\b\b  \b\b語\r\n">, shift_jis<"日語">},
      {"Rubout as well", shift_jis<"日本\x7F語\r">, shift_jis<"日本\b\b  \b\b語\r\n">, shift_jis<"日語">},
      {"Left, then a character inserted", shift_jis<"a日b"> + kLeft + kLeft + shift_jis<"本\r">,
       shift_jis<"a日b\b\b\b本日b\b\b\b\x1B[3C\r\n">, shift_jis<"a本日b">},
      {"Home, Right, Delete, End", shift_jis<"日本xy"> + kHome + kRight + kDelete + "z" + kEnd + "w\r",
       shift_jis<"日本xy\x1B[6D\x1B[2Cxy  \b\b\b\bzxy\b\b\x1B[2Cw\r\n">, shift_jis<"日zxyw">},
      {"Ctrl-U clears the line", "abc\x15" "d\r", "abc\b\b\b   \b\b\bd\r\n", "d"},
      {"Ctrl-W takes the word before the cursor", shift_jis<"x 日本\x17y\r">, shift_jis<"x 日本\b\b\b\b    \b\b\b\by\r\n">,
       "x y"},
      {"Ctrl-Z shows ^Z and ends the name there", "ab\x1A" "cd\r", "ab^Zcd\r\n", "ab"},
      {"keys without a character ring", "a\x1B[15~\x02" "b\r", "a\a\ab\r\n", "ab"},
      {"a full name refuses one more character", std::string(255, 'n') + shift_jis<"日m\r">,
       std::string(255, 'n') + "\a\a\r\n", std::string(255, 'n')},
  };
  for (const TypedName& c : cases) expect_typed_name(c);
}

// The editing keys as a terminal sends them: the name stored.
TEST(LineEditorTyped, EditingKeysAsTheTerminalSendsThem) {
  const std::string ctrl_left = "\x1B[1;5D", ctrl_right = "\x1B[1;5C";
  struct Keys {
    const char* name;
    std::string typed;
    std::string stored;
  };
  const Keys cases[] = {
      {"Alt-Backspace as ESC DEL", "file.txt\x1B\x7F" "csv\r", "file.csv"},
      {"Alt-B and Alt-F as ESC b, ESC f", "ab cd\x1B" "bX\x1B" "b\x1B" "bY\x1B" "fZ\r", "YabZ Xcd"},
      {"Ctrl-Left and Ctrl-Right", "ab cd" + ctrl_left + "X" + ctrl_left + ctrl_left + "Y" + ctrl_right + "Z\r",
       "YabZ Xcd"},
      {"Alt-D as ESC d, then Ctrl-Y", shift_jis<"日本.txt"> + kHome + "\x1B" "d" + kEnd + "\x19\r", shift_jis<".txt日本">},
      {"Ctrl-K, then Ctrl-U", "abcdef" + kLeft + kLeft + "\x0B" + kLeft + "\x15\r", "d"},
  };
  for (const Keys& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    Session run = at_file_prompt(dir);
    send(run, c.typed);
    EXPECT_EQ(wait_exit(run), 1);
    EXPECT_NE(run.output.find("Can't open \"" + c.stored + "\".\a\r\n"), std::string::npos) << run.output;
  }
}

TEST(LineEditorTyped, BreakAndEndOfInput) {
  {
    SCOPED_TRACE("Ctrl-C shows ^C and ends the program with status 1");
    ScratchDir dir;
    Session run = at_file_prompt(dir);
    send(run, "ab" + kLeft + "\x03");
    EXPECT_EQ(wait_exit(run), 1);
    EXPECT_EQ(run.output.substr(run.output.find(kFilePrompt) + kFilePrompt.size()), "ab\b\x1B[1C^C\r\n");
    EXPECT_TRUE(same_settings(run.initial, current_settings(run)));
  }
  {
    SCOPED_TRACE("Ctrl-D rings behind a character, and ends the input on an empty line");
    ScratchDir dir;
    Session run = at_file_prompt(dir);
    send(run, "a\x04\x08\x04");
    EXPECT_EQ(wait_exit(run), 1);
    EXPECT_EQ(run.output.substr(run.output.find(kFilePrompt) + kFilePrompt.size()),
              "a\a\b \b\r\nCan't open \"\".\a\r\n");
  }
}

TEST(LineEditorTyped, PastedTextIsTypedTextWithoutItsLineEnds) {
  const std::string start = "\x1B[200~", end = "\x1B[201~";
  const TypedName cases[] = {
      {"line ends dropped", "x" + kLeft + start + shift_jis<"日本\r\nab\n"> + end + "\r", shift_jis<"x\b日本abx\b\x1B[1C\r\n">,
       shift_jis<"日本abx">},
      {"control keys in it act on nothing", start + "a\x03\x1A\x1B[D" + end + "b\r", "\aa[Db\r\n", "a[Db"},
      {"what does not fit is left out", std::string(250, 'p') + start + shift_jis<"12日本3"> + end + "4\r",
       std::string(250, 'p') + shift_jis<"\a12日3\a\r\n">, std::string(250, 'p') + shift_jis<"12日3">},
  };
  for (const TypedName& c : cases) expect_typed_name(c);
}

TEST(LineEditorTyped, UpAndDownRecallNamesTypedEarlier) {
  ScratchDir dir;
  Session run = at_file_prompt_after_a_name(dir);
  // Down past the newest line gives back what was typed.
  send(run, "v" + kUp + kDown + kUp + "\x08\x08\x08y\r");
  EXPECT_EQ(wait_exit(run), 1);
  EXPECT_NE(run.output.find("Can't open \"w.y\".\a\r\n"), std::string::npos);
}

TEST(LineEditorTyped, CtrlRFindsANameTypedEarlier) {
  ScratchDir dir;
  Session run = at_file_prompt_after_a_name(dir);
  // Ctrl-G gives the line back; found again, Ctrl-E leaves the search at
  // the end of the name.
  send(run, "v\x12w.\x07\x08\x12w.\x05y\r");
  EXPECT_EQ(wait_exit(run), 1);
  EXPECT_NE(run.output.find("Can't open \"w.txty\".\a\r\n"), std::string::npos) << run.output;
}

// On a UTF-8 terminal a character that would come back from Shift-JIS as
// another one-byte character (‾ as ~, ¥ as \) is refused: a name holds what
// was typed.  〜 is the one character 81 60 that ～ spells too: taken, and
// shown as the line holds it.
TEST(LineEditorTyped, CharactersThatWouldChangeAreRefused) {
  ScratchDir dir;
  RunOptions o;
  o.cwd = dir.path;
  o.env = {"LC_ALL=C.UTF-8"};
  Session run = start_run(o);
  read_until(run, "quit=q");
  send(run, "s");
  const std::string prompt = utf8(u8"検索ﾌｧｲﾙ  : ");
  read_until(run, prompt);
  send(run, utf8(u8"x〜‾¥.txt\r"));
  EXPECT_EQ(wait_exit(run), 1);
  EXPECT_EQ(run.output.substr(run.output.find(prompt) + prompt.size()),
            utf8(u8"x～\a\a.txt\r\nCan't open \"x～.txt\".\a\r\n"));
}

// ---------------------------------------------------------------------------
// What a person sees, in tmux with a UTF-8 locale.

std::string row_of(const std::string& screen, const std::string& start) {
  size_t at = screen.rfind(start);
  if (at == std::string::npos) return "";
  size_t end = screen.find('\n', at);
  return screen.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// A prompt as the screen shows it before anything is typed behind it.
std::string shown(const std::string& prompt) { return prompt.substr(0, prompt.size() - 1); }

// tmux send-keys arguments: each character of text as a literal key.
std::string literal(const std::string& text) { return "-l '" + text + "'"; }

// The program in tmux, in a folder of its own, at its main menu; with
// a_shell, started from an interactive shell with job control.
struct Tmux {
  ScratchDir dir;
  TmuxWindow w;
  explicit Tmux(bool a_shell = false) {
    std::string script = dir.file("run");
    write_file(script, "#!/bin/sh\necho $$ > " + dir.file("pid") + "\ncd " + dir.path + "\nexec " +
                           VELNORDM_BINARY + "\n");
    chmod(script.c_str(), 0755);
    if (a_shell) {
      w = tmux_start("bash --norc --noprofile -i");
      tmux_keys(w, literal("PS1='$ '; " + script));
      tmux_keys(w, "Enter");
    } else {
      w = tmux_start(script);
    }
    tmux_wait_for(w, "quit=q");
  }
  ~Tmux() { tmux_stop(w); }
  pid_t pid() const { return static_cast<pid_t>(std::stoi(read_file(dir.file("pid")))); }
};


TEST(LineEditorSeen, TheScreenShowsWhatIsStored) {
  if (!tmux_available()) GTEST_SKIP() << "no tmux";
  const std::string prompt = utf8(u8"検索ﾌｧｲﾙ  : ");
  {
    SCOPED_TRACE("単語, BS, BS, x");
    Tmux t;
    tmux_keys(t.w, "s");
    tmux_wait_for(t.w, shown(prompt));
    tmux_keys(t.w, literal(utf8(u8"単語")));
    tmux_keys(t.w, "BSpace BSpace x");
    EXPECT_EQ(row_of(tmux_wait_for(t.w, prompt + "x"), prompt), prompt + "x");
  }
  {
    SCOPED_TRACE("a meaning edited in the middle");
    Tmux t;
    const std::string meaning = utf8(u8"日本語意味 : ");
    tmux_keys(t.w, "n");
    tmux_wait_for(t.w, "  :");
    tmux_keys(t.w, "w.csv Enter");
    tmux_wait_for(t.w, "g/v/n/a/p");
    tmux_keys(t.w, "n");
    tmux_wait_for(t.w, utf8(u8"名詞"));
    tmux_keys(t.w, "f Enter");
    tmux_wait_for(t.w, shown(meaning));
    tmux_keys(t.w, literal(utf8(u8"日本語")));
    tmux_keys(t.w, "Left Left BSpace x");
    EXPECT_EQ(row_of(tmux_wait_for(t.w, meaning + utf8(u8"x本語")), meaning), meaning + utf8(u8"x本語"));
  }
  {
    SCOPED_TRACE("a line longer than the width, edited back over the wrap");
    Tmux t;
    tmux_keys(t.w, "s");
    tmux_wait_for(t.w, shown(prompt));
    // The prompt takes 12 columns of 80: 68 letters fit on its row.
    tmux_keys(t.w, literal(std::string(70, 'a') + utf8(u8"日本")));
    tmux_wait_for(t.w, utf8(u8"aa日本"));
    tmux_keys(t.w, "BSpace BSpace BSpace Home Delete X");
    // Waited for whole: the row with X is drawn before the row it wraps to.
    std::string screen = tmux_wait_for(t.w, prompt + "X" + std::string(67, 'a') + "\na\n");
    EXPECT_EQ(row_of(screen, prompt), prompt + "X" + std::string(67, 'a'));
    EXPECT_EQ(screen.substr(screen.find(prompt)).find(utf8(u8"日")), std::string::npos);
    std::string next = screen.substr(screen.find('\n', screen.find(prompt)) + 1);
    EXPECT_EQ(next.substr(0, next.find('\n')), "a");
  }
}

// The rows a line of narrow and wide characters takes at columns columns,
// joined by newlines: a wide character that does not fit goes to the next
// row.
std::string wrapped(const std::string& utf8_text, int columns) {
  std::string rows, row;
  int column = 0;
  for (size_t i = 0; i < utf8_text.size();) {
    unsigned char b = static_cast<unsigned char>(utf8_text[i]);
    size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // Half-width katakana (EF BD A1 to EF BE 9F) are narrow, the other
    // characters of three bytes here wide.
    int w = n == 3 && !(b == 0xEF && static_cast<unsigned char>(utf8_text[i + 1]) >= 0xBD) ? 2 : 1;
    if (column + w > columns) {
      while (!row.empty() && row.back() == ' ') row.pop_back();
      rows += row + "\n";
      row.clear();
      column = 0;
    }
    row += utf8_text.substr(i, n);
    column += w;
    i += n;
  }
  return rows + row;
}

TEST(LineEditorSeen, AWrappedLineIsShownOnceAfterEachResize) {
  if (!tmux_available()) GTEST_SKIP() << "no tmux";
  const std::string prompt = utf8(u8"検索ﾌｧｲﾙ  : ");
  Tmux t;
  tmux_keys(t.w, "j");
  tmux_wait_for(t.w, shown(prompt));
  std::string line;
  for (int i = 0; i < 56; ++i) line += utf8(u8"日");
  tmux_keys(t.w, literal(line));
  tmux_wait_for(t.w, wrapped(prompt + line, 80));
  // After each resize a key typed shows where the cursor is: behind the line.
  for (int columns : {79, 78, 77, 76, 75, 60, 45, 100, 70}) {
    SCOPED_TRACE(columns);
    ASSERT_EQ(system((t.w.tmux + "resize-window -t t -x " + std::to_string(columns)).c_str()), 0);
    line += "x";
    tmux_keys(t.w, "x");
    std::string screen = tmux_wait_for(t.w, wrapped(prompt + line, columns) + "\n");
    EXPECT_NE(screen.find(wrapped(prompt + line, columns) + "\n"), std::string::npos) << screen;
    size_t first = screen.find(utf8(u8"検索ﾌｧｲﾙ"));
    EXPECT_EQ(screen.find(utf8(u8"検索ﾌｧｲﾙ"), first + 1), std::string::npos) << "a copy is left:\n" << screen;
  }
  // Home and a letter: the line is still one line to the editor.
  tmux_keys(t.w, "Home y");
  std::string screen = tmux_wait_for(t.w, wrapped(prompt + "y" + line, 70));
  EXPECT_NE(screen.find(wrapped(prompt + "y" + line, 70)), std::string::npos) << screen;
}

// True once the process is stopped (at most 5 s).
bool wait_stopped(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t paren = stat.rfind(')');
    if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'T') return true;
    usleep(10000);
  }
  return false;
}

TEST(LineEditorSeen, StoppedAndContinuedThePromptAndTheLineComeBack) {
  if (!tmux_available()) GTEST_SKIP() << "no tmux";
  const std::string prompt = utf8(u8"検索ﾌｧｲﾙ  : ");
  Tmux t(true);
  tmux_keys(t.w, "s");
  tmux_wait_for(t.w, shown(prompt));
  tmux_keys(t.w, literal(utf8(u8"単語.txt")));
  tmux_keys(t.w, "Left Left Left Left");
  tmux_wait_for(t.w, prompt + utf8(u8"単語.txt"));
  kill(t.pid(), SIGTSTP);
  ASSERT_TRUE(wait_stopped(t.pid()));
  // The shell takes the terminal meanwhile; the screen is cleared.
  tmux_wait_for(t.w, "Stopped");
  tmux_keys(t.w, literal("clear; fg"));
  tmux_keys(t.w, "Enter");
  // The row drawn again on the cleared screen, not the one before the stop.
  std::string screen = tmux_wait_for(t.w, prompt + utf8(u8"単語.txt"), "Stopped");
  EXPECT_EQ(row_of(screen, prompt), prompt + utf8(u8"単語.txt"));
  // The cursor is where it was: in front of the dot.
  tmux_keys(t.w, "x");
  screen = tmux_wait_for(t.w, prompt + utf8(u8"単語x.txt"));
  EXPECT_EQ(row_of(screen, prompt), prompt + utf8(u8"単語x.txt"));
}

}  // namespace
