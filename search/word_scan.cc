// The vector scan looks at many positions at once.  For each position i it
// asks whether the word's two rarest bytes stand where the word would put
// them in a window beginning at i (a candidate), and in a file's bytes
// whether a Ctrl-Z or a CR with no LF behind it does (and in the rest of a
// hit's line an LF or a NUL); whether the byte
// behind a CR is an LF is told from the LFs the same vectors hold, so the
// bytes are loaded once.  Only positions that answer yes to one of these
// are looked at one by one: a candidate window gets the Horspool
// comparison (its last byte first, then from its first byte).  A window
// whose rare bytes are not in place cannot hold an occurrence, so the
// first occurrence met is the leftmost one.
#include "search/word_scan.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "search/horspool.h"
#include "text/byte_rules.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define VELNORDM_SCAN_SSE2 1
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VELNORDM_SCAN_AVX2 1
#endif

namespace {

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kCtrlZ = 0x1A;

/// What a scan stops at besides an occurrence: nothing (the search's own
/// text), a file's marks (a lone CR, a Ctrl-Z), or those and the end of
/// the line with a NUL (the rest of a hit's line).
enum Mode { kText, kFile, kLine };

/// Texts shorter than this go to the Horspool search at once.
constexpr size_t kShortText = 64;

/// How often a byte value turns up in word files, in rough parts per ten
/// thousand: the Cyrillic lead byte 0x84 in every other byte of Russian,
/// the separators and line ends, the leads of kana and punctuation, the
/// second bytes of the Cyrillic letters by how often Russian uses each
/// letter, and a little for every byte that can be part of a kanji.
constexpr int kLetterFrequency[34] = {
    // а  б   в   г   д   е   ё  ж  з   и   й   к   л   м   н  (0x7F)
    80, 16, 45, 17, 30, 85, 2, 9, 16, 74, 12, 35, 44, 32, 67, 0,
    // о  п   р   с   т   у  ф  х   ц  ч   ш  щ  ъ  ы   ь   э  ю  я
    110, 28, 47, 55, 63, 26, 3, 10, 5, 14, 7, 4, 1, 19, 17, 3, 6, 20};

constexpr int commonness(int b) {
  int f = 0;
  if (b == 0x84)
    f += 2000;
  if (b == ',' || b == ' ' || b == '\r' || b == '\n')
    f += 300;
  if (b >= 0x81 && b <= 0x83)
    f += 150;
  if (b >= 0x70 && b <= 0x91)
    f += kLetterFrequency[b - 0x70] * 5;
  if (b >= 0x88 && b <= 0x9F)
    f += 20;  // a kanji's lead byte
  if (is_sjis_trail(static_cast<unsigned char>(b)))
    f += 10;  // a second byte of any character
  if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))
    f += 20;
  return f;
}

/// The commonness up to which a byte stands seldom enough in word files
/// (a kanji's or a kana's second byte, an ASCII letter) to be looked for
/// alone in the AVX-512 scan's rounds, the next rarest byte only in the
/// rare rounds that hold it.
constexpr int kRareAlone = 30;

/// The word as it was prepared, and where its two rarest bytes stand.
struct PreparedWord {
  std::string bytes;
  size_t rare = 0;    ///< the offset of the rarest byte
  size_t second = 0;  ///< the offset of the next rarest, another offset
  size_t reach = 1;   ///< the farthest a position's tests look ahead
  bool rare_alone = false;  ///< the rarest byte is looked for alone
};

PreparedWord word;

ScanMethod best_method() {
#if defined(VELNORDM_SCAN_AVX2)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("bmi2"))
    return ScanMethod::Avx512;
  if (__builtin_cpu_supports("avx2"))
    return ScanMethod::Avx2;
#endif
#if defined(VELNORDM_SCAN_SSE2)
  return ScanMethod::Sse2;
#else
  return ScanMethod::Plain;
#endif
}

ScanMethod method = best_method();

