#include "wordfile/text_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kCtrlZ = 0x1A;

/// Reads the next block.  False when nothing more is to be had: the end of
/// the file, a read error, or a Ctrl-Z at the block's start.
bool fill_block(TextReader& reader) {
  reader.pos = 0;
  reader.len = 0;
  if (reader.ended)
    return false;
  ssize_t got;
  do {
    got = read(reader.fd, reader.block, sizeof reader.block);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    reader.ended = true;
    return false;
  }
  size_t n = static_cast<size_t>(got);
  if (const void* z = memchr(reader.block, kCtrlZ, n)) {
    n = static_cast<size_t>(static_cast<const char*>(z) - reader.block);
    reader.ended = true;
  }
  reader.len = n;
  return n > 0;
}

/// Appends bytes to line with every CR left out; gives how many went in.
size_t append_without_cr(std::string& line, const char* bytes, size_t n) {
  size_t appended = 0;
  while (n > 0) {
    const void* cr = memchr(bytes, kCr, n);
    size_t run = cr ? static_cast<size_t>(static_cast<const char*>(cr) - bytes) : n;
    line.append(bytes, run);
    appended += run;
    if (!cr)
      break;
    bytes += run + 1;
    n -= run + 1;
  }
  return appended;
}

}  // namespace

bool open_text_reader(TextReader& reader, const char* system_path) {
  reader.fd = -1;
  reader.ended = false;
  reader.pos = 0;
  reader.len = 0;
  int fd;
  do {
    fd = open(system_path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return false;
  }
  reader.fd = fd;
  return true;
}

bool read_text_line(TextReader& reader, std::string& line, size_t max_bytes) {
  bool appended_any = false;
  size_t room = max_bytes;
  for (;;) {
    if (reader.pos == reader.len && !fill_block(reader))
      return appended_any || (max_bytes == 0 && !reader.ended);
    if (room == 0)
      return true;
    const char* start = reader.block + reader.pos;
    size_t span = reader.len - reader.pos;
    // Scan no further than room bytes; CRs dropped on the way only widen
    // the next scan, so a long run of CRs costs extra rounds, not bytes.
    if (span > room)
      span = room;
    const void* lf = memchr(start, kLf, span);
    size_t taken = lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) + 1 : span;
    size_t n = append_without_cr(line, start, taken);
    reader.pos += taken;
    room -= n;
    if (n > 0)
      appended_any = true;
    if (lf)
      return true;
  }
}

void close_text_reader(TextReader& reader) {
  if (reader.fd >= 0)
    close(reader.fd);
  reader.fd = -1;
  reader.ended = true;
  reader.pos = 0;
  reader.len = 0;
}
