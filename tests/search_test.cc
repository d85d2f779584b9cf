// The search dialogs s and j, driven through a pseudo-terminal and through
// pipes, screens compared byte for byte.
#include <poll.h>
#include <stdio.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/pty_driver.h"
#include "tests/screen_texts.h"
#include "tests/test_support.h"
#include "text/shift_jis_text.h"

namespace {

using namespace std::string_literals;

// A line typed at a line prompt, and one typed through the Cyrillic line
// input, ends on the screen with CR LF.

// The header line of a new file of the class g, as it is on disk.
const std::string kVerbPresentHeader = class_header('g');

// The bytes of a UTF-8 literal (the screen of a UTF-8 terminal).
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// A search under way in a pseudo-terminal: the file is named and the word
// prompt is on the screen.
struct Search {
  ScratchDir dir;
  Session run;

  // menu_key is s or j; the file words.txt holds contents.
  Search(char menu_key, const std::string& contents) {
    write_file(dir.file("words.txt"), contents);
    RunOptions o;
    o.cwd = dir.path;
    run = start_run(o);
    read_until(run, kMenu);
    send(run, std::string(1, menu_key));
    EXPECT_EQ(read_until(run, kFilePrompt), std::string(1, menu_key) + "\r\n" + kFilePrompt);
    send(run, "words.txt\r");
    const std::string& prompt = menu_key == 's' ? kRussianPrompt : kJapanesePrompt;
    EXPECT_EQ(read_until(run, prompt), "words.txt\r\n" + prompt);
  }

  // Types the word (Latin keys for s, the bytes for j) and Enter; gives
  // what the screen shows up to and including the next continue prompt.
  std::string word(const std::string& keys) {
    send(run, keys + "\r");
    return read_until(run, kContinue);
  }

  // Answers the continue prompt; gives the screen up to the next continue
  // prompt, or up to marker.
  std::string answer(char key, const std::string& marker = kContinue) {
    send(run, std::string(1, key));
    return read_until(run, marker);
  }

