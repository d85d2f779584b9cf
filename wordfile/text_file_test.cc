#include "wordfile/text_file.h"
#include "wordfile/file_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/program_end.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace {

// Owns its file by name: the destructor deletes whatever stands at path and ignores a failure, so
// a test may unlink the file earlier. A copy would delete the file when the first of the two goes,
// so keep it in one place.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string& bytes) {
    char name[] = "/tmp/text_file_test.XXXXXX";
    int fd = mkstemp(name);
    // Taken only after mkstemp, which writes the real name over the X's.
    path = name;
    size_t done = 0;
    // write may take fewer bytes than asked, so the rest is offered again until all are in.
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
    // The destructor runs at the end of this constructor and deletes the file, which leaves a name
    // that was free a moment ago.
    TempFile file("");
    path = file.path;
  }
};

// A stat that fails for any reason counts as no file.
bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

/// Every line the reader gives, each read with max_bytes.
std::vector<std::string> read_all(const std::string& bytes, size_t max_bytes = 1 << 30) {
  TempFile file(bytes);
  auto reader = std::make_unique<TextReader>();
  std::vector<std::string> lines;
  // EXPECT rather than ASSERT, since ASSERT can only be used in a function that returns void.
  EXPECT_TRUE(open_text_reader(*reader, file.path.c_str()));
  std::string line;
  while (read_text_line(*reader, line, max_bytes)) {
    lines.push_back(line);
    // The reader appends, so without this each line would also carry the ones before it.
    line.clear();
  }
  close_text_reader(*reader);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(TextReader, DosTextRules) {
  // Literals are split after \x1a because a hex escape takes in every hex digit that follows:
  // "\x1acd" would be one escape. The case with a NUL gives its length, 5, as a string built from
  // a bare pointer would stop at the NUL. In "a\n\r\r" the last two bytes are dropped and nothing
  // is left to append, so no second line comes out.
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
  // The newline counts towards max_bytes: after "abc" and "def" it no longer fits and comes as a
  // piece of its own.
  EXPECT_EQ(read_all("abcdef\n", 3), (Lines{"abc", "def", "\n"}));
  // CRs dropped do not count.
  EXPECT_EQ(read_all("a\r\rbc\r\nd", 2), (Lines{"ab", "c\n", "d"}));
  // A line of exactly max_bytes, its newline included, stays whole and leaves no empty piece
  // behind.
  EXPECT_EQ(read_all("ab\ncd\n", 3), (Lines{"ab\n", "cd\n"}));
}

TEST(TextReader, LinesAcrossWindows) {
  // A CR LF split between the file's first and second window, a line
  // across the boundary, and a Ctrl-Z in the third window.
  const size_t block = kFileWindowBytes;
  // With block - 1 x's in front, the CR stands at offset block - 1, the last byte of the first
  // block, and the LF at offset block, the first byte of the next.
  std::string first(block - 1, 'x');
  first += "\r\nyy";
  // The z's fill offsets block + 3 through 2 * block, so this line too runs over a block boundary,
  // by one byte.
  std::string second(block - 2, 'z');
  // The w's run on for more than a block, which puts the Ctrl-Z at offset 3 * block + 4467. "junk"
  // after it must not show up as a fourth line.
  std::string bytes = first + second + "\r\n" + std::string(block + 4464, 'w') + "\x1a" + "junk\n";
  Lines lines = read_all(bytes);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(block - 1, 'x') + "\n");
  EXPECT_EQ(lines[1], "yy" + second + "\n");
  EXPECT_EQ(lines[2], std::string(block + 4464, 'w'));
}

TEST(TextReader, ManyShortLines) {
  std::string bytes;
  // The longest line, "49999,\n", has 7 bytes, far below the 255 asked for, so any count other
  // than 50000 means a line was lost, split or joined.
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
  // At the end of the text the line is left as it was, not cleared, so a caller can't take an
  // unchanged line for a new one without looking at the result.
  EXPECT_FALSE(read_text_line(*reader, line, 255));
  EXPECT_EQ(line, "ab\n");
  close_text_reader(*reader);
}

