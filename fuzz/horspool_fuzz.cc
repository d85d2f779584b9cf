// Differential target: horspool_find_in against a plain search that tries
// every position, and the word scan, by each of its methods (vector marks
// of candidates, Ctrl-Zs and lone CRs, and in the rest of a line its end
// and NULs), against horspool_find_in.  The
// first input byte gives the word length; the word follows, the rest is the
// text.  Every hit is followed by a search behind it, as the search dialogs
// do.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "search/horspool.h"
#include "search/plain_find.h"
#include "search/word_scan.h"

namespace {

// What a scan stops at besides an occurrence: nothing, a file's marks
// (scan_text), or those, the line's end and a NUL (scan_line).
enum class Marks { None, File, Line };

// Where the scan must stop in text (from its start, n bytes): the first
// mark or occurrence, the occurrence being the first that
// horspool_find_in finds.
ScanStop expected_stop(const char* text, size_t n, Marks marks, const char* word, size_t& at) {
  size_t cr = n, ctrl_z = n, line_end = n, nul = n;
  for (size_t j = 0; marks != Marks::None && j < n; ++j) {
    if (text[j] == '\x1a' && ctrl_z == n)
      ctrl_z = j;
    if (text[j] == '\r' && (j + 1 == n || text[j + 1] != '\n') && cr == n)
      cr = j;
    if (marks == Marks::Line && line_end == n &&
        (text[j] == '\n' || (text[j] == '\r' && j + 1 < n && text[j + 1] == '\n')))
      line_end = j;
    if (marks == Marks::Line && text[j] == '\0' && nul == n)
      nul = j;
  }
  horspool_prepare(word);
  const char* hit = horspool_find_in(text, n, word);
  size_t occurrence = hit ? static_cast<size_t>(hit - text) : n;
  at = std::min({cr, ctrl_z, line_end, nul});
  if (occurrence < at) {
    at = occurrence;
    return ScanStop::Occurrence;
  }
  if (at == n)
    return ScanStop::End;
  return at == cr         ? ScanStop::LoneCr
         : at == ctrl_z   ? ScanStop::EndMark
         : at == line_end ? ScanStop::LineEnd
                          : ScanStop::Nul;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  size_t m = data[0];
  if (m > size - 1)
    m = size - 1;
  // The word a copy that ends in a NUL, a NUL inside ending it early, as a
  // line read from the console would; the text its bytes as they are.
  std::string word(reinterpret_cast<const char*>(data + 1), m);
  std::string text(reinterpret_cast<const char*>(data + 1 + m), size - 1 - m);

  horspool_prepare(word.c_str());
  size_t wlen = strlen(word.c_str());
  for (int c = 0; c < 256; ++c) {
    if (wlen > 0 && (horspool_skip[c] < 1 || horspool_skip[c] > static_cast<long>(wlen)))
      abort();
  }
  const char* from = text.data();
  const char* end = text.data() + text.size();
  for (;;) {
    size_t left = static_cast<size_t>(end - from);
    const char* got = horspool_find_in(from, left, word.c_str());
    if (got != plain_find(from, left, word.c_str()))
      abort();
    if (!got)
      break;
    from = got + wlen;
  }

  // The scan over the raw bytes, NULs, CRs and Ctrl-Zs included, with a bound: the
  // text in a buffer of its own size, so that reading past it is caught.
  for (ScanMethod method :
       {ScanMethod::Avx512, ScanMethod::Avx2, ScanMethod::Sse2, ScanMethod::Plain}) {
    set_scan_method(method);
    for (Marks marks : {Marks::None, Marks::File, Marks::Line}) {
      // The rest of a line is scanned only for a word without CR and LF.
      if (marks == Marks::Line && strpbrk(word.c_str(), "\r\n"))
        continue;
      size_t start = 0;
      while (start <= text.size()) {
        std::string rest = text.substr(start);
        char* bytes = static_cast<char*>(malloc(rest.size() + 1));
        memcpy(bytes, rest.data(), rest.size());
        size_t want_at, at;
        ScanStop want = expected_stop(bytes, rest.size(), marks, word.c_str(), want_at);
        prepare_word_scan(word.c_str());
        ScanStop got = marks == Marks::Line
                           ? scan_line(bytes, rest.size(), at)
                           : scan_text(bytes, rest.size(), marks == Marks::File, at);
        free(bytes);
        if (got != want || at != want_at)
          abort();
        if (got == ScanStop::End)
          break;
        start += at + (got == ScanStop::Occurrence ? wlen : 1);
      }
    }
  }
  return 0;
}
