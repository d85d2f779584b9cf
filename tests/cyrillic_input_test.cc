// The Cyrillic line input typed through a pseudo-terminal under a Shift-JIS
// locale: the bytes stored and every byte shown, exactly.
//
// A text such as shift_jis<"ав"> holds the bytes 84 70 84 72 the program
// must produce.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/luit_check.h"
#include "tests/pty_driver.h"
#include "tests/test_support.h"
#include "text/shift_jis_text.h"

namespace {

const std::string kEnterEcho = "\r\n";
const std::string kPrompt = "> ";
const std::string kLetterRubout = "\b\b  \b\b";
const std::string kByteRubout = "\b \b";

// Key sequences as the terminal sends them.
const std::string kF1 = "\x1bOP";           // 00 3B: 3B is the key ;
const std::string kAltF1 = "\x1b[1;3P";     // 00 68: 68 is the key h
const std::string kCtrlPgUp = "\x1b[5;5~";  // 00 84: 84 is a lead byte
const std::string kUp = "\x1b[A";           // 00 48

// " 84 70 ..." for the bytes of text.
std::string hex(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    char h[4];
    std::snprintf(h, sizeof h, " %02x", c);
    out += h;
  }
  return out;
}

std::string text_result(const std::string& stored) { return "TEXT" + hex(stored); }
std::string no_text_result(const std::string& stored) { return "NOTEXT" + hex(stored); }

// The probe, asking for one line after another into a buffer of capacity.
class Probe {
 public:
  explicit Probe(size_t capacity, std::vector<std::string> env = {}) {
    RunOptions options;
    options.argv = {CYRILLIC_PROBE, std::to_string(capacity)};
    options.env = std::move(env);
    run_ = start_run(options);
    read_until(run_, kPrompt);
  }
  ~Probe() {
    kill(run_.pid, SIGTERM);
    wait_exit(run_);
  }

  /// Types keys and gives all that was shown up to the next prompt.
  std::string type(const std::string& keys) {
    send(run_, keys);
    return read_until(run_, "\r\n" + kPrompt);
  }

  Session& run() { return run_; }

 private:
  Session run_;
};

// The keys of the layout's keys from to to (a keyboard row), and their letters.
std::string row_keys(size_t from, size_t to) {
  std::string keys;
  for (size_t i = from; i < to; ++i) keys += kRussianKeys[i].key;
  return keys;
}
std::string row_letters(size_t from, size_t to) {
  std::string letters;
  for (size_t i = from; i < to; ++i) letters += kRussianKeys[i].letter;
  return letters;
}

struct Case {
  const char* name;
  std::string keys;
  std::string echo;    // what the line shows, the newline behind it included
  std::string result;  // the probe's report
};

void check_lines(Probe& probe, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex(probe.type(c.keys)), hex(c.echo + c.result + "\r\n" + kPrompt));
  }
}

TEST(CyrillicInput, EveryLetterKeyAndKeysStoredAsTheyAre) {
  Probe probe(64);
  check_lines(probe, {
      {"top row", row_keys(0, 12) + "\r", row_letters(0, 12) + kEnterEcho,
       text_result(row_letters(0, 12))},
      {"middle row", row_keys(12, 24) + "\r", row_letters(12, 24) + kEnterEcho,
       text_result(row_letters(12, 24))},
      {"bottom row", row_keys(24, 33) + "\r", row_letters(24, 33) + kEnterEcho,
       text_result(row_letters(24, 33))},
      {"uppercase, digits, other signs", "FQZ09-=^\\/ \r", "FQZ09-=^\\/ " + kEnterEcho,
       text_result("FQZ09-=^\\/ ")},
      {"half-width katakana is one byte", shift_jis<"ｱf\r">, shift_jis<"ｱа"> + kEnterEcho,
       text_result(shift_jis<"ｱа">)},
      {"Enter at once gives the empty text", "\r", kEnterEcho, text_result("")},
  });
}