TEST(TextReader, WhatCannotBeOpened) {
  auto reader = std::make_unique<TextReader>();
  // On Linux a directory can be opened for reading, so a successful open is not enough for the
  // reader to go by.
  EXPECT_FALSE(open_text_reader(*reader, "/tmp"));
  EXPECT_FALSE(open_text_reader(*reader, "/nonexistent/folder/file.csv"));
  EXPECT_FALSE(open_text_reader(*reader, ""));
}

TEST(TextReader, AFileCutShorterWhileItIsReadEndsWhereItNowDoes) {
  // Lines of 100 bytes over several of the reader's windows; the file is
  // cut inside the window being read, and at the start of a later one.
  // The window read before the cut is read to its end: its bytes are the
  // reader's own by then.
  std::string bytes;
  for (int i = 0; bytes.size() < (size_t{3} << 20); ++i) {
    std::string line = std::to_string(i) + ",";
    bytes += line + std::string(98 - line.size(), 'x') + "\r\n";
  }
  for (size_t cut : {size_t{1000}, size_t{4096 * 3 + 50}, size_t{2} << 20}) {
    SCOPED_TRACE(cut);
    TempFile file(bytes);
    auto reader = std::make_unique<TextReader>();
    ASSERT_TRUE(open_text_reader(*reader, file.path.c_str()));
    std::string line, text;
    ASSERT_TRUE(read_text_line(*reader, line, 1 << 20));
    text += line;
    ASSERT_EQ(truncate(file.path.c_str(), static_cast<off_t>(cut)), 0);
    for (line.clear(); read_text_line(*reader, line, 1 << 20); line.clear())
      text += line;
    close_text_reader(*reader);
    // What the file holds up to its new end, or up to the end of the
    // window read before the cut, and never a byte of a later window.
    std::string held = bytes.substr(0, std::max(cut, kFileWindowBytes));
    std::erase(held, '\r');
    EXPECT_EQ(text, held);
  }
}

/// The resident bytes of this process's mappings of the file at path, from
/// /proc/self/smaps; -1 where the system has no such list.
long long resident_bytes_of(const std::string& path) {
  FILE* smaps = fopen("/proc/self/smaps", "r");
  if (!smaps)
    return -1;
  long long total = 0;
  // Carries over from a mapping's head line to the lines below it, which do not name the file
  // themselves.
  bool of_file = false;
  char line[4096];
  while (fgets(line, sizeof line, smaps)) {
    std::string text(line);
    unsigned long long kib;
    // A head line starts with an address range such as 7f00-7f10, so a '-' comes before its first
    // space. A line such as "Rss:   4 kB" has none there.
    if (text.find('-') < text.find(' ') && isxdigit(static_cast<unsigned char>(text[0]))) {
      size_t name = text.find('/');
      // Comparing through the newline keeps out longer names that merely begin with path.
      of_file = name != std::string::npos && text.compare(name, std::string::npos, path + "\n") == 0;
    } else if (of_file && sscanf(line, "Rss: %llu kB", &kib) == 1) {
      total += static_cast<long long>(kib) * 1024;
    }
  }
  fclose(smaps);
  return total;
}

TEST(TextReader, HoldsNoMoreOfTheFileThanAWindow) {
  std::string bytes;
  for (int i = 0; bytes.size() < (size_t{5} << 20); ++i) {
    std::string line = std::to_string(i) + ",";
    bytes += line + std::string(98 - line.size(), 'x') + "\r\n";
  }
  TempFile file(bytes);
  // Nothing is mapped yet, so this gives 0 where the list exists and -1 only where it doesn't.
  if (resident_bytes_of(file.path) < 0)
    GTEST_SKIP() << "no /proc/self/smaps";
  for (bool passing : {false, true}) {
    SCOPED_TRACE(passing ? "lines passed where they are" : "lines read");
    auto reader = std::make_unique<TextReader>();
    ASSERT_TRUE(open_text_reader(*reader, file.path.c_str()));
    long long most = 0;
    size_t got = 0;
    std::string line;
    for (int step = 0;; ++step) {
      size_t n = 0;
      const char* ahead = passing ? bytes_ahead(*reader, n) : nullptr;
      if (passing && n > 0) {
        // Whole lines, as the search passes them: up to the last newline.
        size_t whole = n;
        // pass_lines takes whole lines only, so the piece of a line at the window's end stays
        // ahead.
        while (whole > 0 && ahead[whole - 1] != '\n')
          --whole;
        pass_lines(*reader, whole);
        got += whole;
      }
      line.clear();
      // When passing, this reads the line that runs over the window's end, or the first of the
      // next window, and so carries the loop on.
      if (!read_text_line(*reader, line, 1 << 20))
        break;
      got += line.size();
      // Reading smaps is slow, so when reading line by line only each 64th step is measured. When
      // passing, a step covers about a window and each one counts.
      if (step % 64 == 0 || passing)
        most = std::max(most, resident_bytes_of(file.path));
    }
    close_text_reader(*reader);
    // Shows that the run went through the file and the low figure doesn't come from stopping
    // early.
    EXPECT_GT(got, size_t{4} << 20);
    EXPECT_LE(most, static_cast<long long>(kFileWindowBytes));
    EXPECT_EQ(resident_bytes_of(file.path), 0);
  }
}