#if defined(VELNORDM_SCAN_SSE2) || defined(VELNORDM_SCAN_AVX2)
/// The Horspool comparison of the window at s with the word.
bool matches_at(const unsigned char* s) {
  const unsigned char* w = reinterpret_cast<const unsigned char*>(word.bytes.data());
  size_t m = word.bytes.size();
  if (s[m - 1] != w[m - 1])
    return false;
  // A short word is compared here: a call costs more than its bytes.
  if (m <= 8) {
    for (size_t i = 0; i + 1 < m; ++i) {
      if (s[i] != w[i])
        return false;
    }
    return true;
  }
  return memcmp(s, w, m - 1) == 0;
}

/// True when the scan stops at position j of the n bytes at t; stop says
/// why.  A Ctrl-Z, a lone CR, an LF or a NUL stops it before an occurrence
/// at the same place.
bool stops_at(const unsigned char* t, size_t n, size_t j, Mode mode, ScanStop& stop) {
  if (mode != kText && t[j] == kCr && (j + 1 == n || t[j + 1] != kLf)) {
    stop = ScanStop::LoneCr;
    return true;
  }
  if (mode == kLine && t[j] == kCr) {
    stop = ScanStop::LineEnd;  // its CR LF
    return true;
  }
  if (mode != kText && t[j] == kCtrlZ) {
    stop = ScanStop::EndMark;
    return true;
  }
  if (mode == kLine && (t[j] == kLf || t[j] == 0)) {
    stop = t[j] == kLf ? ScanStop::LineEnd : ScanStop::Nul;
    return true;
  }
  if (j + word.bytes.size() <= n && matches_at(t + j)) {
    stop = ScanStop::Occurrence;
    return true;
  }
  return false;
}

/// Looks one by one at the positions from i whose bits are set in bits
/// (bit k for position i + k).
bool stops_among(unsigned bits, const unsigned char* t, size_t n, size_t i, Mode mode,
                 ScanStop& stop, size_t& at) {
  for (; bits; bits &= bits - 1) {
    size_t j = i + static_cast<size_t>(__builtin_ctz(bits));
    if (stops_at(t, n, j, mode, stop)) {
      at = j;
      return true;
    }
  }
  return false;
}

/// Every position from i on, one by one: the last few of a vector scan.
ScanStop scan_rest(const unsigned char* t, size_t n, size_t i, Mode mode, size_t& at) {
  ScanStop stop;
  for (; i < n; ++i) {
    if (stops_at(t, n, i, mode, stop)) {
      at = i;
      return stop;
    }
  }
  at = n;
  return ScanStop::End;
}
#endif

/// The first LF or NUL among the first n bytes at t (n for none); stop
/// says which.
size_t line_end_plain(const unsigned char* t, size_t n, ScanStop& stop) {
  for (size_t j = 0; j < n; ++j) {
    if (t[j] == kLf || t[j] == 0) {
      stop = t[j] == kLf ? ScanStop::LineEnd : ScanStop::Nul;
      return j;
    }
  }
  return n;
}

/// The Horspool search, no further than an occurrence could begin before
/// the first lone CR or Ctrl-Z (or LF or NUL).
ScanStop scan_plain(const unsigned char* t, size_t n, Mode mode, size_t& at) {
  const char* text = reinterpret_cast<const char*>(t);
  size_t end = n;
  size_t bound = n;
  ScanStop stop = ScanStop::End;
  if (mode != kText) {
    size_t mark = n;
    if (const void* z = memchr(t, kCtrlZ, n)) {
      mark = static_cast<size_t>(static_cast<const unsigned char*>(z) - t);
      stop = ScanStop::EndMark;
    }
    for (size_t j = 0; j < mark; ++j) {
      const void* cr = memchr(t + j, kCr, mark - j);
      if (!cr)
        break;
      j = static_cast<size_t>(static_cast<const unsigned char*>(cr) - t);
      if (j + 1 == n || t[j + 1] != kLf) {
        mark = j;
        stop = ScanStop::LoneCr;
        break;
      }
    }
    if (mode == kLine) {
      ScanStop line_stop = stop;
      size_t line_end = line_end_plain(t, mark, line_stop);
      if (line_end < mark) {
        // A line that ends in CR LF ends at its CR.
        mark = line_stop == ScanStop::LineEnd && line_end > 0 && t[line_end - 1] == kCr
                   ? line_end - 1
                   : line_end;
        stop = line_stop;
      }
    }
    if (mark < n) {
      bound = mark + word.bytes.size() < n ? mark + word.bytes.size() : n;
      end = mark;
    }
  }
  const char* hit = horspool_find_in(text, bound, word.bytes.c_str());
  if (hit && static_cast<size_t>(hit - text) < end) {
    at = static_cast<size_t>(hit - text);
    return ScanStop::Occurrence;
  }
  at = end;
  return stop;
}

