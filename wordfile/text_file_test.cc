#include "wordfile/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/program_end.h"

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

/// A name in /tmp that no file has.
struct ScratchName {
  std::string path;
  ScratchName() {
    TempFile file("");
    path = file.path;
  }
};

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void write_whole(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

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

namespace {

std::string file_bytes(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0)
    return bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<size_t>(n));
  close(fd);
  return bytes;
}

/// Appends one record in three write groups, as the entry form does.
void append_record(const std::string& path, const char* first, const char* rest) {
  RecordAppend record;
  ASSERT_TRUE(begin_record(record, path.c_str()));
  ASSERT_TRUE(write_record_text(record, first));
  ASSERT_TRUE(close_record(record));
  ASSERT_TRUE(reopen_record(record));
  ASSERT_TRUE(write_record_text(record, " m,,"));
  ASSERT_TRUE(close_record(record));
  ASSERT_TRUE(reopen_record(record));
  ASSERT_TRUE(write_record_text(record, rest));
  ASSERT_TRUE(finish_record(record));
}

TEST(RecordAppend, WhereTheRecordGoes) {
  // The Ctrl-Z first of the last 128 bytes, and one byte before them.
  const std::string mark_in_reach = "a\x1a" + std::string(127, 'b');
  const std::string mark_far_back = "a\x1a" + std::string(128, 'b');
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  } cases[] = {
      {"empty file", "", "x m,,y,\r\n"},
      {"after the last line end", "h,\r\n", "h,\r\nx m,,y,\r\n"},
      {"last line without line end", "h,", "h,x m,,y,\r\n"},
      {"Ctrl-Z end mark", "h,\r\n\x1a", "h,\r\nx m,,y,\r\n"},
      {"first Ctrl-Z of the last 128 bytes", "h,\r\n\x1ajunk\x1a\r\n", "h,\r\nx m,,y,\r\n"},
      {"Ctrl-Z first of the last 128 bytes", mark_in_reach, "ax m,,y,\r\n"},
      {"Ctrl-Z before the last 128 bytes", mark_far_back, mark_far_back + "x m,,y,\r\n"},
  };
  for (const Case& c : cases) {
    TempFile file(c.before);
    append_record(file.path, "x", "y,\n");
    EXPECT_EQ(file_bytes(file.path), c.after) << c.what;
  }
}

TEST(RecordAppend, EndOfProgramPutsTheFileBack) {
  // A record broken off in its second write group: the file comes back
  // byte for byte, the end mark and what followed it included.
  for (std::string before : {std::string("h,\r\nw,\r\n"), std::string("h,\r\n\x1a\x1a tail")}) {
    TempFile file(before);
    EXPECT_EXIT(
        {
          RecordAppend record;
          begin_record(record, file.path.c_str());
          write_record_text(record, "x");
          close_record(record);
          reopen_record(record);
          write_record_text(record, " meaning");
          end_program(1);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EQ(file_bytes(file.path), before);
  }
}

TEST(RecordAppend, WhatCannotBeOpened) {
  RecordAppend record;
  EXPECT_FALSE(begin_record(record, "/nonexistent/folder/file.csv"));
  EXPECT_FALSE(begin_record(record, "/tmp"));
  ScratchName missing;
  EXPECT_FALSE(begin_record(record, missing.path.c_str()));
  EXPECT_FALSE(exists(missing.path));

  // Deleted between two write groups: not created again.
  TempFile file("h,\r\n");
  ASSERT_TRUE(begin_record(record, file.path.c_str()));
  ASSERT_TRUE(close_record(record));
  unlink(file.path.c_str());
  EXPECT_FALSE(reopen_record(record));
  EXPECT_FALSE(exists(file.path));
  clear_unfinished_file();
}

TEST(RecordAppend, OnlyARegularFileIsAWordFile) {
  RecordAppend record;
  EXPECT_FALSE(begin_record(record, "/dev/full"));
  EXPECT_FALSE(begin_record(record, "/tmp"));
  TextReader reader;
  EXPECT_FALSE(open_text_reader(reader, "/dev/zero"));
  TextWriter writer;
  EXPECT_FALSE(create_text_file(writer, "/dev/null"));
}

TEST(TextWriter, CreatesWithLineEndsAsCrLf) {
  TempFile file("old content\r\n");
  TextWriter writer;
  ASSERT_TRUE(create_text_file(writer, file.path.c_str()));
  ASSERT_TRUE(write_text_file(writer, "a,\nb,\n"));
  ASSERT_TRUE(close_text_file(writer));
  EXPECT_EQ(file_bytes(file.path), "a,\r\nb,\r\n");
  EXPECT_FALSE(create_text_file(writer, "/nonexistent/folder/file.csv"));
}

TEST(Backup, CopiesAnExistingFile) {
  TempFile file(std::string("h,\r\n\x84\x70,\r\n\x1a", 11));
  std::string backup = file.path + ".bak";
  write_whole(backup, "an older backup");
  ASSERT_TRUE(back_up_text_file(file.path.c_str(), backup.c_str()));
  EXPECT_EQ(file_bytes(backup), file_bytes(file.path));
  unlink(backup.c_str());
}

TEST(Backup, NothingToCopy) {
  ScratchName missing;
  std::string backup = missing.path + ".bak";
  EXPECT_TRUE(back_up_text_file(missing.path.c_str(), backup.c_str()));
  TempFile empty("");
  EXPECT_TRUE(back_up_text_file(empty.path.c_str(), backup.c_str()));
  EXPECT_FALSE(exists(backup));
}

TEST(Backup, FailureLeavesTheFileAlone) {
  TempFile file("h,\r\nw,\r\n");
  EXPECT_FALSE(back_up_text_file(file.path.c_str(), "/nonexistent/folder/file.bak"));
  EXPECT_FALSE(back_up_text_file(file.path.c_str(), "/dev/full"));
  // A backup name that leads back to the file itself.
  std::string link = file.path + ".bak";
  ASSERT_EQ(symlink(file.path.c_str(), link.c_str()), 0);
  EXPECT_FALSE(back_up_text_file(file.path.c_str(), link.c_str()));
  unlink(link.c_str());
  EXPECT_EQ(file_bytes(file.path), "h,\r\nw,\r\n");
}

}  // namespace
