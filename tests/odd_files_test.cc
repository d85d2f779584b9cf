// Odd things around the program: standard output that takes nothing, word
// files that are no ordinary files or hold bytes no text has, and lines of
// input longer than any prompt takes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pty_driver.h"
#include "tests/screen_texts.h"
#include "tests/test_support.h"

namespace {

// ---------------------------------------------------------------------------
// Standard output that cannot take what is written.

/// Runs the program in dir with input through a pipe and standard output
/// as given; gives its status (128 + signal after one).
int run_with_output(const ScratchDir& dir, const std::string& input, Output output,
                    const std::string& file = "") {
  RunOptions options;
  options.cwd = dir.path;
  options.output = output;
  options.output_file = file;
  int status = -1;
  run_piped(input, &status, options);
  return status;
}

/// Two words for a new file, and the file they make.
const std::string kTwoWords = "nw.txt\ngfj\rabc\nf\rj\r\r\r\r\rydu\r\n\r\r\r\r\r\rnq";
const std::string kTwoWordsFile = class_header('g') +
                                  "\x84\x70\x84\x80 abc,,\x84\x70,\x84\x80,,,,,\r\n"
                                  "\x84\x72\x84\x73 ,,,,,,,,\r\n";

TEST(BrokenOutput, TheWordsAreStoredAllTheSame) {
  const struct {
    const char* name;
    Output output;
    const char* file;
  } cases[] = {{"reader gone", Output::ReaderGone, ""}, {"device full", Output::File, "/dev/full"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    EXPECT_EQ(run_with_output(dir, kTwoWords, c.output, c.file), 0);
    EXPECT_EQ(difference(read_file(dir.file("w.txt")), kTwoWordsFile), "");
  }
}

// A word file opened while standard output is closed must not get its
// descriptor: the prompts and echoes would go into the file.
TEST(BrokenOutput, ClosedOutputNeverWritesIntoAWordFile) {
  ScratchDir dir;
  EXPECT_EQ(run_with_output(dir, kTwoWords, Output::Closed), 0);
  EXPECT_EQ(difference(read_file(dir.file("w.txt")), kTwoWordsFile), "");
}

// ---------------------------------------------------------------------------
// Word files that are no ordinary files.

/// Runs input in dir through pipes; gives the output, stores the status.
std::string run_in(const ScratchDir& dir, const std::string& input, int* status) {
  RunOptions options;
  options.cwd = dir.path;
  return run_piped(input, status, options);
}

bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Only a regular file is a word file: a folder, a dangling link, a device
// (/dev/full gives NUL bytes for ever and takes nothing) and a named pipe
// (opening it would wait for a writer) are refused by every action at once.
TEST(OddWordFiles, OnlyRegularFilesAreWordFiles) {
  ScratchDir dir;
  mkdir(dir.file("folder").c_str(), 0755);
  symlink("missing/target.txt", dir.file("dangling").c_str());
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  std::vector<std::string> names = {"folder", "dangling", "fifo"};
  struct stat st;
  if (stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode)) names.push_back("/dev/full");
  for (const std::string& name : names) {
    for (std::string input : {"a%\ngfj\r", "n%\ng", "s%\njy\r", "j%\nabc\n"}) {
      input.replace(input.find('%'), 1, name);
      SCOPED_TRACE(printable(input));
      int status = -1;
      std::string output = run_in(dir, input + "abc\n\r\r\r\r\r\rnq", &status);
      EXPECT_EQ(status, 1);
      EXPECT_TRUE(ends_with(output, "Can't open \"" + name + "\".\a\r\n")) << printable(output);
    }
  }
  EXPECT_TRUE(stat(dir.file("folder").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  EXPECT_TRUE(lstat(dir.file("fifo").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  EXPECT_FALSE(file_exists(dir.file("missing")));
  for (const char* backup : {"folder.~1~", "fifo.~1~", "dangling.~1~"}) EXPECT_FALSE(file_exists(dir.file(backup)));
}

TEST(OddWordFiles, HundredMegabytesWithoutANewline) {
  // One line of 100 MB; the word lies across the first MiB, in the middle
  // and at the very end.
  const size_t kSize = 100u << 20;
  const std::string word = "QZQ";
  const size_t places[] = {(1u << 20) - 2, 50000000, kSize - word.size()};
  ScratchDir dir;
  {
    std::string chunk(1u << 20, 'x');
    int fd = open(dir.file("big.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    for (size_t at = 0; at < kSize; at += chunk.size()) {
      std::string part = chunk;
      for (size_t p : places)
        for (size_t i = 0; i < word.size(); ++i)
          if (p + i >= at && p + i < at + part.size()) part[p + i - at] = word[i];
      ASSERT_EQ(write(fd, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    }
    close(fd);
  }
  RunOptions options;
  options.cwd = dir.path;
  options.pipe_input = true;  // output to a terminal, prompt by prompt
  Session run = start_run(options);
  read_until(run, kMenu);
  long before = proc_status_kb(run.pid, "VmHWM");
  send(run, "jbig.txt\n" + word + "\nxxx");
  std::string shown = read_until(run, kMenu, 20000);
  long search_peak = proc_status_kb(run.pid, "VmHWM");
  size_t hits = 0;
  for (size_t at = shown.find(kHit); at != std::string::npos; at = shown.find(kHit, at + 1)) {
    ++hits;
    EXPECT_EQ(shown.compare(at + kHit.size(), word.size(), word), 0);
  }
  EXPECT_EQ(hits, 3u);
  EXPECT_TRUE(ends_with(shown, kHit + word + "\r\n" + kContinue + "x\r\n" + kUnknown + kMenu))
      << printable(shown.substr(shown.size() > 200 ? shown.size() - 200 : 0));

  // A word appended ends the line first, and only the end of the file is
  // read.
  send(run, "abig.txt\npfj\r\n\r\r\r\r\rn");
  read_until(run, kMenu);
  long append_peak = proc_status_kb(run.pid, "VmHWM");
  send(run, "q");
  EXPECT_EQ(wait_exit(run), 0);
  struct stat st;
  const std::string record = "\r\n\x84\x70\x84\x80 ,,,,,,,\r\n";  // behind the line's new end
  ASSERT_EQ(stat(dir.file("big.txt").c_str(), &st), 0);
  EXPECT_EQ(static_cast<size_t>(st.st_size), kSize + record.size());
  int fd = open(dir.file("big.txt").c_str(), O_RDONLY);
  char tail[64] = {};
  ssize_t got = pread(fd, tail, word.size() + record.size(), static_cast<off_t>(kSize - word.size()));
  close(fd);
  EXPECT_EQ(std::string(tail, got > 0 ? static_cast<size_t>(got) : 0), word + record);
  std::printf("100 MB line: VmHWM %ld kB before, %ld kB after the search, %ld kB after appending\n",
              before, search_peak, append_peak);
  EXPECT_LT(search_peak - before, 16 * 1024) << "the search held much of the file";
  EXPECT_LT(append_peak - before, 16 * 1024);
}

/// The bytes of a literal, NULs included.
template <size_t N>
std::string bytes_of(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

/// A file with bytes no Shift-JIS text holds, and NULs inside lines.
const std::string kOddBytes = class_header('g') +
                              bytes_of("\x81\x20lone lead QZQ,\r\n"
                                       "\xFF\xFE\xFD\x80\xA0 junk QZQ one\r\n"
                                       "before\0after QZQ hidden\r\n"
                                       "\x84\x70\x84\x80\0\x84\x70\x84\x80\r\n"
                                       "\x81\r\x40QZQ\x81");  // a CR inside a character, no line end

TEST(OddWordFiles, InvalidShiftJisAndNulBytesAreSearched) {
  const std::string& bytes = kOddBytes;
  ScratchDir dir;
  write_file(dir.file("odd.txt"), bytes);
  std::string input, expected;
  japanese_search("odd.txt", bytes, "QZQ", input, expected);
  int status = -1;
  std::string output = run_in(dir, input + "q", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(difference(output, expected + kMenu + "q\r\n"), "");

  // On a UTF-8 terminal the same search shows what it can.
  RunOptions options;
  options.cwd = dir.path;
  options.env = {"LC_ALL=C.UTF-8"};
  Session run = start_run(options);
  read_until(run, "[quit=q])");
  send(run, "j");
  read_until(run, ": ");
  send(run, "odd.txt\r");
  read_until(run, ": ");
  send(run, "QZQ\r");
  for (int i = 0; i < 4; ++i) {
    read_until(run, "continue(y/n)?\r\n");
    send(run, "x");
  }
  read_until(run, "[quit=q])");
  send(run, "q");
  EXPECT_EQ(wait_exit(run), 0);
  EXPECT_NE(run.output.find("QZQ one"), std::string::npos);
  EXPECT_TRUE(same_settings(run.initial, current_settings(run)));

  // A word appended to it is a line of its own: the unended last line,
  // which ends in a lone lead byte, is ended first.
  run_in(dir, "aodd.txt\npfj\r\n\r\r\r\r\rnq", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(difference(read_file(dir.file("odd.txt")), bytes + "\r\n\x84\x70\x84\x80 ,,,,,,,\r\n"), "");
}

// ---------------------------------------------------------------------------
// Odd lines of input.

// A piped line longer than any prompt takes, cut inside a character on a
// UTF-8 pipe: it is refused, and its rest is never taken as keys (here they
// would run a command).
TEST(OverlongLines, RestOfARefusedLineIsNeverTakenAsKeys) {
  ScratchDir dir;
  std::string marker = dir.file("ran");
  write_file(dir.file("interpreter"), "#!/bin/sh\necho \"$@\" > \"" + marker + "\"\n");
  chmod(dir.file("interpreter").c_str(), 0755);
  RunOptions options;
  options.cwd = dir.path;
  options.env = {"LC_ALL=C.UTF-8", "COMSPEC=" + dir.file("interpreter")};
  int status = -1;
  run_piped("n" + std::string(65535, 'l') + "\xD0\xB6" "rhello\n", &status, options);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(file_exists(marker)) << read_file(marker);
}

// The rest of a long piped meaning behind a Ctrl-Z is never taken as keys
// by the questions after it.
TEST(OverlongLines, RestOfALongLineAfterCtrlZIsNeverTakenAsKeys) {
  ScratchDir dir;
  int status = -1;
  run_in(dir, "nw.txt\npf\rm\x1A" + std::string(70000, 'x') + "\n\r\r\r\r\rnq", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(difference(read_file(dir.file("w.txt")), class_header('p') + "\x84\x70 m,,,,,,,\r\n"), "");
}

// Ctrl-J in a Cyrillic answer is no line end of the record.
TEST(Answers, ControlJKeepsTheRecordOneLine) {
  ScratchDir dir;
  int status = -1;
  run_in(dir, "nw.txt\npf\nf\rabc\n\r\r\r\r\rnq", &status);
  EXPECT_EQ(status, 0);
  std::string file = read_file(dir.file("w.txt"));
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2) << printable(file);
}

}  // namespace
