// Fuzzes the word-file text reader over arbitrary file contents against the
// rules of DOS text: every CR is dropped, the first Ctrl-Z ends the text,
// and each read_text_line call appends the text through its next LF, but
// at most max_bytes of it; the text read in all is the whole text.
//
// Input: byte 0 is the number n of read sizes (1 to 16) and the next n
// bytes pick them; the rest is the file, where 0xFF is an escape: 0xFF 0x00
// is the byte 0xFF, and 0xFF c b is the byte b repeated (c % 64 + 1) * 1024
// times, so that long lines and long runs of CRs cross the reader's windows.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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

}  // namespace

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

  static TextReader reader;
  check(open_text_reader(reader, path));
  size_t at = 0;
  std::string line = "kept";
  for (size_t call = 0;; ++call) {
    size_t most = kReadSizes[data[1 + call % sizes] % (sizeof kReadSizes / sizeof kReadSizes[0])];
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