#if defined(VELNORDM_SCAN_SSE2)
/// The bytes a vector scan compares with, each in every lane.
struct Sse2Bytes {
  __m128i rare, second, cr, lf, ctrl_z;
};

/// The marks of the 16 positions at p: each lane all ones where a
/// candidate window begins, or (in a file's bytes) a Ctrl-Z or a lone CR
/// stands.  A CR in the last lane is marked whatever follows it.
template <Mode M>
inline __m128i sse2_marks(const unsigned char* p, const Sse2Bytes& k) {
  auto load = [](const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  __m128i candidate = _mm_and_si128(_mm_cmpeq_epi8(load(p + word.rare), k.rare),
                                    _mm_cmpeq_epi8(load(p + word.second), k.second));
  if (M == kText)
    return candidate;
  __m128i here = load(p);
  __m128i lf = _mm_cmpeq_epi8(here, k.lf);
  __m128i marks = _mm_or_si128(candidate, _mm_cmpeq_epi8(here, k.ctrl_z));
  if (M == kLine) {
    // Every CR: a lone one, or the line's end.
    marks = _mm_or_si128(marks, _mm_or_si128(lf, _mm_cmpeq_epi8(here, _mm_setzero_si128())));
    return _mm_or_si128(marks, _mm_cmpeq_epi8(here, k.cr));
  }
  __m128i lf_behind = _mm_srli_si128(lf, 1);
  return _mm_or_si128(marks, _mm_andnot_si128(lf_behind, _mm_cmpeq_epi8(here, k.cr)));
}

/// The bytes the SSE2 scan compares with.
inline Sse2Bytes sse2_bytes() {
  return {_mm_set1_epi8(static_cast<char>(word.bytes[word.rare])),
          _mm_set1_epi8(static_cast<char>(word.bytes[word.second])), _mm_set1_epi8(kCr),
          _mm_set1_epi8(kLf), _mm_set1_epi8(kCtrlZ)};
}

/// The first place from i on, in steps of 64 and while it is below end,
/// whose 64 positions hold a mark; end or beyond when none does.  Nothing
/// is called here, so that the bytes compared with stay in registers.
template <Mode M>
size_t sse2_first_marked(const unsigned char* t, size_t i, size_t end) {
  const Sse2Bytes k = sse2_bytes();
  for (; i < end; i += 64) {
    __m128i any = _mm_or_si128(_mm_or_si128(sse2_marks<M>(t + i, k), sse2_marks<M>(t + i + 16, k)),
                               _mm_or_si128(sse2_marks<M>(t + i + 32, k), sse2_marks<M>(t + i + 48, k)));
    if (_mm_movemask_epi8(any))
      return i;
  }
  return i;
}

template <Mode M>
ScanStop scan_sse2(const unsigned char* t, size_t n, size_t& at) {
  const Sse2Bytes k = sse2_bytes();
  ScanStop stop;
  size_t i = 0;
  // Rounds of 64 positions whose tests stay inside the text.
  size_t end = n >= word.reach + 64 ? n - word.reach - 63 : 0;
  while ((i = sse2_first_marked<M>(t, i, end)) < end) {
    for (size_t l = 0; l < 64; l += 16) {
      unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(sse2_marks<M>(t + i + l, k)));
      if (bits && stops_among(bits, t, n, i + l, M, stop, at))
        return stop;
    }
    i += 64;
  }
  for (; i + word.reach + 16 <= n; i += 16) {
    unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(sse2_marks<M>(t + i, k)));
    if (bits && stops_among(bits, t, n, i, M, stop, at))
      return stop;
  }
  return scan_rest(t, n, i, M, at);
}
#endif

