// Fuzzes the word-file text reader over arbitrary file contents against the
// rules of DOS text: every CR is dropped, the first Ctrl-Z ends the text,
// and each read_text_line call appends the text through its next LF, but
// at most max_bytes of it; the text read in all is the whole text.  Steps
// among the reads look at the bytes ahead (bytes_ahead: exactly the file's
// bytes from where the reader stands, which is behind the text read so
// far and at most its CRs further on; none only where the text has
// ended), pass whole lines of them (pass_lines: the text goes on behind
// them), and once cut the file under the reader (the bytes ahead are the
// reader's own and stay as they were).
//
// Input: byte 0 is the number n of read sizes (1 to 16) and the next n
// bytes pick them (bit 6 of one makes that step a look ahead, its low 5
// bits how far into the bytes ahead lines are passed, and bit 5 the file
// cut there, once, ending the run); the rest is the file, where 0xFF is an
// escape: 0xFF 0x00 is the byte 0xFF, and 0xFF c b is the byte b repeated
// (c % 64 + 1) * 1024 times, so that long lines and long runs of CRs cross
// the reader's windows.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/default_options.h"
#include "wordfile/text_file.h"

namespace {

constexpr size_t kReadSizes[] = {1, 2, 3, 7, 64, 255, 256, 4095, 65535, 65536, 65537, 100000, 1 << 20};
constexpr size_t kMostBytes = 1 << 20;

void check(bool ok) {
  if (!ok) std::abort();
}

std::string file_bytes(const uint8_t* data, size_t size) {
  std::string bytes;
  for (size_t i = 0; i < size && bytes.size() < kMostBytes; ++i) {
    if (data[i] != 0xFF) {
      bytes += static_cast<char>(data[i]);
    } else if (i + 1 < size && data[i + 1] == 0) {
      bytes += '\xFF';
      ++i;
    } else if (i + 2 < size) {
      bytes.append((data[i + 1] % 64 + 1u) * 1024u, static_cast<char>(data[i + 2]));
      i += 2;
    }
  }
  return bytes;
}

// The text of a file under the rules.
std::string text_of(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == '\x1A') break;
    if (c != '\r') text += c;
  }
  return text;
}

int file = -1;
char path[64];

// Where in the file the reader may stand once it has given the first at
// bytes of the text: behind the at-th text byte (lo), and before the first
// byte after it that is no CR (hi).
// The text only goes forward: the count goes on from where it was.
size_t counted_text = 0, counted_bytes = 0;

void stand(const std::string& bytes, size_t at, size_t& lo, size_t& hi) {
  for (; counted_text < at; ++counted_bytes)
    if (bytes[counted_bytes] != '\r') ++counted_text;
  lo = counted_bytes;
  hi = lo;
  while (hi < bytes.size() && bytes[hi] == '\r') ++hi;
}

// A look at the bytes ahead, the lines passed, and maybe a cut of the file;
// false when the file was cut (the run ends).
bool look_ahead(TextReader& reader, const std::string& bytes, const std::string& text, size_t& at,
                uint8_t pick) {
  size_t n = 0;
  const char* ahead = bytes_ahead(reader, n);
  if (n == 0) {
    check(at == text.size());
    return true;
  }
  size_t lo, hi;
  stand(bytes, at, lo, hi);
  size_t j = 0;
  while (j < n && ahead[j] == '\r') ++j;
  if (j == n) {
    check(hi - lo >= n);
  } else {
    check(hi >= j && hi - j >= lo);
    check(bytes.compare(hi - j, n, ahead, n) == 0);
  }
  size_t from = j == n ? lo : hi - j;
  if (pick & 0x20) {
    // The file cut shorter under the reader: the bytes ahead are the
    // reader's own, read before the cut, and stay as they were.
    size_t keep = from + n * (pick & 0x1F) / 31;
    std::string before(ahead, n);
    check(ftruncate(file, static_cast<off_t>(keep)) == 0);
    check(before.compare(0, n, ahead, n) == 0);
    return false;
  }
  // Whole lines up to about the part picked, no Ctrl-Z among them.
  size_t most = n * (pick & 0x1F) / 31;
  const void* z = std::memchr(ahead, '\x1A', most);
  if (z) most = static_cast<size_t>(static_cast<const char*>(z) - ahead);
  const void* lf = most > 0 ? memrchr(ahead, '\n', most) : nullptr;
  if (!lf) return true;
  size_t k = static_cast<size_t>(static_cast<const char*>(lf) - ahead) + 1;
  pass_lines(reader, k);
  for (size_t i = 0; i < k; ++i)
    if (ahead[i] != '\r') ++at;
  return true;
}

}  // namespace

// Long rows and files are where the windows and pieces meet.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  add_default_options(argc, argv, {"-max_len=8192"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t sizes = 1 + data[0] % 16;
  if (size < 1 + sizes) return 0;
  if (file < 0) {
    file = memfd_create("text_reader_fuzz", 0);
    check(file >= 0);
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", file);
  }
  std::string bytes = file_bytes(data + 1 + sizes, size - 1 - sizes);
  check(ftruncate(file, 0) == 0);
  check(pwrite(file, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
  std::string text = text_of(bytes);

  counted_text = counted_bytes = 0;
  static TextReader reader;
  check(open_text_reader(reader, path));
  size_t at = 0;
  std::string line = "kept";
  for (size_t call = 0;; ++call) {
    uint8_t pick = data[1 + call % sizes];
    // The first steps may look ahead (each look scans what it is given).
    if ((pick & 0x40) && call < 64 && !look_ahead(reader, bytes, text, at, pick)) {
      close_text_reader(reader);
      return 0;
    }
    size_t most = kReadSizes[pick % (sizeof kReadSizes / sizeof kReadSizes[0])];
    if (call >= 4096 && most < 4093) most = 4093;  // long files in bigger steps
    // Now and then the line is kept: the reader only appends.
    if ((data[1 + call % sizes] & 0x80) || line.size() > 64) line.clear();
    std::string before = line;
    bool more = read_text_line(reader, line, most);
    if (at == text.size()) {
      check(!more);
      check(line == before);
      break;
    }
    size_t lf = text.find('\n', at);
    size_t n = (lf == std::string::npos ? text.size() : lf + 1) - at;
    if (n > most) n = most;
    check(more);
    check(line.size() == before.size() + n);
    check(line.compare(0, before.size(), before) == 0);
    check(line.compare(before.size(), n, text, at, n) == 0);
    at += n;
  }
  // Once ended, it stays ended.
  std::string after;
  check(!read_text_line(reader, after, 1));
  check(after.empty());
  close_text_reader(reader);
  return 0;
}
