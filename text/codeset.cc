/*
 * Cuts the codeset name out of a locale value and sorts such names by spelling alone, squeezed
 * first so that Shift_JIS and SHIFT-JIS both match as shiftjis.
 */
#include "text/codeset.h"

#include <cctype>

#include "text/byte_rules.h"

namespace {

// The name in lower case without its dashes and underscores.
std::string squeeze(const std::string& name) {
  std::string s;
  // Unsigned, because std::tolower is undefined for negative values other than EOF.
  for (unsigned char c : name)
    if (c != '-' && c != '_') s += static_cast<char>(std::tolower(c));
  return s;
}

}  // namespace

std::string locale_codeset(const std::string& value) {
  size_t dot = value.find('.');
  if (dot == std::string::npos) return "";
  std::string cs = value.substr(dot + 1);
  // Drops a modifier: ru_RU.utf8@euro leaves utf8.
  size_t at = cs.find('@');
  if (at != std::string::npos) cs.resize(at);
  return cs;
}

bool is_shift_jis_codeset(const std::string& codeset) {
  std::string s = squeeze(codeset);
  return s == "sjis" || s == "shiftjis" || s == "cp932" || s == "windows31j" ||
         s == "ms932" || s == "mskanji" || s == "ibm943" || s == "csshiftjis";
}

bool is_utf8_codeset(const std::string& codeset) { return squeeze(codeset) == "utf8"; }

int codeset_char_length(const std::string& codeset, unsigned char lead) {
  if (is_utf8_codeset(codeset)) return static_cast<int>(utf8_char_length(lead));
  std::string cs = squeeze(codeset);
  // In EUC-JP the byte 0x8F opens a three-byte character.
  if (cs.find("euc") != std::string::npos && cs.find("jp") != std::string::npos)
    return lead == 0x8F ? 3 : 2;
  // Substrings suffice: 125 finds both cp1251 and windows-1252.
  if (cs.find("8859") != std::string::npos || cs.find("koi8") != std::string::npos ||
      cs.find("125") != std::string::npos || cs.find("437") != std::string::npos ||
      cs.find("866") != std::string::npos)
    return 1;
  // Shift-JIS names end here, like any other unmatched name.
  return 2;
}