#if defined(VELNORDM_SCAN_AVX2)
/// The bytes a vector scan compares with, each in every lane.
struct Avx2Bytes {
  __m256i rare, second, cr, lf, ctrl_z;
};

__attribute__((target("avx2"), always_inline)) inline __m256i load(const unsigned char* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

__attribute__((target("avx2"), always_inline)) inline __m256i candidates(
    const unsigned char* p, const Avx2Bytes& k) {
  return _mm256_and_si256(_mm256_cmpeq_epi8(load(p + word.rare), k.rare),
                          _mm256_cmpeq_epi8(load(p + word.second), k.second));
}

/// The Ctrl-Zs and lone CRs of the 32 bytes at p, whose next bytes are at
/// p + 1; in a line's rest every CR (a lone one, or the line's end), LF
/// and NUL.
template <Mode M>
__attribute__((target("avx2"), always_inline)) inline __m256i file_marks(
    const unsigned char* p, const Avx2Bytes& k) {
  __m256i here = load(p);
  if (M == kLine) {
    __m256i marks = _mm256_or_si256(_mm256_cmpeq_epi8(here, k.cr), _mm256_cmpeq_epi8(here, k.ctrl_z));
    return _mm256_or_si256(marks, _mm256_or_si256(_mm256_cmpeq_epi8(here, k.lf),
                                                  _mm256_cmpeq_epi8(here, _mm256_setzero_si256())));
  }
  __m256i lf_behind = _mm256_cmpeq_epi8(load(p + 1), k.lf);
  __m256i lone_cr = _mm256_andnot_si256(lf_behind, _mm256_cmpeq_epi8(here, k.cr));
  return _mm256_or_si256(lone_cr, _mm256_cmpeq_epi8(here, k.ctrl_z));
}

/// The marks of the 64 positions at p, in two vectors: each lane all ones
/// where a candidate window begins, or (in a file's bytes) a Ctrl-Z or a
/// lone CR stands.  The byte behind the last position is read too.
template <Mode M>
__attribute__((target("avx2"), always_inline)) inline void avx2_marks(
    const unsigned char* p, const Avx2Bytes& k, __m256i& low, __m256i& high) {
  low = candidates(p, k);
  high = candidates(p + 32, k);
  if (M == kText)
    return;
  low = _mm256_or_si256(low, file_marks<M>(p, k));
  high = _mm256_or_si256(high, file_marks<M>(p + 32, k));
}

/// The bytes the AVX2 scan compares with.
__attribute__((target("avx2"))) inline Avx2Bytes avx2_bytes() {
  return {_mm256_set1_epi8(static_cast<char>(word.bytes[word.rare])),
          _mm256_set1_epi8(static_cast<char>(word.bytes[word.second])),
          _mm256_set1_epi8(kCr), _mm256_set1_epi8(kLf), _mm256_set1_epi8(kCtrlZ)};
}

/// The first place from i on, in steps of 64 and while it is below end,
/// whose 64 positions hold a mark; end or beyond when none does.  Nothing
/// is called here, so that the bytes compared with stay in registers.
template <Mode M>
__attribute__((target("avx2"))) size_t avx2_first_marked(const unsigned char* t, size_t i,
                                                         size_t end) {
  const Avx2Bytes k = avx2_bytes();
  for (; i < end; i += 64) {
    __m256i low, high;
    avx2_marks<M>(t + i, k, low, high);
    __m256i any = _mm256_or_si256(low, high);
    if (!_mm256_testz_si256(any, any))
      return i;
  }
  return i;
}

template <Mode M>
__attribute__((target("avx2"))) ScanStop scan_avx2(const unsigned char* t, size_t n,
                                                   size_t& at) {
  ScanStop stop;
  size_t i = 0;
  // The rounds of 64 positions whose tests stay inside the text.
  size_t end = n >= word.reach + 64 ? n - word.reach - 63 : 0;
  while ((i = avx2_first_marked<M>(t, i, end)) < end) {
    __m256i low, high;
    avx2_marks<M>(t + i, avx2_bytes(), low, high);
    unsigned low_bits = static_cast<unsigned>(_mm256_movemask_epi8(low));
    unsigned high_bits = static_cast<unsigned>(_mm256_movemask_epi8(high));
    if (low_bits && stops_among(low_bits, t, n, i, M, stop, at))
      return stop;
    if (high_bits && stops_among(high_bits, t, n, i + 32, M, stop, at))
      return stop;
    i += 64;
  }
  // The last positions whose tests stay inside the text in one more round
  // of 64, moved back over positions already looked at, which it leaves
  // out.  Behind them no occurrence fits: only the file's marks are left.
  size_t last = n - word.reach - 64;
  if (n >= word.reach + 65 && i - last < 64) {
    __m256i low, high;
    avx2_marks<M>(t + last, avx2_bytes(), low, high);
    uint64_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
                    static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32;
    bits &= ~uint64_t{0} << (i - last);
    unsigned low_bits = static_cast<unsigned>(bits);
    unsigned high_bits = static_cast<unsigned>(bits >> 32);
    if (low_bits && stops_among(low_bits, t, n, last, M, stop, at))
      return stop;
    if (high_bits && stops_among(high_bits, t, n, last + 32, M, stop, at))
      return stop;
    i = last + 64;
  }
  return scan_rest(t, n, i, M, at);
}
#endif

#if defined(VELNORDM_SCAN_AVX2)
// AVX-512: 256 positions a round, and for each round a single test that
// says whether anything in it asks to be looked at.  The two loads at the
// word's rarest byte and one byte on also tell a file's marks, and a third
// at its next rarest byte makes the candidates (both in place); the first
// stands at the start of a line of the cache.  Where the rarest byte is
// itself seldom (a kanji's or a kana's second byte, an ASCII letter), the
// rounds look for it alone, and only a round that holds it is looked at
// again for both: a load that crosses lines of the cache and a compare
// fewer in every round.  A candidate is compared by
// Horspool's rule.  The marks are told without a compare: a byte is zero
// in (v ^ CR) | (w == LF) only at a CR whose next byte is no LF, and zero
// in v ^ Ctrl-Z only at a Ctrl-Z; the least byte of a stretch of rounds is
// zero when either is there, and then the stretch is gone through again
// position by position.  As they are rare, that costs nothing elsewhere.
#define VELNORDM_AVX512 __attribute__((target("avx512f,avx512bw,bmi,bmi2")))

/// The rounds of 256 positions whose marks are looked at together.
constexpr int kAvx512Rounds = 16;

VELNORDM_AVX512 inline __m512i load512(const unsigned char* at) {
  return _mm512_loadu_si512(at);
}

/// The lanes below n (all of them from 64 on).
VELNORDM_AVX512 inline __mmask64 first_lanes(size_t n) {
  return n >= 64 ? ~__mmask64{0} : _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(n));
}