  // Quits from the main menu, once it is on the screen again.
  void quit() {
    send(run, "q");
    EXPECT_EQ(wait_exit(run), 0);
  }
};

TEST(SearchRussian, HeaderLineOfANewVerbFileIsSearchedFirst) {
  Search s('s', kVerbPresentHeader + shift_jis<" знать 知る,,знаю,знаешь,знает,знаем,знаете,знают,\r\n">);
  // он is typed as the keys j and y.
  EXPECT_EQ(s.word("jy"), shift_jis<"он\r\n"> + kHit + shift_jis<"он,мы,вы,они,\r\n\r\n"> + kContinue);
  // Behind it in the same line: они.
  EXPECT_EQ(s.answer('x'), "x\r\n" + kUnknown + kHit + shift_jis<"они,\r\n\r\n"> + kContinue);
  EXPECT_EQ(s.answer('x', kMenu), "x\r\n" + kUnknown + kMenu);
  s.quit();
}

TEST(SearchRussian, YesLeavesTheRestOfTheLineUnseen) {
  const std::string file = shift_jis<" знать 知る,,знаю,знаю,\r\n знать 知る,,\r\n">;
  // Another key shows the second hit in the line.
  {
    Search s('s', file);
    EXPECT_EQ(s.word("pyf."), shift_jis<"знаю\r\n"> + kHit + shift_jis<"знаю,знаю,\r\n\r\n"> + kContinue);
    EXPECT_EQ(s.answer('Y'), "Y\r\n" + kUnknown + kHit + shift_jis<"знаю,\r\n\r\n"> + kContinue);
    EXPECT_EQ(s.answer('N', kMenu), "N\r\n" + kUnknown + kMenu);
    s.quit();
  }
  // y asks for a word and goes on with the next line, even with the same
  // word: the second знаю is never shown.
  {
    Search s('s', file);
    s.word("pyf.");
    EXPECT_EQ(s.answer('y', kRussianPrompt), "y\r\n" + kRussianPrompt);
    send(s.run, "pyf.\r");
    EXPECT_EQ(read_until(s.run, kMenu), shift_jis<"знаю\r\n"> + kMenu);
    s.quit();
  }
  // A new word is searched from the next line on.
  {
    Search s('s', file);
    s.word("pyf.");
    s.answer('y', kRussianPrompt);
    EXPECT_EQ(s.word("pyfnm"), shift_jis<"знать\r\n"> + kHit + shift_jis<"знать 知る,,\r\n\r\n"> + kContinue);
    EXPECT_EQ(s.answer('n', kMenu), "n\r\n" + kMenu);
    s.quit();
  }
}

TEST(SearchRussian, NoWordEndsTheSearch) {
  // Enter alone, Ctrl-C, and Ctrl-Z before Enter: the main menu follows.
  for (std::string keys : {"\r", "\x03", "\x1A\r"}) {
    SCOPED_TRACE(testing::PrintToString(keys));
    Search s('s', kVerbPresentHeader);
    send(s.run, keys);
    read_until(s.run, kMenu);
    EXPECT_EQ(s.run.output.find(kHit), std::string::npos);
    s.quit();
  }
}

TEST(SearchJapanese, HitsNeverOverlap) {
  Search s('j', "aaaa\r\naaa\r\n");
  EXPECT_EQ(s.word("aa"), "aa\r\n" + kHit + "aaaa\r\n\r\n" + kContinue);
  EXPECT_EQ(s.answer('-'), "-\r\n" + kUnknown + kHit + "aa\r\n\r\n" + kContinue);
  EXPECT_EQ(s.answer('-'), "-\r\n" + kUnknown + kHit + "aaa\r\n\r\n" + kContinue);
  EXPECT_EQ(s.answer('-', kMenu), "-\r\n" + kUnknown + kMenu);
  s.quit();
}

TEST(SearchJapanese, AWordAcrossByte255IsFound) {
  std::string line = std::string(250, 'x') + "needle" + std::string(44, 'y');
  Search s('j', line + "\r\n");
  EXPECT_EQ(s.word("needle"),
            "needle\r\n" + kHit + "needle" + std::string(44, 'y') + "\r\n\r\n" + kContinue);
  EXPECT_EQ(s.answer('n', kMenu), "n\r\n" + kMenu);
  s.quit();
}

TEST(SearchJapanese, OnAUtf8TerminalTheRestOfTheLineStillShows) {
  // The bytes 85 40 behind the hit are no character and show as U+FFFD;
  // the rest of the line follows them.
  ScratchDir dir;
  write_file(dir.file("k.txt"), shift_jis<"検索"> + std::string("\x85\x40,xyz\r\n"));
  RunOptions o;
  o.cwd = dir.path;
  o.use_pty = false;
  o.env = {"LC_ALL=C.UTF-8"};
  int status;
  std::string out = run_piped(utf8(u8"jk.txt\n索\nxq"), &status, o);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find(utf8(u8"検索結果　: 索\uFFFD,xyz\r\n\r\ncontinue(y/n)?\r\n")),
            std::string::npos);
}

