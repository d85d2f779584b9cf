// velnordm.exe on a console: wine's console on a tmux window, keys sent
// with send-keys and the screen read back.  Runs when
// VELNORDM_WINDOWS_PROGRAM names velnordm.exe (the wine prefix WINEPREFIX
// with its server started); skipped otherwise.
//
// What wine cannot show, and these tests therefore leave to the unit tests
// of the key table (console_keys_test) and the display model: Ctrl-Z and
// Ctrl-\ as keys (the pty takes them as signals); the widths of kanji (wine
// counts one cell where tmux draws two); closing the window (wine sends no
// close event on a hang-up).  Ctrl-C comes from the pty as a signal too,
// so it is sent only once the keys before it are on the screen.
#include <stdlib.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "tests/pty_driver.h"
#include "text/shift_jis_text.h"

namespace {

// The screen is UTF-8: its texts are u8 literals.
std::string u(const char8_t* s) { return reinterpret_cast<const char*>(s); }

const std::string kMenuLine = u(u8"追加(a),新規(n),露語検索(s),日本語検索(j),VELNOR起動(r)？");

/// The program in a tmux window of its own, in the folder dir; its exit
/// status goes to the file "status" there (the window may close at once
/// when wine ends).
struct WindowsConsole {
  TmuxWindow window;
  std::string status_file;

  explicit WindowsConsole(const std::string& dir) : status_file(dir + "/status") {
    const char* exe = getenv("VELNORDM_WINDOWS_PROGRAM");
    const char* wine = getenv("VELNORDM_WINE");
    const char* prefix = getenv("WINEPREFIX");
    const char* locale = getenv("LC_ALL");
    std::string errors = dir + "/wine.err";
    // The shell outlives a Ctrl-C, which the pty sends to it as well.
    std::string command = "sh -c \"trap : INT; cd " + dir + " && env LC_ALL=" + (locale && *locale ? locale : "C.UTF-8") +
                          " WINEDEBUG=-all WINEPREFIX=" + (prefix ? prefix : "") + " " +
                          (wine && *wine ? wine : "/usr/lib/wine/wine64") + " " + exe + " 2>" + errors +
                          "; echo \\$? >" + status_file + "\"";
    window = tmux_start(command);
    // Wine on a busy machine now and then ends a program before its first
    // output: such a start is said and made once more.
    std::string screen = menu_or_end();
    if (screen.find(kMenuLine) == std::string::npos && !read_file(status_file).empty()) {
      std::cerr << "wine ended the program at its start (status " << atoi(read_file(status_file).c_str())
                << "): " << read_file(errors) << "; started again\n";
      tmux_stop(window);
      unlink(status_file.c_str());
      window = tmux_start(command);
      screen = menu_or_end();
    }
    EXPECT_NE(screen.find(kMenuLine), std::string::npos) << screen << read_file(errors);
  }
  ~WindowsConsole() { tmux_stop(window); }

  /// Waits until the menu is shown or the program has ended (at most 40 s,
  /// as wine may be slow to start); gives the screen.
  std::string menu_or_end() {
    std::string screen = tmux_screen(window);
    for (int i = 0; i < 400 && screen.find(kMenuLine) == std::string::npos && read_file(status_file).empty(); ++i) {
      usleep(100000);
      screen = tmux_screen(window);
    }
    return screen;
  }

  /// Sends keys, then waits for the program to end; gives its status.
  int status_after(const std::string& keys) {
    tmux_keys(window, keys);
    for (int i = 0; i < 300 && read_file(status_file).empty(); ++i) usleep(100000);
    std::string status = read_file(status_file);
    EXPECT_FALSE(status.empty()) << "the program did not end";
    return status.empty() ? -1 : atoi(status.c_str());
  }

  /// Sends keys (send-keys notation), then waits until the screen shows
  /// text (its trailing blanks are never on the screen): up to 40 s, as
  /// wine may be slow to start.
  std::string screen_after(const std::string& keys, std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (!keys.empty()) tmux_keys(window, keys);
    std::string screen = tmux_wait_for(window, text);
    if (screen.find(text) == std::string::npos) screen = tmux_wait_for(window, text);
    EXPECT_NE(screen.find(text), std::string::npos) << screen;
    return screen;
  }
};

class WindowsConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* exe = getenv("VELNORDM_WINDOWS_PROGRAM");
    if (!exe || !*exe) GTEST_SKIP() << "VELNORDM_WINDOWS_PROGRAM names no velnordm.exe";
    if (!tmux_available()) GTEST_SKIP() << "no tmux";
  }
  ScratchDir dir;
};

TEST_F(WindowsConsoleTest, MenuKeysWithoutACharacterAndQuit) {
  WindowsConsole c(dir.path);
  std::string screen = c.screen_after("", "velnor15 data manager ver.1.01\n" + kMenuLine);
  // Up is 0x00 and its scan code 0x48, H: two keys, two answers.
  c.screen_after("Up", "\nH\nUnknown option.\n");
  // Ctrl-C at a key prompt is a key like any other.  Control keys are
  // shown as their pictures, never obeyed: Escape swallows nothing.
  c.screen_after("C-c", u(u8"␃\nUnknown option.\n"));
  c.screen_after("Escape", u(u8"␛\nUnknown option.\n"));
  c.screen_after("C-g", u(u8"␇\nUnknown option.\n"));
  EXPECT_EQ(c.status_after("q"), 0);
}