/// The first n bytes at at, and zeros behind them (none read).
VELNORDM_AVX512 inline __m512i load512_first(const unsigned char* at, size_t n) {
  return _mm512_maskz_loadu_epi8(first_lanes(n), at);
}

/// The bytes the AVX-512 scan compares with.
struct Avx512Bytes {
  __m512i rare, second, cr, lf, ctrl_z, one;
};

VELNORDM_AVX512 inline Avx512Bytes avx512_bytes() {
  return {_mm512_set1_epi8(word.bytes[word.rare]), _mm512_set1_epi8(word.bytes[word.second]),
          _mm512_set1_epi8(kCr), _mm512_set1_epi8(kLf), _mm512_set1_epi8(kCtrlZ),
          _mm512_set1_epi8(1)};
}

/// The candidates among the 64 windows whose rarest bytes' places are
/// loaded in v and (the next rarest's) u: bit k for the window of lane k.
template <bool Pair>
VELNORDM_AVX512 inline __mmask64 avx512_candidates(__m512i v, __m512i u, const Avx512Bytes& k) {
  __mmask64 rare = _mm512_cmpeq_epi8_mask(v, k.rare);
  return Pair ? _mm512_mask_cmpeq_epi8_mask(rare, u, k.second) : rare;
}

/// The bytes of v (w the bytes one on) that are zero only at a lone CR or
/// a Ctrl-Z.
VELNORDM_AVX512 inline __m512i avx512_marks(__m512i v, __m512i w, const Avx512Bytes& k) {
  __m512i lf_next = _mm512_subs_epu8(k.one, _mm512_xor_si512(w, k.lf));
  return _mm512_min_epu8(_mm512_or_si512(_mm512_xor_si512(v, k.cr), lf_next),
                         _mm512_xor_si512(v, k.ctrl_z));
}

