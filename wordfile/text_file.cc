#include "wordfile/text_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/console.h"
#include "console/program_end.h"

namespace {

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kCtrlZ = 0x1A;

/// How far back from its end a file is searched for a Ctrl-Z end mark.
constexpr std::int64_t kEndMarkReach = 128;

/// Reads the next block.  False when nothing more is to be had: the end of
/// the file, a read error, or a Ctrl-Z at the block's start.
bool fill_block(TextReader& reader) {
  reader.pos = 0;
  reader.len = 0;
  if (reader.ended)
    return false;
  // A search of a large file can still be ended, at least every MiB.
  static unsigned blocks_read = 0;
  if (++blocks_read % 16 == 0)
    check_signals();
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

/// Opens a word file, which is only ever a regular file: a directory, a
/// device or a named pipe is refused, and never waited for.
int open_file(const char* system_path, int flags) {
  int fd;
  do {
    fd = open(system_path, flags | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool write_all(int fd, const char* bytes, size_t n) {
  while (n > 0) {
    ssize_t done = write(fd, bytes, n);
    if (done < 0 && errno == EINTR)
      continue;
    if (done <= 0)
      return false;
    bytes += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

/// The text as it goes to disk: each newline as CR LF.
std::string dos_text(const char* text) {
  std::string bytes;
  for (; *text; ++text) {
    if (*text == '\n')
      bytes += static_cast<char>(kCr);
    bytes += *text;
  }
  return bytes;
}

/// Copies the open file in to out.  False on a read or write error.
bool copy_bytes(int in, int out) {
  static char buffer[65536];
  for (;;) {
    ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return false;
    if (got == 0)
      return true;
    if (!write_all(out, buffer, static_cast<size_t>(got)))
      return false;
  }
}

/// Opens the file for writing at its end, never creating it.
bool open_for_appending(TextWriter& writer, const char* system_path, struct stat& st) {
  writer.fd = open_file(system_path, O_RDWR);
  if (writer.fd < 0)
    return false;
  if (fstat(writer.fd, &st) != 0) {
    close(writer.fd);
    writer.fd = -1;
    return false;
  }
  lseek(writer.fd, 0, SEEK_END);
  return true;
}

}  // namespace

bool open_text_reader(TextReader& reader, const char* system_path) {
  reader.fd = -1;
  reader.ended = false;
  reader.pos = 0;
  reader.len = 0;
  int fd = open_file(system_path, O_RDONLY);
  if (fd < 0)
    return false;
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

bool create_text_file(TextWriter& writer, const char* system_path) {
  writer.fd = open_file(system_path, O_WRONLY | O_CREAT | O_TRUNC);
  return writer.fd >= 0;
}

bool write_text_file(TextWriter& writer, const char* text) {
  std::string bytes = dos_text(text);
  return write_all(writer.fd, bytes.data(), bytes.size());
}

bool close_text_file(TextWriter& writer) {
  if (writer.fd < 0)
    return true;
  int result = close(writer.fd);
  writer.fd = -1;
  return result == 0 || errno == EINTR;
}

bool back_up_text_file(const char* system_path, const char* backup_system_path) {
  // Nothing to keep: no file of that name, an empty one, or none that a
  // word file can be (creating it is then refused).
  struct stat st;
  if (stat(system_path, &st) != 0)
    return errno == ENOENT;
  if (!S_ISREG(st.st_mode) || st.st_size == 0)
    return true;
  int in = open_file(system_path, O_RDONLY);
  if (in < 0 || fstat(in, &st) != 0) {
    if (in >= 0)
      close(in);
    return false;
  }
  // Opened without emptying it first: only a regular file other than the
  // word file itself may become the backup, and only that is emptied, or
  // removed again when the copy fails.
  int out = open_file(backup_system_path, O_WRONLY | O_CREAT | O_NONBLOCK);
  if (out < 0) {
    close(in);
    return false;
  }
  struct stat out_st;
  bool usable = fstat(out, &out_st) == 0 && S_ISREG(out_st.st_mode) &&
                !(out_st.st_dev == st.st_dev && out_st.st_ino == st.st_ino);
  bool ok = usable && ftruncate(out, 0) == 0 && copy_bytes(in, out);
  close(in);
  if (close(out) != 0)
    ok = false;
  if (!ok && usable)
    unlink(backup_system_path);
  return ok;
}

bool begin_record(RecordAppend& record, const char* system_path) {
  record.system_path = system_path;
  struct stat st;
  if (!open_for_appending(record.file, system_path, st))
    return false;
  std::int64_t length = S_ISREG(st.st_mode) ? st.st_size : 0;
  std::int64_t reach = length < kEndMarkReach ? length : kEndMarkReach;
  char tail[kEndMarkReach];
  ssize_t got = 0;
  if (reach > 0) {
    do {
      got = pread(record.file.fd, tail, static_cast<size_t>(reach),
                  static_cast<off_t>(length - reach));
    } while (got < 0 && errno == EINTR);
  }
  if (got != reach) {
    close_text_file(record.file);
    return false;
  }
  const void* z = memchr(tail, kCtrlZ, static_cast<size_t>(reach));
  if (!z) {
    mark_unfinished_file(system_path, length);
    return true;
  }
  // The end mark and what follows it give way to the record; the mark
  // puts them back should the record stay incomplete.
  std::int64_t at = static_cast<const char*>(z) - tail;
  std::int64_t text_end = length - reach + at;
  mark_unfinished_file(system_path, text_end,
                       std::string(tail + at, static_cast<size_t>(reach - at)));
  if (ftruncate(record.file.fd, static_cast<off_t>(text_end)) != 0 ||
      lseek(record.file.fd, 0, SEEK_END) < 0) {
    close_text_file(record.file);
    clear_unfinished_file();
    return false;
  }
  return true;
}

bool reopen_record(RecordAppend& record) {
  struct stat st;
  return open_for_appending(record.file, record.system_path.c_str(), st);
}

bool write_record_text(RecordAppend& record, const char* text) {
  return write_text_file(record.file, text);
}

bool close_record(RecordAppend& record) {
  return close_text_file(record.file);
}

bool finish_record(RecordAppend& record) {
  if (!close_record(record))
    return false;
  clear_unfinished_file();
  return true;
}