TEST(CyrillicInput, ControlKeys) {
  Probe probe(64);
  check_lines(probe, {
      {"key without a character: bell, second byte dropped",
       kF1 + kAltF1 + kCtrlPgUp + "f" + kUp + "\r", shift_jis<"\a\a\aа\a"> + kEnterEcho,
       text_result(shift_jis<"а">)},
      {"Ctrl-C ends the line with no text", "fd\x03", shift_jis<"ав^C"> + kEnterEcho,
       no_text_result(shift_jis<"ав">)},
      {"Ctrl-C on a line emptied again", "f\b\x03", shift_jis<"а"> + kLetterRubout + "^C" + kEnterEcho,
       no_text_result("")},
      {"Ctrl-Z is stored, the line gives no text", "\x1a\r", "^Z" + kEnterEcho,
       no_text_result("\x1a")},
      {"keys after Ctrl-Z are stored", "f\x1a" "d\r", shift_jis<"а^Zв"> + kEnterEcho,
       no_text_result(shift_jis<"а\x1a" "в">)},
      {"Backspace does not undo Ctrl-Z", "\x1a\b\r", "^Z" + kLetterRubout + kEnterEcho,
       no_text_result("")},
      {"Tab is stored, shown as ^I", "\tf\r", shift_jis<"^Iа"> + kEnterEcho, text_result(shift_jis<"\tа">)},
      {"Ctrl letters and the other control bytes", "\x01\x02\x1c\x1f\r",
       "^A^B.." + kEnterEcho, text_result("\x01\x02\x1c\x1f")},
      // A line end stored in an answer would split its record in two.
      {"Ctrl-J is refused", "f\x0a\r", shift_jis<"а\a"> + kEnterEcho, text_result(shift_jis<"а">)},
      // A NUL typed (Ctrl-@, Ctrl-Space) is the key Ctrl-@, 00 03: refused
      // whole, and the key after it is a key.
      {"NUL, then Enter: the empty text", std::string("\0\r", 2), "\a" + kEnterEcho,
       text_result("")},
      {"NUL, then a letter", std::string("\0f\r", 3), shift_jis<"\aа"> + kEnterEcho, text_result(shift_jis<"а">)},
  });
}

// Pasted text goes in as it is, shown as typed: no key becomes a letter.
TEST(CyrillicInput, Paste) {
  const std::string start = "\x1b[200~", end = "\x1b[201~";
  {
    Probe probe(64);
    check_lines(probe, {
        {"Russian stays Russian", start + shift_jis<"привет"> + end + "\r", shift_jis<"привет"> + kEnterEcho,
         text_result(shift_jis<"привет">)},
        {"Latin stays Latin, among typed letters", "f" + start + "fd 1" + end + "d\r",
         shift_jis<"аfd 1в"> + kEnterEcho, text_result(shift_jis<"аfd 1в">)},
        {"line ends dropped, control bytes left out with one bell",
         start + shift_jis<"да\r\nнет\t\x1b\x7f!"> + end + "\r", shift_jis<"данет!\a"> + kEnterEcho,
         text_result(shift_jis<"данет!">)},
        {"a character that cannot be stored is left out", start + shift_jis<"д"> + std::string(1, '\0') + shift_jis<"а"> + end + "\r",
         shift_jis<"да\a"> + kEnterEcho, text_result(shift_jis<"да">)},
        {"Backspace takes a pasted letter whole", start + shift_jis<"да"> + end + "\b\r",
         shift_jis<"да"> + kLetterRubout + kEnterEcho, text_result(shift_jis<"д">)},
    });
  }
  {
    Probe probe(5);
    check_lines(probe, {
        {"what does not fit is left out", start + shift_jis<"дaнет"> + end + "\r", shift_jis<"дa\a"> + kEnterEcho,
         text_result(shift_jis<"дa">)},
    });
  }
}

// On a UTF-8 terminal a character broken off by a byte that cannot
// continue it is one refused key; that byte is a key of its own.
TEST(CyrillicInput, BrokenCharacterOnUtf8) {
  Probe probe(64, {"LC_ALL=ja_JP.UTF-8"});
  EXPECT_EQ(hex(probe.type("\xd0" "f\r")),
            hex("\a\xd0\xb0" + kEnterEcho + text_result(shift_jis<"а">) + "\r\n" + kPrompt));
}

TEST(CyrillicInput, Escape) {
  Probe probe(64);
  send(probe.run(), "\x1b");
  read_until(probe.run(), ".");
  EXPECT_EQ(probe.type("\r"), kEnterEcho + text_result("\x1b") + "\r\n" + kPrompt);
}

