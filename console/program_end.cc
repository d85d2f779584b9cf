#include "console/program_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "console/console.h"
#include "console/terminal.h"

namespace {

struct UnfinishedFile {
  bool marked = false;
  std::string path;
  std::int64_t length = 0;
  std::string tail;
};

UnfinishedFile unfinished;

void cut_back_unfinished_file() {
  if (!unfinished.marked) return;
  unfinished.marked = false;
  if (truncate(unfinished.path.c_str(), unfinished.length) != 0) return;
  if (unfinished.tail.empty()) return;
  int fd = open(unfinished.path.c_str(), O_WRONLY | O_APPEND);
  if (fd < 0) return;
  const char* p = unfinished.tail.data();
  size_t n = unfinished.tail.size();
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w <= 0) break;
    p += w;
    n -= static_cast<size_t>(w);
  }
  close(fd);
}

[[noreturn]] void finish(int status) {
  cut_back_unfinished_file();
  terminal_restore();
  exit_process(status);
}

}  // namespace

void end_program(int status) {
  flush_output();
  finish(status);
}

void end_program_abruptly(int status) { finish(status); }

void end_program_at_end_of_input() { end_program(unfinished.marked ? 1 : 0); }

void mark_unfinished_file(const char* system_path, std::int64_t length, const std::string& tail) {
  unfinished.marked = true;
  unfinished.path = system_path;
  unfinished.length = length;
  unfinished.tail = tail;
}

void clear_unfinished_file() { unfinished.marked = false; }
