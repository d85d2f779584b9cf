// Conversion between the program's Shift-JIS and the encoding of the
// terminal and the system.  One implementation per platform
// (recoder_iconv.cc).
#ifndef VELNORDM_TEXT_RECODER_H_
#define VELNORDM_TEXT_RECODER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// Conversion between Shift-JIS and one other codeset.
struct Recoder {
  bool pass_through = true;  ///< the other side speaks Shift-JIS
  bool utf8 = false;         ///< the other side speaks UTF-8
  void* to_sjis = nullptr;   ///< the platform's conversion handles
  void* from_sjis = nullptr;
  /// Each Shift-JIS character converted before (one byte at its value, a
  /// lead and a trail byte at 256 + (lead - 0x80) * 256 + trail), packed:
  /// its bytes in the other codeset (at most three) and their count above
  /// them; 0 when not converted yet.  So no character is converted twice.
  std::vector<unsigned> known;
};

/// The place in Recoder::known of the Shift-JIS character of n bytes
/// (1, or 2 for a lead and a trail byte) at p.
inline size_t known_index(const unsigned char* p, size_t n) {
  return n == 1 ? p[0] : 256 + ((static_cast<size_t>(p[0]) - 0x80) << 8) + p[1];
}

/// Sets up a recoder for codeset; false when the system cannot convert it
/// (the recoder is then left passing bytes through).
bool open_recoder(Recoder& r, const std::string& codeset);

/// Releases what open_recoder took.
void close_recoder(Recoder& r);

/// Converts Shift-JIS to the other codeset.  False when a character has no
/// equivalent; out then holds what could be converted, with '?' in its
/// place.
bool recode_from_sjis(Recoder& r, const std::string& in, std::string& out);

/// Converts Shift-JIS to the other codeset, each character that has no
/// equivalent (or is no Shift-JIS character) as replacement.
void recode_from_sjis_replacing(Recoder& r, std::string_view in, std::string& out,
                                const char* replacement);

/// Appends one Shift-JIS character (n is 1, or 2 for a lead and a trail
/// byte) as the other codeset has it to out; false, with nothing appended,
/// when it has none.  Each character is converted once.
bool recode_char_from_sjis(Recoder& r, const char* sjis, size_t n, std::string& out);

/// Converts the other codeset to Shift-JIS.  False when a character cannot
/// be stored in Shift-JIS or the input is malformed.
bool recode_to_sjis(Recoder& r, const std::string& in, std::string& out);

#endif  // VELNORDM_TEXT_RECODER_H_