/// True when a lone CR or a Ctrl-Z stands among the bytes from from up to
/// to of the n bytes at t: looked at exactly, and nothing past n read.
VELNORDM_AVX512 bool avx512_marked(const unsigned char* t, size_t n, size_t from, size_t to,
                                   const Avx512Bytes& k) {
  for (size_t q = from; q < to; q += 64) {
    size_t lanes = to - q < 64 ? to - q : 64;
    __m512i v = load512_first(t + q, lanes);
    // A CR as the text's last byte has no LF behind it: its w lane is 0.
    __m512i w = load512_first(t + q + 1, n - q - 1 < lanes ? n - q - 1 : lanes);
    __m512i marks = avx512_marks(v, w, k);
    if (_mm512_mask_testn_epi8_mask(first_lanes(lanes), marks, marks))
      return true;
  }
  return false;
}

/// The first occurrence among the 64 windows from i on whose bits are set
/// in bits; false for none.
VELNORDM_AVX512 bool avx512_occurrence(const unsigned char* t, size_t n, size_t i, uint64_t bits,
                                       size_t& at) {
  for (; bits; bits &= bits - 1) {
    size_t j = i + static_cast<size_t>(__builtin_ctzll(bits));
    if (j + word.bytes.size() <= n && matches_at(t + j)) {
      at = j;
      return true;
    }
  }
  return false;
}

/// The first occurrence among the 256 windows from i on, whose bytes are
/// loaded again: the hot loop keeps nothing of them.
template <bool Pair>
VELNORDM_AVX512 __attribute__((noinline)) bool avx512_round_occurrence(const unsigned char* t,
                                                                       size_t n, size_t i,
                                                                       size_t& at) {
  const Avx512Bytes k = avx512_bytes();
  for (size_t l = 0; l < 256; l += 64) {
    uint64_t bits = avx512_candidates<Pair>(load512(t + i + l + word.rare),
                                            load512(t + i + l + word.second), k);
    if (bits && avx512_occurrence(t, n, i + l, bits, at))
      return true;
  }
  return false;
}

/// The len (at most 64) windows from i on, the loads stopping at the
/// text's end; with a file's marks at their rarest bytes' places.  True
/// when the scan stops there; stop and at say why and where.
template <Mode M, bool Pair>
VELNORDM_AVX512 bool avx512_span(const unsigned char* t, size_t n, size_t i, size_t len,
                                 const Avx512Bytes& k, ScanStop& stop, size_t& at) {
  const size_t o = word.rare, s = word.second;
  if (i + o >= n)
    return false;  // no window from i on fits, and no mark is left
  size_t left = n - i - o < len ? n - i - o : len;
  if (M == kFile && avx512_marked(t, n, i + o, i + o + left, k)) {
    stop = scan_rest(t, n, i, M, at);
    return true;
  }
  __m512i v = load512_first(t + i + o, left);
  __m512i u = i + s < n ? load512_first(t + i + s, n - i - s < len ? n - i - s : len)
                        : _mm512_setzero_si512();
  uint64_t bits = avx512_candidates<Pair>(v, u, k) & first_lanes(len);
  if (bits && avx512_occurrence(t, n, i, bits, at)) {
    stop = ScanStop::Occurrence;
    return true;
  }
  return false;
}

