// Scanning text for the search word, and for the bytes that the line
// reader must see (a CR without its LF, the Ctrl-Z that ends a file's
// text), in one pass.  Where the processor has vector instructions, only
// windows whose two rarest bytes of the word are in place are compared,
// many positions at a time; elsewhere, and for short texts, the Horspool
// search does the work.  Either way the occurrence found is the one
// horspool_find_in finds, a NUL being a byte like any other.
#ifndef VELNORDM_SEARCH_WORD_SCAN_H_
#define VELNORDM_SEARCH_WORD_SCAN_H_

#include <cstddef>

/// What ended a scan.
enum class ScanStop {
  End,         ///< the text ended: no occurrence, no lone CR, no Ctrl-Z
  Occurrence,  ///< the word occurs there
  LoneCr,      ///< a CR that no LF follows (or the text's last byte)
  EndMark,     ///< a Ctrl-Z
  LineEnd,     ///< the line's end: its CR LF, or an LF (scan_line only)
  Nul,         ///< a NUL (scan_line only)
};

/// Prepares word (NUL-terminated, at most 32767 bytes) for scan_text; it
/// prepares the Horspool skip table for it too.
void prepare_word_scan(const char* word);

/// Scans the n bytes at text for the first of: an occurrence of the
/// prepared word, and with file_bytes (the text as a word file holds it) a
/// CR that no LF follows and a Ctrl-Z.  at is set to its place (to n at
/// the end).  An occurrence is the leftmost one that horspool_find_in
/// finds in the n bytes (one that begins before a lone CR or a Ctrl-Z may
/// reach past it).
ScanStop scan_text(const char* text, size_t n, bool file_bytes, size_t& at);

/// As scan_text with file_bytes, but it stops at the line's end (at the
/// CR of a CR LF) and at a NUL too: the rest of a line as a word file
/// holds it, up to the end of the line or the first byte that the line's
/// text does not show as it stands.  The prepared word must hold no CR
/// and no LF.
ScanStop scan_line(const char* text, size_t n, size_t& at);

/// The ways scan_text can work on this machine, the best first.
enum class ScanMethod { Avx512, Avx2, Sse2, Plain };

/// The method scan_text uses; set_scan_method chooses another (for tests
/// and benchmarks), clamped to what the processor has.
ScanMethod scan_method();
void set_scan_method(ScanMethod method);

#endif  // VELNORDM_SEARCH_WORD_SCAN_H_
