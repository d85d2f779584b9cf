// File windows mapped into memory, 256 KiB at a time, so that no byte is
// copied to be looked at.  A file cut shorter while it is mapped makes a
// read of a page it no longer holds raise SIGBUS; the handler puts a page
// of NULs in the place of each such page, notes the cut and lets the read
// go on.  Where a file cannot be mapped, its windows are read.
#include "wordfile/file_window.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {

/// The bytes of a window: four of the 64 KiB blocks the system maps
/// around a page fault.  Every byte of a window is resident while it is
/// looked at, and a window takes a mapping call: larger windows map
/// faster, smaller ones keep less of the file in memory.
constexpr size_t kWindowBytes = size_t{4} << 16;

/// The place the windows are mapped in, held with no access: each window
/// is mapped at its 2 MiB boundary, so that the page table under the
/// window stays from one window to the next (the rest of the place keeps
/// it) and the blocks the system maps at a fault begin where the window
/// does.  It costs address space only.
constexpr size_t kPlaceBytes = size_t{4} << 20;
constexpr std::uintptr_t kPlaceAlignment = std::uintptr_t{2} << 20;

/// How often the file's offset is set to where the windows have got.
constexpr std::int64_t kTellBytes = std::int64_t{1} << 20;

}  // namespace

const size_t kFileWindowBytes = kWindowBytes;

namespace {

/// The window mapped now, for the handler: none when begin is null.
char* volatile mapped_begin = nullptr;
volatile size_t mapped_len = 0;
volatile sig_atomic_t cut = 0;

struct sigaction previous_bus_action;
bool guarding = false;

// Pages of NULs mapped over len bytes with access prot, at at (anywhere
// when null); MAP_FAILED if not.
void* map_nuls(void* at, size_t len, int prot) {
  int flags = MAP_PRIVATE | (at ? MAP_FIXED : 0);
#ifdef MAP_NORESERVE
  flags |= MAP_NORESERVE;
#endif
#ifdef MAP_ANONYMOUS
  return mmap(at, len, prot, flags | MAP_ANONYMOUS, -1, 0);
#else
  // A system without anonymous maps maps its zero device instead.
  int saved = errno;  // a signal handler's calls leave errno as it was
  int zero = open("/dev/zero", O_RDONLY | O_CLOEXEC);
  void* p = MAP_FAILED;
  if (zero >= 0) {
    p = mmap(at, len, prot, flags, zero, 0);
    close(zero);
  }
  errno = saved;
  return p;
#endif
}

void on_bus_error(int, siginfo_t* info, void*) {
  char* at = static_cast<char*>(info->si_addr);
  char* begin = mapped_begin;
  size_t len = mapped_len;
  if (begin && at >= begin && at < begin + len) {
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    char* from = begin + (static_cast<size_t>(at - begin) / page) * page;
    size_t rest = len - static_cast<size_t>(from - begin);
    if (map_nuls(from, rest, PROT_READ) != MAP_FAILED) {
      cut = 1;
      return;
    }
  }
  // Not a page of the window: the fault is the program's own, and the read
  // raises it again under the action there was before.
  sigaction(SIGBUS, &previous_bus_action, nullptr);
}

/// Where the place's windows are mapped.
char* window_start(void* place) {
  auto at = reinterpret_cast<std::uintptr_t>(place);
  return reinterpret_cast<char*>((at + kPlaceAlignment - 1) & ~(kPlaceAlignment - 1));
}

/// Unmaps the window and lets its place go.
void let_go(FileWindow& window) {
  mapped_begin = nullptr;
  if (window.place)
    munmap(window.place, kPlaceBytes);
  window.place = nullptr;
  window.bytes = nullptr;
  window.len = 0;
}

}  // namespace

bool open_file_window(FileWindow& window, const char* system_path) {
  let_go(window);  // a window a search left when the program's end broke it off
  window.next = 0;
  window.length = 0;
  window.file = open_for_reading(system_path);
  if (!is_open(window.file))
    return false;
  cut = 0;
  if (!guarding) {
    struct sigaction action = {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    guarding = sigaction(SIGBUS, &action, &previous_bus_action) == 0;
  }
  return true;
}

bool next_file_window(FileWindow& window) {
  mapped_begin = nullptr;
  window.bytes = nullptr;
  window.len = 0;
  // The length is asked again only where a window would reach past it, so
  // that a file that grows is read to its new end.
  if (window.next + static_cast<std::int64_t>(kWindowBytes) > window.length)
    window.length = file_length(window.file);
  if (cut || window.length <= window.next) {
    let_go(window);
    return false;
  }
  std::int64_t left = window.length - window.next;
  size_t n = kWindowBytes;
  if (left < static_cast<std::int64_t>(kWindowBytes))
    n = static_cast<size_t>(left);
  // Each window is mapped over the one before, in one call, kWindowBytes
  // long even where the file ends before.
  if (guarding && !window.place) {
    void* place = map_nuls(nullptr, kPlaceBytes, PROT_NONE);
    window.place = place == MAP_FAILED ? nullptr : place;
  }
  void* mapped = MAP_FAILED;
  if (window.place)
    mapped = mmap(window_start(window.place), kWindowBytes, PROT_READ, MAP_SHARED | MAP_FIXED,
                  static_cast<int>(window.file.handle), static_cast<off_t>(window.next));
  if (mapped != MAP_FAILED) {
    window.bytes = static_cast<const char*>(mapped);
    mapped_len = n;
    mapped_begin = static_cast<char*>(mapped);
  } else {
    let_go(window);
    if (!window.buffer)
      window.buffer = new char[kWindowBytes];
    std::int64_t got = read_bytes_at(window.file, window.buffer, n, window.next);
    if (got <= 0)
      return false;
    n = static_cast<size_t>(got);
    window.bytes = window.buffer;
  }
  window.len = n;
  window.next += static_cast<std::int64_t>(n);
  // The file's offset tells, as it would for reads, how far it has got, to
  // the last MiB: a call for every window would cost time.
  if (window.next / kTellBytes != (window.next - static_cast<std::int64_t>(n)) / kTellBytes)
    lseek(static_cast<int>(window.file.handle), static_cast<off_t>(window.next), SEEK_SET);
  return true;
}

bool file_window_cut(const FileWindow&) { return cut != 0; }

size_t file_window_held(FileWindow& window) {
  if (!cut)
    return window.len;
  std::int64_t start = window.next - static_cast<std::int64_t>(window.len);
  std::int64_t held = file_length(window.file) - start;
  if (held < 0)
    return 0;
  return held < static_cast<std::int64_t>(window.len) ? static_cast<size_t>(held) : window.len;
}

void close_file_window(FileWindow& window) {
  let_go(window);
  close_file(window.file);
  delete[] window.buffer;
  window.buffer = nullptr;
  if (guarding)
    sigaction(SIGBUS, &previous_bus_action, nullptr);
  guarding = false;
}
