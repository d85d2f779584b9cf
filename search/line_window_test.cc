#include "search/line_window.h"

#include "search/horspool.h"
#include "search/word_scan.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// A word file with the given bytes, removed at the end of the test.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string& bytes) {
    char name[] = "/tmp/line_window_testXXXXXX";
    int fd = mkstemp(name);
    path = name;
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  ~TempFile() { unlink(path.c_str()); }
};

TextReader reader;

// Every window of the file, as "text|from" ("+" behind the text of a
// window that does not end its line), nothing searched behind any hit.
std::vector<std::string> windows(const std::string& bytes, size_t bound, size_t overlap) {
  TempFile file(bytes);
  EXPECT_TRUE(open_text_reader(reader, file.path.c_str()));
  LineWindow w;
  start_windows(w, bound);
  std::vector<std::string> got;
  while (next_window(reader, w, bound, 0, overlap, nullptr))
    got.push_back(w.text + (w.line_ends ? "" : "+") + "|" + std::to_string(w.from));
  close_text_reader(reader);
  return got;
}

TEST(LineWindow, ShortLinesComeWhole) {
  using V = std::vector<std::string>;
  EXPECT_EQ(windows("ab\r\ncd\r\n", 8, 1), (V{"ab\n|0", "cd\n|0"}));
  EXPECT_EQ(windows("a\rb\r\n\r\nlast", 8, 1), (V{"ab\n|0", "\n|0", "last|0"}));
  EXPECT_EQ(windows("seven..\n", 8, 3), (V{"seven..\n|0"}));
  EXPECT_EQ(windows("", 8, 1), V{});
  EXPECT_EQ(windows("\x1A" "ab\n", 8, 1), V{});
  EXPECT_EQ(windows("ab\ncd\x1A" "ef\n", 8, 1), (V{"ab\n|0", "cd|0"}));
}

TEST(LineWindow, LongLinesComeInOverlappingWindows) {
  using V = std::vector<std::string>;
  // Each window after the first begins with the overlap bytes of the one
  // before and holds as many new bytes as fit.
  EXPECT_EQ(windows("abcdefghijklmn\nxy\n", 8, 2),
            (V{"abcdefgh+|0", "ghijklmn+|0", "mn\n|0", "xy\n|0"}));
  EXPECT_EQ(windows("abcdefghij", 8, 0), (V{"abcdefgh+|0", "ij|0"}));
  // A line of exactly the bound and no end: nothing more to read.
  EXPECT_EQ(windows("abcdefgh", 8, 3), (V{"abcdefgh+|0"}));
  // CRs are dropped before the bound is counted.
  EXPECT_EQ(windows("ab\r\r\rcdefgh\r\n", 8, 1), (V{"abcdefgh+|0", "h\n|0"}));
}

TEST(LineWindow, SearchingGoesOnBehindTheLastHitInTheNextWindow) {
  TempFile file("aaaaaaaaaa\n");
  ASSERT_TRUE(open_text_reader(reader, file.path.c_str()));
  LineWindow w;
  start_windows(w, 8);
  ASSERT_TRUE(next_window(reader, w, 8, 0, 2, nullptr));
  // A hit of aaa at 5 to 7: searching would have gone on at 8, which is
  // the third byte of the next window (it begins at byte 6).
  ASSERT_TRUE(next_window(reader, w, 8, 8, 2, nullptr));
  EXPECT_EQ(w.text, "aaaa\n");
  EXPECT_EQ(w.from, 2u);
  close_text_reader(reader);

  // A hit that ended before the overlap leaves the next window whole.
  ASSERT_TRUE(open_text_reader(reader, file.path.c_str()));
  start_windows(w, 8);
  ASSERT_TRUE(next_window(reader, w, 8, 0, 2, nullptr));
  ASSERT_TRUE(next_window(reader, w, 8, 3, 2, nullptr));
  EXPECT_EQ(w.from, 0u);
  close_text_reader(reader);
}

