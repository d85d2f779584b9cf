// File windows read into a buffer of their own, 256 KiB at a time, on
// every system.  A window read is copied by the system into a buffer that
// stays in the processor's cache while the scan looks at it; a mapped
// window is looked at where the page cache holds it, from memory, after a
// fault for each of its blocks and a mapping call, which on this kind of
// machine cost more than the copy (bench/README.md gives the figures).  A
// file cut shorter under a search ends where its reads end; and no window
// being mapped, a word file on Windows can be cut shorter (its Ctrl-Z end
// mark, by an append) while it is searched.
#include "wordfile/file_window.h"

#include <new>

namespace {

/// The bytes read at once: twice the read floor's blocks, so that half as
/// many reads and windows are paid for, and still well inside the
/// processor's second-level cache, where the scan finds them.
constexpr size_t kWindowBytes = size_t{1} << 18;

/// The buffer begins a page: the system copies into it fastest.
constexpr std::align_val_t kBufferAlignment{4096};

}  // namespace

const size_t kFileWindowBytes = kWindowBytes;

bool open_file_window(FileWindow& window, const char* system_path) {
  window.next = 0;
  window.bytes = nullptr;
  window.len = 0;
  window.file = open_for_reading(system_path);
  return is_open(window.file);
}

bool next_file_window(FileWindow& window) {
  if (!window.buffer)
    window.buffer = new (kBufferAlignment) char[kWindowBytes];
  window.bytes = window.buffer;
  window.len = 0;
  std::int64_t got = read_bytes(window.file, window.buffer, kWindowBytes);
  if (got <= 0)
    return false;
  window.len = static_cast<size_t>(got);
  window.next += got;
  return true;
}

void close_file_window(FileWindow& window) {
  close_file(window.file);
  operator delete[](window.buffer, kBufferAlignment);
  window.buffer = nullptr;
  window.bytes = nullptr;
  window.len = 0;
}
