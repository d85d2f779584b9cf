// The word files' file-system calls on Windows: bytes kept as they are,
// Shift-JIS names, appending at the end, the lock, what is no word file.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/shift_jis_text.h"
#include "wordfile/file.h"

namespace {

/// A folder of its own for each test, made the current one.
class WindowsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"velnordm_file_test_" + std::to_wstring(GetCurrentProcessId()) +
              L"_" + std::to_wstring(GetTickCount64());
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
    GetCurrentDirectoryW(MAX_PATH, old_);
    SetCurrentDirectoryW(folder_.c_str());
  }
  void TearDown() override {
    SetCurrentDirectoryW(old_);
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder_ + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
      do DeleteFileW((folder_ + L"\\" + entry.cFileName).c_str());
      while (FindNextFileW(find, &entry));
      FindClose(find);
    }
    RemoveDirectoryW(folder_.c_str());
  }
  std::wstring folder_;
  wchar_t old_[MAX_PATH];
};

std::string read_all(const char* name) {
  File f = open_for_reading(name);
  std::string bytes;
  char buffer[7];  // small, so that reads go on where the last one stopped
  for (std::int64_t got; (got = read_bytes(f, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<size_t>(got));
  close_file(f);
  return bytes;
}

void write_all(const char* name, const std::string& bytes) {
  File f = open_for_writing(name);
  ASSERT_TRUE(is_open(f));
  ASSERT_TRUE(write_bytes(f, bytes.data(), bytes.size()));
  ASSERT_TRUE(close_file(f));
}

TEST_F(WindowsFile, BytesAreStoredAndReadUnchanged) {
  // Text mode would write LF as CR LF and stop reading at the Ctrl-Z.
  const std::string bytes("a\nb\x1a" "c\r\n\x1a\r\r\n", 10);
  write_all("w.txt", bytes);
  EXPECT_EQ(read_all("w.txt"), bytes);
  File f = open_for_reading("w.txt");
  EXPECT_EQ(file_length(f), 10);
  close_file(f);
}

TEST_F(WindowsFile, ShiftJisNamesAreTheSameNamesInUnicode) {
  write_all(shift_jis<"単語.txt">, "x");
  EXPECT_NE(GetFileAttributesW(L"単語.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(read_all(shift_jis<"単語.txt">), "x");
  // A name that is no Shift-JIS opens nothing.
  EXPECT_FALSE(is_open(open_for_writing("\x81")));
}

TEST_F(WindowsFile, AppendingWritesAtTheEndWhateverWasReadOrWrittenMeanwhile) {
  write_all("a.txt", "0123456789");
  File f = open_for_appending("a.txt");
  ASSERT_TRUE(is_open(f));
  char two[2];
  EXPECT_EQ(read_bytes_at(f, two, 2, 3), 2);
  EXPECT_EQ(std::string(two, 2), "34");
  EXPECT_EQ(read_bytes_at(f, two, 2, 10), 0);
  EXPECT_EQ(read_bytes(f, two, 2), 2);  // the position stayed at the start
  EXPECT_EQ(std::string(two, 2), "01");
  File other = open_for_appending("a.txt");
  EXPECT_TRUE(write_bytes(other, "ab", 2));
  EXPECT_TRUE(write_bytes(f, "cd", 2));
  EXPECT_TRUE(cut_file(f, 11));
  EXPECT_TRUE(write_bytes(f, "ef", 2));
  EXPECT_TRUE(sync_file(f));
  close_file(other);
  close_file(f);
  EXPECT_EQ(read_all("a.txt"), "0123456789aef");
}

TEST_F(WindowsFile, TheLockExcludesOnlyWhoTakesIt) {
  write_all("l.txt", "abc");
  File holder = open_for_appending("l.txt");
  File other = open_for_appending("l.txt");
  ASSERT_TRUE(lock_file(holder));
  OVERLAPPED at{};
  at.Offset = 0xFFFFFFFE;
  at.OffsetHigh = 0x7FFFFFFF;
  HANDLE h = reinterpret_cast<HANDLE>(other.handle);
  EXPECT_FALSE(LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
  // The words themselves stay free to read, and to write by the holder.
  char b[3];
  EXPECT_EQ(read_bytes_at(other, b, 3, 0), 3);
  EXPECT_TRUE(write_bytes(holder, "d", 1));
  bool busy;
  EXPECT_FALSE(try_lock_file(other, busy));
  EXPECT_TRUE(busy);
  EXPECT_TRUE(lock_excludes(holder, "l.txt"));
  unlock_file(holder);
  EXPECT_FALSE(lock_excludes(holder, "l.txt"));
  EXPECT_TRUE(try_lock_file(other, busy));
  unlock_file(other);
  close_file(holder);
  close_file(other);
  EXPECT_EQ(read_all("l.txt"), "abcd");
}

TEST_F(WindowsFile, FoldersAndDevicesAreNoWordFiles) {
  CreateDirectoryW(L"folder", nullptr);
  for (const char* name : {"folder", "NUL", "CON", "nothing.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(is_open(open_for_reading(name)));
    EXPECT_FALSE(is_open(open_for_appending(name)));
  }
  EXPECT_FALSE(is_open(open_for_writing("folder")));
  EXPECT_FALSE(is_open(open_for_writing("NUL")));
}

TEST_F(WindowsFile, ANewFileIsNamedWholeOrGoesWithItsHandle) {
  write_all("w.txt", "list");
  File like = open_for_reading("w.txt");
  // Closed before it is named, as when the program is ended: nothing stays.
  bool taken;
  File lost = create_unnamed_file("w.txt.~1~", "w.txt.#1#", like, taken);
  ASSERT_TRUE(is_open(lost));
  EXPECT_TRUE(write_bytes(lost, "half", 4));
  close_file(lost);
  EXPECT_EQ(GetFileAttributesW(L"w.txt.#1#"), INVALID_FILE_ATTRIBUTES);

  File copy = create_unnamed_file("w.txt.~1~", "w.txt.#1#", like, taken);
  ASSERT_TRUE(is_open(copy));
  EXPECT_TRUE(write_bytes(copy, "list", 4));
  EXPECT_TRUE(give_name(copy, "w.txt.#1#", "w.txt.~1~"));
  close_file(copy);
  EXPECT_EQ(read_all("w.txt.~1~"), "list");
  EXPECT_TRUE(has_name(like, "w.txt"));
  EXPECT_FALSE(has_name(like, "w.txt.~1~"));

  // A name that is taken is not given up.
  File again = create_unnamed_file("w.txt.~1~", "w.txt.#1#", like, taken);
  ASSERT_TRUE(is_open(again));
  EXPECT_FALSE(give_name(again, "w.txt.#1#", "w.txt.~1~"));
  discard_new_file(again, "w.txt.#1#");
  EXPECT_EQ(read_all("w.txt.~1~"), "list");
  EXPECT_EQ(GetFileAttributesW(L"w.txt.#1#"), INVALID_FILE_ATTRIBUTES);
  close_file(like);
  std::vector<std::string> names = paths_beside("w.txt");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"w.txt", "w.txt.~1~"}));
  EXPECT_EQ(paths_beside(".\\w.txt").size(), 2u);
  EXPECT_TRUE(name_fits(std::string(255, 'n').c_str()));
  EXPECT_FALSE(name_fits(std::string(256, 'n').c_str()));
}

}  // namespace