TEST(TextReader, ReadErrorEndsTheText) {
  auto reader = std::make_unique<TextReader>();
  TempFile file("abc\n");
  ASSERT_TRUE(open_text_reader(*reader, file.path.c_str()));
  // The reader's descriptor made one open for writing only: every read
  // fails.
  int fd = -1;
  // The reader keeps its descriptor to itself, so it is found by the name its /proc link points
  // to, past the three standard streams.
  for (int d = 3; d < 1024 && fd < 0; ++d) {
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", d);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == file.path)
      fd = d;
  }
  ASSERT_GE(fd, 0);
  int null = open("/dev/null", O_WRONLY);
  // dup2 puts /dev/null under the same number, so the reader goes on using its descriptor without
  // noticing. Nothing was read before this, so the text must not have been taken in at opening.
  ASSERT_GE(dup2(null, fd), 0);
  close(null);
  std::string line;
  EXPECT_FALSE(read_text_line(*reader, line, 255));
  // The error has to last: a second call must not find text either.
  EXPECT_FALSE(read_text_line(*reader, line, 255));
  // Starts at 1 so that a 0 afterwards can only have been set by the call.
  size_t n = 1;
  bytes_ahead(*reader, n);
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(line.empty());
  close_text_reader(*reader);
}

}  // namespace

namespace {

// A file that can't be opened gives an empty string, just like an empty file, so deletion is
// checked with exists instead.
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

/// Appends one record in three write groups, as the entry form does; gives
/// whether it was written.
bool append_record(const std::string& path, const char* first, const char* rest) {
  RecordAppend record;
  EXPECT_TRUE(begin_record(record, path.c_str()));
  write_record_text(record, first);
  close_record(record);
  EXPECT_TRUE(reopen_record(record));
  write_record_text(record, " m,,");
  close_record(record);
  EXPECT_TRUE(reopen_record(record));
  write_record_text(record, rest);
  return finish_record(record);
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
      {"last line without line end", "h,", "h,\r\nx m,,y,\r\n"},
      {"last line ending in CR alone", "h,\r", "h,\r\nx m,,y,\r\n"},
      {"bare LF line end", "h,\n", "h,\nx m,,y,\r\n"},
      {"Ctrl-Z end mark", "h,\r\n\x1a", "h,\r\nx m,,y,\r\n"},
      {"Ctrl-Z alone", "\x1a", "x m,,y,\r\n"},
      {"first Ctrl-Z of the last 128 bytes", "h,\r\n\x1ajunk\x1a\r\n", "h,\r\nx m,,y,\r\n"},
      {"Ctrl-Z behind a line without line end", "h,\x1a", "h,\r\nx m,,y,\r\n"},
      {"lone lead byte before the end mark", "h,\r\n\x84\x1a", "h,\r\n\x84\r\nx m,,y,\r\n"},
      {"Ctrl-Z first of the last 128 bytes", mark_in_reach, "a\r\nx m,,y,\r\n"},
      // The text ends at that mark: the record is refused, the file kept.
      {"Ctrl-Z before the last 128 bytes", mark_far_back, mark_far_back},
      {"Ctrl-Z before the last 128 bytes and one in them", mark_far_back + "\x1a", mark_far_back + "\x1a"},
      {"129 bytes, the first a line end", "\n" + std::string(127, 'b') + "\x1a",
       "\n" + std::string(127, 'b') + "\r\nx m,,y,\r\n"},
  };
  for (const Case& c : cases) {
    TempFile file(c.before);
    EXPECT_EQ(append_record(file.path, "x", "y,\n"), c.after != c.before) << c.what;
    EXPECT_EQ(file_bytes(file.path), c.after) << c.what;
  }
}