/// The first round from i on, in steps of 256 and while it is below end,
/// with a candidate in it; end when none has.  marked tells whether a mark
/// stands in the rounds looked at, up to and with that one.  Nothing is
/// called here, so that what is compared with stays in registers.
template <Mode M, bool Pair>
VELNORDM_AVX512 size_t avx512_first_round(const unsigned char* t, size_t i, size_t end,
                                          bool& marked) {
  const Avx512Bytes k = avx512_bytes();
  const size_t o = word.rare, s = word.second;
  __m512i least = _mm512_set1_epi8(-1);
  for (; i < end; i += 256) {
    const unsigned char* p = t + i + o;
    const unsigned char* q = t + i + s;
    // Each vector taken whole before the next is loaded: fewer registers,
    // and no load made twice.
    __mmask64 any = 0;
    for (size_t l = 0; l < 256; l += 64) {
      __m512i v = load512(p + l);
      any |= avx512_candidates<Pair>(v, load512(q + l), k);
      if (M == kFile)
        least = _mm512_min_epu8(least, avx512_marks(v, load512(p + l + 1), k));
    }
    if (any)
      break;
  }
  marked = M == kFile && _mm512_testn_epi8_mask(least, least) != 0;
  return i;
}

template <Mode M, bool Pair, bool HotPair>
VELNORDM_AVX512 ScanStop scan_avx512(const unsigned char* t, size_t n, size_t& at) {
  const Avx512Bytes k = avx512_bytes();
  const size_t o = word.rare, s = word.second;
  ScanStop stop;
  size_t i = 0;
  if (o < 64 && s < 64 && n >= 130) {
    // The first 64 windows, where a scan behind a hit most often stops:
    // the marks of the bytes before the rarest byte's place in the first
    // window (which no round below covers) and of the windows' own, from
    // loads that stay inside the text.
    __m512i v = load512(t + o), w = load512(t + o + 1);
    if (M == kFile) {
      __m512i marks = _mm512_min_epu8(avx512_marks(v, w, k),
                                      _mm512_mask_mov_epi8(_mm512_set1_epi8(-1), first_lanes(o),
                                                           avx512_marks(load512(t), load512(t + 1), k)));
      if (_mm512_testn_epi8_mask(marks, marks))
        return scan_rest(t, n, 0, M, at);
    }
    uint64_t bits = avx512_candidates<Pair>(v, load512(t + s), k);
    if (bits && avx512_occurrence(t, n, 0, bits, at))
      return ScanStop::Occurrence;
    i = 64;
  } else if (M == kFile && o > 0 && avx512_marked(t, n, 0, o < n ? o : n, k)) {
    // The marks before the rarest byte's place in the first window are the
    // only ones no round below covers.
    return scan_rest(t, n, 0, M, at);
  }
  // The windows before the first whose rarest byte stands at the start of
  // a line of the cache.
  size_t head = i + (64 - reinterpret_cast<std::uintptr_t>(t + i + o) % 64) % 64;
  if (head > i && avx512_span<M, Pair>(t, n, i, head - i, k, stop, at))
    return stop;
  i = head;
  // Rounds whose loads stay inside the text: the rarest byte's places and
  // the bytes one on, and the next rarest's.
  const size_t reach = (o + 1 > s ? o + 1 : s) + 256;
  const size_t first = i;
  size_t misses = 0;
  while (i + reach <= n) {
    const size_t stretch = i;
    size_t end = n - reach - i < 256 * (kAvx512Rounds - 1) ? n - reach + 1 : i + 256 * kAvx512Rounds;
    bool marked = false;
    while ((i = avx512_first_round<M, HotPair>(t, i, end, marked)) < end) {
      if (marked)
        return scan_rest(t, n, stretch, M, at);
      if (avx512_round_occurrence<Pair>(t, n, i, at))
        return ScanStop::Occurrence;
      // The rarest byte alone proves common in this text: more than one
      // round in eight (and a few) held it without the next rarest.  The
      // scans from the next on look for both.
      if (Pair && !HotPair && ++misses * 8 > (i - first) / 256 + 64)
        word.rare_alone = false;
      i += 256;
    }
    // A mark in the stretch: whatever stands first from its start on, up
    // to the mark, is the stop.
    if (marked)
      return scan_rest(t, n, stretch, M, at);
  }
  // The last windows, 64 at a time, the loads stopping at the text's end.
  for (; i + o < n; i += 64) {
    if (avx512_span<M, Pair>(t, n, i, 64, k, stop, at))
      return stop;
  }
  at = n;
  return ScanStop::End;
}