TEST(CyrillicInput, Backspace) {
  Probe probe(64);
  check_lines(probe, {
      {"a letter goes whole", "f\b\r", shift_jis<"а"> + kLetterRubout + kEnterEcho, text_result("")},
      {"typed again after it", "fd\by\r", shift_jis<"ав"> + kLetterRubout + shift_jis<"н"> + kEnterEcho,
       text_result(shift_jis<"ан">)},
      {shift_jis<"a blank after т goes alone">, "n \b\r", shift_jis<"т "> + kByteRubout + kEnterEcho,
       text_result(shift_jis<"т">)},
      {shift_jis<"the second т goes, the first stays">, "nn\b\r", shift_jis<"тт"> + kLetterRubout + kEnterEcho,
       text_result(shift_jis<"т">)},
      // A Ctrl key shows as ^ and its letter: both columns go with it.
      {"Tab blanks both its columns", "\t\b\r", "^I" + kLetterRubout + kEnterEcho, text_result("")},
      {"so does any Ctrl key", "\x15\x17\x01\b\b\b\r",
       "^U^W^A" + kLetterRubout + kLetterRubout + kLetterRubout + kEnterEcho, text_result("")},
      {"a byte shown as one full stop blanks one", "\x1c\x1f\b\b\r",
       ".." + kByteRubout + kByteRubout + kEnterEcho, text_result("")},
      {"nothing on an empty line", "\b\bf\b\b\r", shift_jis<"а"> + kLetterRubout + kEnterEcho,
       text_result("")},
      {"back over mixed characters", "n\tnz\b\b\b\bf\r",
       shift_jis<"т^Iтя"> + kLetterRubout + kLetterRubout + kLetterRubout + kLetterRubout + shift_jis<"а"> +
           kEnterEcho,
       text_result(shift_jis<"а">)},
  });
}

// A two-byte character that reaches the program as it is (an input method,
// a Russian keyboard layout) is one character: its second byte is no key.
TEST(CyrillicInput, TwoByteCharactersTypedAsTheyAre) {
  Probe probe(64);
  check_lines(probe, {
      {"second byte 69 is not the key i", shift_jis<"ナi\r">, shift_jis<"ナш"> + kEnterEcho, text_result(shift_jis<"ナш">)},
      {"removed whole", shift_jis<"ナ\b\r">, shift_jis<"ナ"> + kLetterRubout + kEnterEcho, text_result("")},
      {"second byte that is also a lead byte", shift_jis<"亜f\b\b\r">,
       shift_jis<"亜а"> + kLetterRubout + kLetterRubout + kEnterEcho, text_result("")},
      {"a Cyrillic letter typed as it is", shift_jis<"аn\b\r">, shift_jis<"ат"> + kLetterRubout + kEnterEcho,
       text_result(shift_jis<"а">)},
      {"a lead byte without its second byte is refused", "\x84\r", "\a" + kEnterEcho,
       text_result("")},
  });
}

// Nothing is ever stored past the buffer (the probe reports OVERRUN if a
// byte behind it changes); keys that would not fit ring the bell.
TEST(CyrillicInput, FullBuffer) {
  {
    SCOPED_TRACE("capacity 5: two letters and the NUL");
    Probe probe(5);
    check_lines(probe, {
        {"a third letter is refused", "fdy\r", shift_jis<"ав\a"> + kEnterEcho, text_result(shift_jis<"ав">)},
        {"so is a one-byte key", "fdA\r", shift_jis<"ав\a"> + kEnterEcho, text_result(shift_jis<"ав">)},
        {"Backspace makes room again", "fdy\by\r", shift_jis<"ав\a"> + kLetterRubout + shift_jis<"н"> + kEnterEcho,
         text_result(shift_jis<"ан">)},
        {"Ctrl-Z still ends the text", "fd\x1a\r", shift_jis<"ав^Z"> + kEnterEcho, no_text_result(shift_jis<"ав">)},
        {"Ctrl-C still ends the line", "fd\x03", shift_jis<"ав^C"> + kEnterEcho, no_text_result(shift_jis<"ав">)},
        {"a two-byte character: one bell, its second byte dropped with it", shift_jis<"fdナ\r">,
         shift_jis<"ав\a"> + kEnterEcho, text_result(shift_jis<"ав">)},
    });
  }
  {
    SCOPED_TRACE("capacity 6: one byte more");
    Probe probe(6);
    check_lines(probe, {
        {"a one-byte key fits behind two letters", "fdAB\r", shift_jis<"авA\a"> + kEnterEcho,
         text_result(shift_jis<"авA">)},
        {"a letter fits behind a byte and a letter", "fAdy\r", shift_jis<"аAв\a"> + kEnterEcho,
         text_result(shift_jis<"аAв">)},
    });
  }
  {
    SCOPED_TRACE("capacity 1: only the empty text");
    Probe probe(1);
    check_lines(probe, {
        {"every key refused", "f\x01\r", "\a\a" + kEnterEcho, text_result("")},
    });
  }
}

