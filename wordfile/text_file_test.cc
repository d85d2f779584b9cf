#include "wordfile/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct TempFile {
  std::string path;
  explicit TempFile(const std::string& bytes) {
    char name[] = "/tmp/text_file_test.XXXXXX";
    int fd = mkstemp(name);
    path = name;
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0)
        break;
      done += static_cast<size_t>(n);
    }
    close(fd);
  }
  ~TempFile() { unlink(path.c_str()); }
};

/// Every line the reader gives, each read with max_bytes.
std::vector<std::string> read_all(const std::string& bytes, size_t max_bytes = 1 << 30) {
  TempFile file(bytes);
  auto reader = std::make_unique<TextReader>();
  std::vector<std::string> lines;
  EXPECT_TRUE(open_text_reader(*reader, file.path.c_str()));
  std::string line;
  while (read_text_line(*reader, line, max_bytes)) {
    lines.push_back(line);
    line.clear();
  }
  close_text_reader(*reader);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(TextReader, DosTextRules) {
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"empty file", "", {}},
      {"CR LF lines", "ab,\r\ncd,\r\n", {"ab,\n", "cd,\n"}},
      {"bare LF lines", "ab\ncd\n", {"ab\n", "cd\n"}},
      {"last line without line end", "ab\r\ncd", {"ab\n", "cd"}},
      {"CR wherever it stands", "\ra\rb\r\r\nc\r", {"ab\n", "c"}},
      {"line of CRs alone", "\r\r\r\n", {"\n"}},
      {"CRs alone at the end", "a\n\r\r", {"a\n"}},
      {"Ctrl-Z ends the text", "ab\r\n\x1a" "cd\r\n", {"ab\n"}},
      {"Ctrl-Z inside a line", "ab\x1a" "cd\r\n", {"ab"}},
      {"Ctrl-Z first", std::string("\x1a" "ab\n"), {}},
      {"NUL and high bytes kept", std::string("\x00\x84\x70\xff\n", 5), {std::string("\x00\x84\x70\xff\n", 5)}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(read_all(c.bytes), c.lines) << c.what;
}

TEST(TextReader, MaxBytesSplitsLongLines) {
  EXPECT_EQ(read_all("abcdef\n", 3), (Lines{"abc", "def", "\n"}));
  // CRs dropped do not count.
  EXPECT_EQ(read_all("a\r\rbc\r\nd", 2), (Lines{"ab", "c\n", "d"}));
  EXPECT_EQ(read_all("ab\ncd\n", 3), (Lines{"ab\n", "cd\n"}));
}

TEST(TextReader, LinesAcrossBlocks) {
  // A CR LF split between the first and second block, a line spanning the
  // boundary, and a Ctrl-Z in the third block.
  std::string first(65535, 'x');
  first += "\r\nyy";
  std::string second(65536 - 2, 'z');
  std::string bytes = first + second + "\r\n" + std::string(70000, 'w') + "\x1a" + "junk\n";
  Lines lines = read_all(bytes);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(65535, 'x') + "\n");
  EXPECT_EQ(lines[1], "yy" + second + "\n");
  EXPECT_EQ(lines[2], std::string(70000, 'w'));
}

TEST(TextReader, ManyShortLines) {
  std::string bytes;
  for (int i = 0; i < 50000; ++i)
    bytes += std::to_string(i) + ",\r\n";
  Lines lines = read_all(bytes, 255);
  ASSERT_EQ(lines.size(), 50000u);
  EXPECT_EQ(lines[0], "0,\n");
  EXPECT_EQ(lines[49999], "49999,\n");
}

TEST(TextReader, AppendsToWhatTheLineHolds) {
  TempFile file("b\n");
  auto reader = std::make_unique<TextReader>();
  ASSERT_TRUE(open_text_reader(*reader, file.path.c_str()));
  std::string line = "a";
  EXPECT_TRUE(read_text_line(*reader, line, 255));
  EXPECT_EQ(line, "ab\n");
  EXPECT_FALSE(read_text_line(*reader, line, 255));
  EXPECT_EQ(line, "ab\n");
  close_text_reader(*reader);
}

TEST(TextReader, WhatCannotBeOpened) {
  auto reader = std::make_unique<TextReader>();
  EXPECT_FALSE(open_text_reader(*reader, "/tmp"));
  EXPECT_FALSE(open_text_reader(*reader, "/nonexistent/folder/file.csv"));
  EXPECT_FALSE(open_text_reader(*reader, ""));
}

TEST(TextReader, ReadErrorEndsTheText) {
  auto reader = std::make_unique<TextReader>();
  TempFile file("abc\n");
  ASSERT_TRUE(open_text_reader(*reader, file.path.c_str()));
  // A descriptor open for writing only: every read fails.
  close(reader->fd);
  reader->fd = open("/dev/null", O_WRONLY);
  std::string line;
  EXPECT_FALSE(read_text_line(*reader, line, 255));
  EXPECT_TRUE(reader->ended);
  close_text_reader(*reader);
}

}  // namespace