TEST(LineWindow, RestOfALineCanBeDropped) {
  TempFile file("abcdefghijklmnopqrst\nnext\n");
  ASSERT_TRUE(open_text_reader(reader, file.path.c_str()));
  LineWindow w;
  start_windows(w, 8);
  ASSERT_TRUE(next_window(reader, w, 8, 0, 2, nullptr));
  w.drop_rest = true;
  ASSERT_TRUE(next_window(reader, w, 8, 0, 2, nullptr));
  EXPECT_EQ(w.text, "next\n");
  EXPECT_TRUE(w.line_ends);
  EXPECT_FALSE(next_window(reader, w, 8, 0, 2, nullptr));
  close_text_reader(reader);
}

TEST(LineWindow, NulIsAByteOfTheLine) {
  using V = std::vector<std::string>;
  EXPECT_EQ(windows("ab\0cdefghijkl\nxy\n"s, 8, 2),
            (V{"ab\0cdefg+|0"s, "fghijkl\n|0", "xy\n|0"}));
}

// The window's text, with the newline behind it.
std::string text_of(const LineWindow& w) {
  return w.text + (w.newline_behind ? "\n" : "");
}

// Where a scan of the file's lines, passed over in the reader's block,
// leaves the window and its search.  A hit's line whose rest is plain text
// is taken from the hit on where the reader holds it, not read again.
TEST(LineWindow, LinesWithoutTheWordArePassedOver) {
  struct Case {
    const char* name;
    std::string bytes, word;
    std::string text;  // the first window
    size_t clean_from, clean;
    bool read;  // the line came through the line reader
  } cases[] = {
      {"hit in a later line", "xx\r\nyy\r\nzabz\r\n", "ab", "abz\n", 2, 3, false},
      {"two hits in a line", "xx\r\nab-ab\r\n", "ab", "ab-ab\n", 2, 3, false},
      {"a line end of LF alone", "xx\nab\n", "ab", "ab\n", 2, 2, false},
      {"nothing: the last line", "xx\r\nyyyy", "ab", "yyyy", 0, 3, true},
      {"lone CR", "xx\r\nyyy\ryab\r\n", "ab", "yyyyab\n", 0, 2, true},
      {"lone CR behind the hit", "xx\r\nyab\ry\r\n", "ab", "yaby\n", 0, 1, true},
      {"Ctrl-Z", "xx\r\nyyy\x1Ayab\r\n", "ab", "yyy", 0, 2, true},
      {"Ctrl-Z behind the hit", "xx\r\nyab\x1Ay\r\n", "ab", "yab", 0, 1, true},
      {"NUL before the hit", "xx\r\ny\0yab\r\n"s, "ab", "ab\n", 2, 2, false},
      {"NUL behind the hit", "xx\r\nyab\0y\r\n"s, "ab", "yab\0y\n"s, 0, 1, true},
      {"hit in the last line, no line end", "xx\r\nyab", "ab", "yab", 0, 1, true},
      {"a line longer than the window", "ab" + std::string(70, 'x') + "\r\n", "ab",
       "ab" + std::string(62, 'x'), 0, 0, true},
      {"a word with a newline", "xx\r\nab\n", "b\n", "xx\n", 0, 0, true},
      // ъ stands across т and a kanji; a line that holds it only so is
      // passed, and the search goes on behind it in the same line.
      {"on a second byte only", "\x84\x84\x8A\x9F\r\nab\x84\x8A\r\n", "\x84\x8A", "\x84\x8A\n",
       2, 2, false},
      {"on a second byte, then at a character", "\x84\x84\x8A\x9F\x84\x8A\r\n", "\x84\x8A",
       "\x84\x8A\n", 2, 2, false},
      {"on a second byte, then the end", "\x84\x84\x8A\x9F\r\nyy", "\x84\x8A", "yy", 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file(c.bytes);
    ASSERT_TRUE(open_text_reader(reader, file.path.c_str()));
    prepare_word_scan(c.word.c_str());
    LineWindow w;
    start_windows(w, 64);
    ASSERT_TRUE(next_window(reader, w, 64, 0, c.word.size() - 1, c.word.c_str()));
    EXPECT_EQ(text_of(w), c.text);
    EXPECT_EQ(w.clean_from, c.clean_from);
    EXPECT_EQ(w.clean, c.clean);
    EXPECT_EQ(!w.newline_behind, c.read);
    close_text_reader(reader);
  }
}

// Every hit's text as the search dialogs find them when no answer is y:
// the windows searched one after the other, each hit followed by a search
// behind it.
std::vector<std::string> hits_by_windows(const std::string& bytes, const std::string& word,
                                         size_t bound) {
  TempFile file(bytes);
  EXPECT_TRUE(open_text_reader(reader, file.path.c_str()));
  prepare_word_scan(word.c_str());
  size_t m = word.size();
  LineWindow w;
  start_windows(w, bound);
  std::vector<std::string> hits;
  size_t resume = 0;
  while (next_window(reader, w, bound, resume, m - 1, word.c_str())) {
    resume = 0;
    for (const char* hit = next_hit(w, w.from); hit; hit = next_hit(w, resume)) {
      hits.push_back(std::string(hit, shown_bytes(w, hit)) + (w.newline_behind ? "\n" : ""));
      resume = static_cast<size_t>(hit + m - w.text.data());
    }
  }
  close_text_reader(reader);
  return hits;
}

// The same from the rules alone: the text ends at a Ctrl-Z, CRs are
// dropped, each line is searched whole, leftmost first and behind each
// hit; a hit shows the rest of its line up to a NUL.
std::vector<std::string> hits_by_rules(const std::string& bytes, const std::string& word) {
  std::string text = bytes.substr(0, bytes.find('\x1A'));
  std::erase(text, '\r');
  std::vector<std::string> hits;
  for (size_t at = 0; at < text.size();) {
    size_t lf = text.find('\n', at);
    size_t end = lf == std::string::npos ? text.size() : lf + 1;
    std::string line = text.substr(at, end - at);
    for (size_t hit = line.find(word); hit != std::string::npos; hit = line.find(word, hit + word.size()))
      hits.push_back(line.substr(hit, line.find('\0', hit) - hit));
    at = end;
  }
  return hits;
}

TEST(LineWindow, FindsWhatTheRulesFind) {
  std::mt19937 random(7);
  // Files larger than the reader's block, of lines shorter than the bound;
  // in some, CRs inside lines and NULs; in some, a Ctrl-Z somewhere.
  const std::string common = "abcdefgh,";
  const std::string rare = "\r\r\0"s;
  for (int round = 0; round < 60; ++round) {
    std::string bytes;
    size_t size = 100000 + random() % 100000;
    while (bytes.size() < size) {
      size_t length = random() % 120;
      for (size_t i = 0; i < length; ++i) {
        unsigned r = random() % 400;
        bytes += r < rare.size() && round % 3 == 0 ? rare[r] : common[r % (round % 2 ? 3 : common.size())];
      }
      bytes += "\r\n";
    }
    if (round % 4 == 3)
      bytes.insert(random() % bytes.size(), 1, '\x1A');
    std::string word;
    size_t m = 1 + random() % 5;
    for (size_t i = 0; i < m; ++i)
      word += common[random() % (round % 2 ? 3 : common.size())];
    if (round % 5 == 4)
      word += "\n";
    SCOPED_TRACE("round " + std::to_string(round) + " word " + testing::PrintToString(word));
    std::vector<std::string> expected = hits_by_rules(bytes, word);
    EXPECT_EQ(hits_by_windows(bytes, word, 1 << 20), expected);
    // In windows shorter than the lines the same occurrences are found;
    // each hit shows no more than the rest of its window.
    std::vector<std::string> windowed = hits_by_windows(bytes, word, 64);
    ASSERT_EQ(windowed.size(), expected.size());
    for (size_t i = 0; i < windowed.size(); ++i)
      ASSERT_EQ(windowed[i], expected[i].substr(0, windowed[i].size())) << "hit " << i;
  }
}

}  // namespace