TEST(RecordAppend, NothingReachesTheFileBeforeTheEnd) {
  // A record broken off in its second write group: the file is as it was,
  // the end mark and what followed it included.
  for (std::string before : {std::string("h,\r\nw,\r\n"), std::string("h,\r\n\x1a\x1a tail")}) {
    TempFile file(before);
    // The block runs in a child process, so ending the program there leaves the test running, and
    // the record's gathered text goes with the child.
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

TEST(RecordAppend, AFailedWriteTakesOutWhatWentIn) {
  // The file may grow by 5 bytes only: the write stops part way.
  for (std::string before : {std::string("h,\r\nw,\r\n"), std::string("h,\r\nw\x1a tail\x1a")}) {
    TempFile file(before);
    // The limit and the ignored signal stay in the child. Without SIG_IGN the first write past the
    // limit would kill it; ignored, the write fails with an error instead. The 8 byte file may
    // grow to 13, so only part of the record fits. Exit code 0 stands for finish_record returning
    // false, 2 for true.
    EXPECT_EXIT(
        {
          signal(SIGXFSZ, SIG_IGN);
          rlim_t most = before.size() + 5;
          rlimit limit;
          limit.rlim_cur = limit.rlim_max = most;
          setrlimit(RLIMIT_FSIZE, &limit);
          RecordAppend record;
          begin_record(record, file.path.c_str());
          write_record_text(record, "a record longer than five bytes,\n");
          _exit(finish_record(record) ? 2 : 0);
        },
        testing::ExitedWithCode(0), "");
    // In the second case the Ctrl-Z and the tail, which the record was to replace, must be back as
    // well.
    EXPECT_EQ(file_bytes(file.path), before);
  }
}

TEST(RecordAppend, WhatCannotBeOpened) {
  RecordAppend record;
  EXPECT_FALSE(begin_record(record, "/nonexistent/folder/file.csv"));
  EXPECT_FALSE(begin_record(record, "/tmp"));
  ScratchName missing;
  // Appending must not create a file, so a missing one is an error and stays missing.
  EXPECT_FALSE(begin_record(record, missing.path.c_str()));
  EXPECT_FALSE(exists(missing.path));

  // Deleted between two write groups: not created again.
  TempFile file("h,\r\n");
  ASSERT_TRUE(begin_record(record, file.path.c_str()));
  close_record(record);
  unlink(file.path.c_str());
  EXPECT_FALSE(reopen_record(record));
  EXPECT_FALSE(exists(file.path));
  // Finishing a record whose file is not open fails and doesn't bring the file back.
  EXPECT_FALSE(finish_record(record));
  EXPECT_FALSE(exists(file.path));
}

TEST(RecordAppend, OnlyARegularFileIsAWordFile) {
  RecordAppend record;
  // The devices here can be opened without an error, so the functions have to look at the kind of
  // file. /dev/zero would give a text without end.
  EXPECT_FALSE(begin_record(record, "/dev/full"));
  EXPECT_FALSE(begin_record(record, "/tmp"));
  TextReader reader;
  EXPECT_FALSE(open_text_reader(reader, "/dev/zero"));
  TextWriter writer;
  EXPECT_FALSE(open_text_writer(writer, "/dev/null"));
  // A refused file must not stay open in the writer.
  EXPECT_FALSE(is_open(writer.file));
}

TEST(TextWriter, MakesTheFileAnewWithLineEndsAsCrLf) {
  TempFile file("old content\r\n");
  TextWriter writer;
  ASSERT_TRUE(open_text_writer(writer, file.path.c_str()));
  EXPECT_EQ(file_bytes(file.path), "old content\r\n");  // not emptied before its backup
  ASSERT_TRUE(write_new_text(writer, "a,\nb,\n"));
  close_text_writer(writer);
  EXPECT_EQ(file_bytes(file.path), "a,\r\nb,\r\n");
  EXPECT_FALSE(open_text_writer(writer, "/nonexistent/folder/file.csv"));
}

}  // namespace
