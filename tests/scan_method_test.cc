// The scan method that runs: on x86-64 the best one the processor has;
// elsewhere the plain one, whatever is asked for, so that there the scan
// tests that try every method try the plain one each time.  The test
// writes out which method runs for each one asked for.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "search/word_scan.h"

namespace {

const char* name(ScanMethod method) {
  switch (method) {
    case ScanMethod::Avx512: return "Avx512";
    case ScanMethod::Avx2: return "Avx2";
    case ScanMethod::Sse2: return "Sse2";
    case ScanMethod::Plain: return "Plain";
  }
  return "?";
}

TEST(ScanMethod, TheMethodThatRunsIsOneThisProcessorHas) {
  const ScanMethod first = scan_method();
#if defined(__x86_64__)
  const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("bmi2");
  EXPECT_EQ(first, avx512                              ? ScanMethod::Avx512
                   : __builtin_cpu_supports("avx2") ? ScanMethod::Avx2
                                                    : ScanMethod::Sse2);
#endif
  for (ScanMethod asked : {ScanMethod::Avx512, ScanMethod::Avx2, ScanMethod::Sse2, ScanMethod::Plain}) {
    set_scan_method(asked);
    const ScanMethod runs = scan_method();
    std::printf("asked for %s: %s runs\n", name(asked), name(runs));
#if defined(__x86_64__)
    // Every x86-64 processor has SSE2; AVX2 and AVX-512 only where it has
    // them.
    EXPECT_EQ(runs, asked < first ? first : asked);
#else
    EXPECT_EQ(runs, ScanMethod::Plain);
#endif
    // Long enough for the vector scan, with a near miss before the word.
    prepare_word_scan("\x84\x91");
    const std::string text = std::string(100, 'a') + "\x84\x70\x84\x91" + std::string(60, 'a');
    size_t at = 0;
    EXPECT_EQ(scan_text(text.data(), text.size(), true, at), ScanStop::Occurrence);
    EXPECT_EQ(at, 102u);
  }
  set_scan_method(first);
}

}  // namespace
