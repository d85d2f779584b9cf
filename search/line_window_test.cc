#include "search/line_window.h"

#include <stdio.h>
#include <unistd.h>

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
  while (next_window(reader, w, bound, 0, overlap))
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
  ASSERT_TRUE(next_window(reader, w, 8, 0, 2));
  // A hit of aaa at 5 to 7: searching would have gone on at 8, which is
  // the third byte of the next window (it begins at byte 6).
  ASSERT_TRUE(next_window(reader, w, 8, 8, 2));
  EXPECT_EQ(w.text, "aaaa\n");
  EXPECT_EQ(w.from, 2u);
  close_text_reader(reader);

  // A hit that ended before the overlap leaves the next window whole.
  ASSERT_TRUE(open_text_reader(reader, file.path.c_str()));
  start_windows(w, 8);
  ASSERT_TRUE(next_window(reader, w, 8, 0, 2));
  ASSERT_TRUE(next_window(reader, w, 8, 3, 2));
  EXPECT_EQ(w.from, 0u);
  close_text_reader(reader);
}

TEST(LineWindow, RestOfALineCanBeDropped) {
  TempFile file("abcdefghijklmnopqrst\nnext\n");
  ASSERT_TRUE(open_text_reader(reader, file.path.c_str()));
  LineWindow w;
  start_windows(w, 8);
  ASSERT_TRUE(next_window(reader, w, 8, 0, 2));
  w.drop_rest = true;
  ASSERT_TRUE(next_window(reader, w, 8, 0, 2));
  EXPECT_EQ(w.text, "next\n");
  EXPECT_TRUE(w.line_ends);
  EXPECT_FALSE(next_window(reader, w, 8, 0, 2));
  close_text_reader(reader);
}

TEST(LineWindow, NulEndsTheLine) {
  auto got = windows("ab\0cdefghijkl\nxy\n"s, 8, 2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "ab\0cdefg+|0"s);
  EXPECT_EQ(got[1], "xy\n|0");
}

}  // namespace