/// The AVX-512 scan of a word of one byte or of more.
template <Mode M>
ScanStop scan_avx512_word(const unsigned char* t, size_t n, size_t& at) {
  if (word.bytes.size() > 1 && word.rare_alone)
    return scan_avx512<M, true, false>(t, n, at);
  if (word.bytes.size() > 1)
    return scan_avx512<M, true, true>(t, n, at);
  return scan_avx512<M, false, false>(t, n, at);
}
#endif

/// scan_text and scan_line, by mode.
template <Mode M>
ScanStop scan(const unsigned char* t, size_t n, size_t& at) {
  // The empty word occurs nowhere; Horspool knows that.
  if (word.bytes.empty() || n < kShortText || n < word.reach + 32)
    return scan_plain(t, n, M, at);
  switch (method) {
#if defined(VELNORDM_SCAN_AVX2)
    case ScanMethod::Avx512:
      // The rest of a hit's line is short: AVX2 serves it.
      if (M == kLine)
        return scan_avx2<M>(t, n, at);
      return scan_avx512_word<M>(t, n, at);
    case ScanMethod::Avx2:
      return scan_avx2<M>(t, n, at);
#endif
#if defined(VELNORDM_SCAN_SSE2)
    case ScanMethod::Sse2:
      return scan_sse2<M>(t, n, at);
#endif
    default:
      return scan_plain(t, n, M, at);
  }
}

}  // namespace

void prepare_word_scan(const char* text) {
  horspool_prepare(text);
  word.bytes = text;
  word.rare = word.second = 0;
  size_t m = word.bytes.size();
  auto rank = [&](size_t i) { return commonness(static_cast<unsigned char>(word.bytes[i])); };
  // The rarest byte, and the rarest at another offset; of equals, the
  // later, which Horspool's comparison also meets first.
  for (size_t i = 1; i < m; ++i) {
    if (rank(i) <= rank(word.rare))
      word.rare = i;
  }
  word.second = word.rare;
  for (size_t i = 0; i < m; ++i) {
    if (i != word.rare && (word.second == word.rare || rank(i) <= rank(word.second)))
      word.second = i;
  }
  word.reach = word.rare > word.second ? word.rare : word.second;
  word.rare_alone = rank(word.rare) <= kRareAlone;
  if (word.reach < 1)
    word.reach = 1;
}

ScanStop scan_text(const char* text, size_t n, bool file_bytes, size_t& at) {
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
  return file_bytes ? scan<kFile>(t, n, at) : scan<kText>(t, n, at);
}

ScanStop scan_line(const char* text, size_t n, size_t& at) {
  return scan<kLine>(reinterpret_cast<const unsigned char*>(text), n, at);
}

ScanMethod scan_method() { return method; }

void set_scan_method(ScanMethod wanted) {
  ScanMethod best = best_method();
  method = wanted < best ? best : wanted;
}
