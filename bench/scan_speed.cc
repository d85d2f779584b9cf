// The scan alone, beside the read floor: reads the word file named by its
// first argument in blocks of 128 KiB, as the floor does, and scans each
// block for the word given as its second argument (its bytes as the file
// holds them) with each scan method this processor has, as the search
// passes lines over: from the block's start to its end, going on behind
// each place the scan stops at.  The read and the scans are timed apart;
// each is run the number of times the third argument says (5 unless told)
// and the medians are printed in ms and GB/s, with the number of stops
// each method made, which must be the same for all.  With "mapped" as the
// fourth argument the blocks are mapped instead, 256 KiB at a time, each
// over the one before, and the scan's time holds the faults it takes.
//
//     scan_speed FILE WORD [ROUNDS [mapped]]
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "search/word_scan.h"

namespace {

constexpr size_t kBlock = size_t{128} << 10;

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

const char* name(ScanMethod method) {
  switch (method) {
    case ScanMethod::Avx512: return "avx512";
    case ScanMethod::Avx2: return "avx2";
    case ScanMethod::Sse2: return "sse2";
    case ScanMethod::Plain: return "plain";
  }
  return "?";
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3)
    return 2;
  int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  if (rounds < 1)
    rounds = 1;
  const bool mapped = argc > 4 && std::string(argv[4]) == "mapped";
  alignas(64) static char block[kBlock];
  prepare_word_scan(argv[2]);
  const ScanMethod methods[] = {ScanMethod::Avx512, ScanMethod::Avx2, ScanMethod::Sse2,
                                ScanMethod::Plain};
  std::vector<double> read_times;
  std::vector<std::vector<double>> scan_times(4);
  std::vector<size_t> stops(4);
  long long total = 0;
  for (int round = 0; round < rounds; ++round) {
    for (int m = 0; m < 4; ++m) {
      set_scan_method(methods[m]);
      if (scan_method() != methods[m])
        continue;
      int fd = open(argv[1], O_RDONLY);
      if (fd < 0)
        return 1;
      double reading = 0, scanning = 0;
      size_t stopped = 0;
      total = 0;
      struct stat st;
      if (fstat(fd, &st) != 0)
        return 1;
      void* place = nullptr;
      for (;;) {
        double t0 = now();
        size_t n;
        const char* bytes = block;
        if (mapped) {
          size_t window = kBlock * 2;
          if (total >= st.st_size)
            break;
          n = st.st_size - total < static_cast<long long>(window) ? st.st_size - total : window;
          void* at = mmap(place, window, PROT_READ, MAP_SHARED | (place ? MAP_FIXED : 0), fd, total);
          if (at == MAP_FAILED)
            return 1;
          place = at;
          bytes = static_cast<const char*>(at);
        } else {
          ssize_t got = read(fd, block, kBlock);
          if (got < 0)
            return 1;
          n = static_cast<size_t>(got);
        }
        double t1 = now();
        reading += t1 - t0;
        if (n == 0)
          break;
        total += static_cast<long long>(n);
        for (size_t from = 0; from < n;) {
          size_t at;
          if (scan_text(bytes + from, n - from, true, at) == ScanStop::End)
            break;
          ++stopped;
          from += at + 1;
        }
        scanning += now() - t1;
      }
      if (place)
        munmap(place, kBlock * 2);
      close(fd);
      if (m == 0 || read_times.size() < static_cast<size_t>(round + 1))
        read_times.push_back(reading);
      scan_times[m].push_back(scanning);
      stops[m] = stopped;
    }
  }
  double read_ms = median(read_times) * 1e3;
  double gb = static_cast<double>(total) / 1e9;
  std::printf("%-7s %8.2f ms %6.1f GB/s\n", "read", read_ms, gb / (read_ms / 1e3));
  for (int m = 0; m < 4; ++m) {
    if (scan_times[m].empty())
      continue;
    double ms = median(scan_times[m]) * 1e3;
    std::printf("%-7s %8.2f ms %6.1f GB/s  %zu stops\n", name(methods[m]), ms, gb / (ms / 1e3),
                stops[m]);
  }
  return 0;
}