TEST(SearchJapanese, FileRulesHoldForWhatIsSearchedAndShown) {
  struct Case {
    const char* name;
    std::string file;
    std::string word;
    std::vector<std::string> hits;  // each hit's text as shown
  };
  const Case cases[] = {
      {"empty file", "", "ab", {}},
      {"Ctrl-Z first", "\x1A" "ab\r\n", "ab", {}},
      // CRs inside a line are dropped before the search: b\rc holds bc.
      {"CR inside a line", "ab\rcd\r\r\n", "bc", {"bcd\r\n\r\n"}},
      // Nothing behind a Ctrl-Z is read; the cut line has no line end.
      {"Ctrl-Z ends the text", "ab 1\r\nab 2\x1A" "ab 3\r\n", "ab",
       {"ab 1\r\n\r\n", "ab 2\r\n"}},
      {"last line without line end", "x\r\nab", "ab", {"ab\r\n"}},
      // A NUL hides nothing from the search; a hit shows its line up to
      // a NUL.
      {"NUL before a hit", "cd\0ab\r\nab\r\n"s, "ab", {"ab\r\n\r\n", "ab\r\n\r\n"}},
      {"NUL behind a hit", "ab\0cd ab\r\n"s, "ab", {"ab\r\n", "ab\r\n\r\n"}},
      {"NUL early in a long line", "x\0"s + std::string(300, 'c') + "ab\r\n", "ab",
       {"ab\r\n\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Search s('j', c.file);
    send(s.run, c.word + "\r");
    std::string expected = c.word + "\r\n";
    for (const std::string& hit : c.hits)
      expected += kHit + hit + kContinue + "z\r\n" + kUnknown;
    for (size_t i = 0; i < c.hits.size(); ++i) {
      read_until(s.run, kContinue);
      send(s.run, "z");
    }
    read_until(s.run, kMenu);
    EXPECT_EQ(s.run.output.substr(s.run.output.find(kJapanesePrompt) + kJapanesePrompt.size()),
              expected + kMenu);
    s.quit();
  }
}

TEST(SearchJapanese, YesAtTheLastLineEndsAtTheFileEnd) {
  Search s('j', "x\r\nab\r\n");
  s.word("ab");
  EXPECT_EQ(s.answer('y', kJapanesePrompt), "y\r\n" + kJapanesePrompt);
  send(s.run, "x\r");
  EXPECT_EQ(read_until(s.run, kMenu), "x\r\n" + kMenu);
  s.quit();
}

// The bytes typed into the terminal that no one has read, once at least
// count are there or after a few seconds.
std::string unread_keys(Session& run, size_t count) {
  termios raw = current_settings(run);
  cfmakeraw(&raw);
  tcsetattr(run.slave, TCSANOW, &raw);
  std::string got;
  for (int waited = 0; got.size() < count && waited < 5000; waited += 100) {
    pollfd p = {run.slave, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[64];
    ssize_t n = read(run.slave, buffer, sizeof buffer);
    if (n > 0) got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// Keys typed at a continue prompt may be read two at a time, but none of
// those typed behind the one that ends the program: they stay on the
// terminal for the shell.
TEST(SearchJapanese, KeysTypedBehindTheLastOneAreLeftToTheShell) {
  for (const std::string keys : {"nq", "xnq", "xxnq"}) {
    SCOPED_TRACE(keys);
    Search s('j', "ab\r\nab\r\nab\r\n");
    s.word("ab");
    send(s.run, keys + "ls\r");
    EXPECT_EQ(wait_exit(s.run), 0);
    EXPECT_EQ(unread_keys(s.run, 3), "ls\r");
  }
}

// Lines longer than the search's window of 1 MiB.
TEST(SearchJapanese, LongLinesAreSearchedWhole) {
  const size_t window = size_t{1} << 20;
  struct Case {
    const char* name;
    std::string line;
    std::string word;
    std::vector<std::string> hits;
  };
  const Case cases[] = {
      // Across the end of the first window.
      {"across the seam", std::string(window - 3, 'x') + "abcdef" + std::string(10, 'y') + "\r\n",
       "abcdef", {"abcdef" + std::string(10, 'y') + "\r\n\r\n"}},
      // At the end of the first window: shown to its end, once.
      {"at the window's end", std::string(window - 6, 'x') + "abcdef" + "zz\r\n", "abcdef",
       {"abcdef\r\n"}},
      // aa at the window's last two bytes; the next window begins with the
      // second a, which is not found again with the a behind it.
      {"no overlap across the seam", std::string(window - 2, 'x') + "aaa\r\n", "aa",
       {"aa\r\n"}},
      // A NUL in the first window hides nothing in the next.
      {"NUL before the seam", "x\0"s + std::string(window, 'x') + "abc\r\n", "abc",
       {"abc\r\n\r\n"}},
      {"far behind the seam", std::string(window + 5000, 'x') + "abc\r\nabc\r\n", "abc",
       {"abc\r\n\r\n", "abc\r\n\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.file("long.txt"), c.line);
    RunOptions o;
    o.cwd = dir.path;
    o.use_pty = false;
    std::string input = "jlong.txt\n" + c.word + "\n";
    for (size_t i = 0; i < c.hits.size(); ++i)
      input += "z";
    input += "q";
    int status;
    std::string out = run_piped(input, &status, o);
    EXPECT_EQ(status, 0);
    std::string expected;
    for (const std::string& hit : c.hits)
      expected += kHit + hit + kContinue + "z\r\n" + kUnknown;
    size_t at = out.find(kJapanesePrompt);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(out.substr(at + kJapanesePrompt.size()), expected + kMenu + "q\r\n");
  }
}

TEST(SearchJapanese, YesLeavesTheRestOfALongLineUnseen) {
  ScratchDir dir;
  write_file(dir.file("long.txt"), std::string(size_t{1} << 20, 'x') + "abc\r\nx\r\n");
  RunOptions o;
  o.cwd = dir.path;
  o.use_pty = false;
  int status;
  // A hit in the first window, y, and the same word again: the abc in the
  // line's next window is never shown.
  std::string out = run_piped("jlong.txt\nxxxx\nyabc\nq", &status, o);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out.find(kHit + "abc"), std::string::npos);
  EXPECT_NE(out.find(kContinue + "y\r\n" + kJapanesePrompt + kMenu + "q\r\n"), std::string::npos);
}

// The file changes at the continue prompt: cut shorter, the search ends
// where it now ends; put in its place by another file, the search goes on
// in the one it opened.
TEST(SearchJapanese, AFileCutOrReplacedUnderTheSearch) {
  std::string file = "ab 1\r\n";
  while (file.size() < (size_t{3} << 20))
    file += std::string(98, 'x') + "\r\n";
  file += "ab 2\r\n";
  struct Case {
    const char* name;
    size_t cut;               // the file's new length; none where it is replaced
    std::string after_first;  // the screen behind the first answer
  } cases[] = {
      {"cut inside the first page", 50, "x\r\n" + kUnknown + kMenu},
      {"cut far behind the hit", size_t{2} << 20, "x\r\n" + kUnknown + kMenu},
      {"replaced", 0, "x\r\n" + kUnknown + kHit + "ab 2\r\n\r\n" + kContinue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Search s('j', file);
    EXPECT_EQ(s.word("ab"), "ab\r\n" + kHit + "ab 1\r\n\r\n" + kContinue);
    const std::string path = s.dir.file("words.txt");
    if (c.cut) {
      ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.cut)), 0);
    } else {
      write_file(s.dir.file("new.txt"), "ab 3\r\n");
      ASSERT_EQ(rename(s.dir.file("new.txt").c_str(), path.c_str()), 0);
    }
    const std::string& marker = c.cut ? kMenu : kContinue;
    EXPECT_EQ(s.answer('x', marker), c.after_first);
    if (!c.cut) {
      EXPECT_EQ(s.answer('x', kMenu), "x\r\n" + kUnknown + kMenu);
    }
    s.quit();
  }
}

TEST(Search, AFileThatCannotBeOpenedEndsTheProgram) {
  for (const char* key : {"s", "j"}) {
    SCOPED_TRACE(key);
    ScratchDir dir;
    RunOptions o;
    o.cwd = dir.path;
    Session run = start_run(o);
    read_until(run, kMenu);
    send(run, key);
    read_until(run, kFilePrompt);
    send(run, "missing.txt\r");
    EXPECT_EQ(wait_exit(run), 1);
    EXPECT_EQ(run.output, kMenu + key + "\r\n" + kFilePrompt + "missing.txt\r\n" +
                              "Can't open \"missing.txt\".\a\r\n");
    EXPECT_TRUE(same_settings(run.initial, current_settings(run)));
  }
}

TEST(Search, ThroughPipes) {
  ScratchDir dir;
  write_file(dir.file("words.txt"), kVerbPresentHeader);
  RunOptions o;
  o.cwd = dir.path;
  o.use_pty = false;
  int status;
  // A word found nowhere: nothing is shown after it.
  std::string out = run_piped("swords.txt\nj,[trn\rq", &status, o);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, kMenu + "s\r\n" + kFilePrompt + kRussianPrompt + shift_jis<"объект\r\n"> + kMenu + "q\r\n");
  // The end of input at the Japanese word is no text: the search is over.
  out = run_piped("jwords.txt\n", &status, o);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, kMenu + "j\r\n" + kFilePrompt + kJapanesePrompt + kMenu);
}

}  // namespace