TEST_F(WindowsConsoleTest, AJapaneseNameMadeAndFoundAgainCyrillicErased) {
  WindowsConsole c(dir.path);
  c.screen_after("n", u(u8"新規ﾌｧｲﾙ  : "));
  c.screen_after(u(u8"単語.txt Enter"), "(g/v/n/a/p [quit=q])");
  c.screen_after("g", u(u8"不定形     : "));
  c.screen_after("f d BSpace y", u(u8"不定形     : ан"));
  c.screen_after("Enter", u(u8"日本語意味 : "));
  // 〜 is the character 81 60 that ～ spells too.
  c.screen_after(u(u8"知る〜 Enter"), u(u8"я         : "));
  for (const char* key : {"1", "2", "3", "4", "5", "6"}) tmux_keys(c.window, std::string(key) + " Enter");
  c.screen_after("", "continue(y/n)?");
  c.screen_after("n j", u(u8"検索ﾌｧｲﾙ  : "));
  c.screen_after(u(u8"単語.txt Enter"), u(u8"検索日本語: "));
  c.screen_after(u(u8"知る Enter"), u(u8"検索結果　: 知る～,,1,2,3,4,5,6,"));
  EXPECT_EQ(c.status_after("n q"), 0);
  EXPECT_EQ(read_file(dir.file(u(u8"単語.txt"))),
            shift_jis<" , ,я,ты,он,мы,вы,они,\r\nан 知る"> + std::string("\x81\x60,,1,2,3,4,5,6,\r\n"));
}

TEST_F(WindowsConsoleTest, ALinePromptEditedThenBroken) {
  WindowsConsole c(dir.path);
  c.screen_after("n", u(u8"新規ﾌｧｲﾙ  : "));
  c.screen_after("a b c BSpace Left X Enter", u(u8"新規 \"aXb\""));
  EXPECT_EQ(c.status_after("q"), 0);
  unlink(c.status_file.c_str());

  WindowsConsole broken(dir.path);
  broken.screen_after("n", u(u8"新規ﾌｧｲﾙ  : "));
  broken.screen_after("x y", u(u8"新規ﾌｧｲﾙ  : xy"));
  EXPECT_EQ(broken.status_after("C-c"), 1);
}

TEST_F(WindowsConsoleTest, AnEmptyCommandLineStartsTheInterpreterAlone) {
  WindowsConsole c(dir.path);
  c.screen_after("r", "Command line: ");
  c.screen_after("Enter", ">");  // the interpreter's own prompt
  // The command's output, below the line typed (which shows "still" too).
  c.screen_after("e c h o Space s t i l l Enter", "echo still\nstill\n");
  EXPECT_EQ(c.status_after("e x i t Enter"), 0);
}

// The console goes on to the next row as soon as a row is full, where a
// terminal waits behind the row's last character: the cursor moves and
// the line typed on stay where the line editor means them.
TEST_F(WindowsConsoleTest, ALineThatFillsItsRowEditedAcrossTheRowEnd) {
  WindowsConsole c(dir.path);
  c.screen_after("r", "Command line: ");
  // "Command line: " and 66 characters: the 80 columns of the window.
  const std::string full = "echo 1234567890123456789012345678901234567890123456789012345678abx";
  c.screen_after("e c h o Space 1234567890123456789012345678901234567890123456789012345678abx",
                 "Command line: " + full + "\n");
  c.screen_after("Left Y", "Command line: " + full.substr(0, full.size() - 1) + "Y\nx\n");
  c.screen_after("C-a C-e z", "Y\nxz\n");
  // The interpreter's output on the row after the line's last.
  c.screen_after("Enter", "Y\nxz\n1234567890123456789012345678901234567890123456789012345678abYxz\n");
  EXPECT_EQ(c.status_after(""), 0);
}

TEST_F(WindowsConsoleTest, ControlBytesOfAFileAreShownNeverObeyed) {
  write_file(dir.file("w.txt"), shift_jis<"犬\x1b[2J\a,イヌ,\r\n">);
  WindowsConsole c(dir.path);
  c.screen_after("j", u(u8"検索ﾌｧｲﾙ  : "));
  c.screen_after("w . t x t Enter", u(u8"検索日本語: "));
  // The screen is not cleared by the Escape sequence: the menu stays.
  std::string screen = c.screen_after(u(u8"犬 Enter"), u(u8"検索結果　: 犬␛[2J␇,イヌ,"));
  EXPECT_NE(screen.find("velnor15 data manager ver.1.01"), std::string::npos);
  EXPECT_EQ(c.status_after("n q"), 0);
}

}  // namespace