std::string first_line(const std::string& screen) { return screen.substr(0, screen.find('\n')); }

// On a UTF-8 terminal a Cyrillic letter takes one column; Backspace must
// still erase exactly that letter and leave the prompt alone.
TEST(CyrillicInput, Utf8TerminalInTmux) {
  if (!tmux_available()) GTEST_SKIP() << "no tmux";
  TmuxWindow w = tmux_start(std::string(CYRILLIC_PROBE) + " 64");
  // The screen shows lines without their trailing blanks.
  EXPECT_EQ(first_line(tmux_wait_for(w, ">")), ">");
  tmux_keys(w, "f d BSpace y");
  const std::string typed = reinterpret_cast<const char*>(u8"> ан");
  EXPECT_EQ(first_line(tmux_wait_for(w, typed)), typed);
  tmux_stop(w);
}


// The row the screen shows for the prompt last written.
std::string last_prompt_row(const std::string& screen) {
  size_t at = screen.rfind("\n> ");
  at = at == std::string::npos ? 0 : at + 1;
  return screen.substr(at, screen.find('\n', at) - at);
}

int cursor_column(const TmuxWindow& w) {
  std::string column;
  if (FILE* p = popen((w.tmux + "display -p -t t '#{cursor_x}'").c_str(), "r")) {
    char buf[32];
    while (fgets(buf, sizeof buf, p)) column += buf;
    pclose(p);
  }
  return column.empty() ? -1 : std::atoi(column.c_str());
}

// After a control key and Backspace over it, the row and the cursor are
// those of the stored text: nothing of the key's ^ and letter stays, the
// letters behind it join those before.  window: the probe at its prompt.
void check_control_keys_seen(const TmuxWindow& w) {
  struct Case {
    const char* key;   // in tmux send-keys notation
    const char* echo;  // what the line shows for it
    const char* result;
  };
  const Case cases[] = {
      {"Tab", "^I", "TEXT"},      {"C-u", "^U", "TEXT"}, {"C-w", "^W", "TEXT"},
      {"C-a", "^A", "TEXT"},      {"Escape", ".", "TEXT"},
      {"C-z", "^Z", "NOTEXT"},  // the text is still ended
  };
  const std::string ego = reinterpret_cast<const char*>(u8"его");
  char digit = '1';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string typed = std::string("> ") + digit + ego;
    // Digit, его, the key twice with Backspace over each, then Backspace
    // over о and о again.
    tmux_keys(w, std::string(1, digit) + " t u j " + c.key);
    tmux_wait_for(w, typed + c.echo);
    tmux_keys(w, "BSpace");
    tmux_wait_for(w, typed, c.echo);
    tmux_keys(w, c.key);
    tmux_wait_for(w, typed + c.echo);
    tmux_keys(w, "BSpace BSpace j");
    std::string screen = tmux_wait_for(w, typed, c.echo);
    EXPECT_EQ(last_prompt_row(screen), typed) << screen;
    EXPECT_EQ(cursor_column(w), 6);
    tmux_keys(w, "Enter");
    const std::string result = std::string(c.result) + " 3" + digit + " 84 75 84 73 84 80\n>";
    screen = tmux_wait_for(w, result);
    EXPECT_NE(screen.find(result), std::string::npos) << screen;
    ++digit;
  }
}

TEST(CyrillicInput, ControlKeysSeenOnUtf8InTmux) {
  if (!tmux_available()) GTEST_SKIP() << "no tmux";
  TmuxWindow w = tmux_start(std::string(CYRILLIC_PROBE) + " 64");
  tmux_wait_for(w, ">");
  check_control_keys_seen(w);
  tmux_stop(w);
}

// The same on a Shift-JIS terminal: the program behind luit, which shows
// Cyrillic one column wide.
TEST(CyrillicInput, ControlKeysSeenOnShiftJisBehindLuitInTmux) {
  std::string missing = tmux_available() ? luit_cannot_run() : "no tmux";
  if (!missing.empty()) {
    if (in_ci()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  TmuxWindow w = tmux_start("luit -encoding SJIS -- sh -c \"LC_ALL=ja_JP.SJIS exec " +
                            std::string(CYRILLIC_PROBE) + " 64\"");
  tmux_wait_for(w, ">");
  check_control_keys_seen(w);
  tmux_stop(w);
}

}  // namespace
