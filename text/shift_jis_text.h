// The program's texts: written in UTF-8 in the sources, kept as Shift-JIS
// (code page 932) in the program.  shift_jis<"検索結果　: "> is the
// Shift-JIS of its text, converted while the program is compiled, by
// every compiler alike, over a table of the characters the texts use; a
// character the table lacks, or bytes that are not UTF-8, stop the compile
// at the text.
#ifndef VELNORDM_TEXT_SHIFT_JIS_TEXT_H_
#define VELNORDM_TEXT_SHIFT_JIS_TEXT_H_

#include <cstddef>

#include "text/byte_rules.h"

/// One character of the texts: its code point and its Shift-JIS code (one
/// byte below 0x100, else lead byte and trail byte).
struct ShiftJisCharacter {
  char32_t code_point;
  unsigned short code;
};

/// Every character beyond ASCII that the program's texts and its tests'
/// texts use, in Unicode's order; ASCII stays as it is.  A text that needs
/// another character adds it here (text_test checks each row against the
/// system's converter).
inline constexpr ShiftJisCharacter kShiftJisCharacters[] = {
    // Latin-1 and the general punctuation
    {U'§', 0x8198}, {U'→', 0x81A8}, {U'─', 0x849F},
    // Cyrillic
    {U'а', 0x8470}, {U'б', 0x8471}, {U'в', 0x8472}, {U'г', 0x8473}, {U'д', 0x8474}, {U'е', 0x8475},
    {U'ж', 0x8477}, {U'з', 0x8478}, {U'и', 0x8479}, {U'й', 0x847A}, {U'к', 0x847B}, {U'л', 0x847C},
    {U'м', 0x847D}, {U'н', 0x847E}, {U'о', 0x8480}, {U'п', 0x8481}, {U'р', 0x8482}, {U'с', 0x8483},
    {U'т', 0x8484}, {U'у', 0x8485}, {U'ф', 0x8486}, {U'х', 0x8487}, {U'ц', 0x8488}, {U'ч', 0x8489},
    {U'ш', 0x848A}, {U'щ', 0x848B}, {U'ъ', 0x848C}, {U'ы', 0x848D}, {U'ь', 0x848E}, {U'э', 0x848F},
    {U'ю', 0x8490}, {U'я', 0x8491}, {U'ё', 0x8476},
    // CJK punctuation, hiragana and katakana
    {U'\u3000', 0x8140}, {U'、', 0x8141}, {U'々', 0x8158}, {U'い', 0x82A2}, {U'き', 0x82AB}, {U'く', 0x82AD},
    {U'し', 0x82B5}, {U'む', 0x82DE}, {U'る', 0x82E9}, {U'ア', 0x8341}, {U'イ', 0x8343}, {U'コ', 0x8352},
    {U'ソ', 0x835C}, {U'ナ', 0x8369}, {U'ヌ', 0x836B}, {U'ネ', 0x836C}, {U'・', 0x8145}, {U'ー', 0x815B},
    // kanji
    {U'一', 0x88EA}, {U'三', 0x8E4F}, {U'不', 0x9573}, {U'与', 0x975E}, {U'中', 0x9286}, {U'主', 0x8EE5},
    {U'二', 0x93F1}, {U'亜', 0x889F}, {U'代', 0x91E3}, {U'令', 0x97DF}, {U'全', 0x9153}, {U'前', 0x914F},
    {U'剛', 0x8D84}, {U'副', 0x959B}, {U'加', 0x89C1}, {U'動', 0x93AE}, {U'化', 0x89BB}, {U'単', 0x9250},
    {U'去', 0x8B8E}, {U'名', 0x96BC}, {U'味', 0x96A1}, {U'命', 0x96BD}, {U'在', 0x8DDD}, {U'変', 0x95CF},
    {U'大', 0x91E5}, {U'女', 0x8F97}, {U'定', 0x92E8}, {U'容', 0x9765}, {U'対', 0x91CE}, {U'彙', 0x9C62},
    {U'形', 0x8C60}, {U'性', 0x90AB}, {U'意', 0x88D3}, {U'数', 0x9094}, {U'新', 0x9056}, {U'日', 0x93FA},
    {U'本', 0x967B}, {U'果', 0x89CA}, {U'格', 0x8A69}, {U'検', 0x8C9F}, {U'沚', 0x9F8D}, {U'犬', 0x8CA2},
    {U'猫', 0x944C}, {U'現', 0x8CBB}, {U'生', 0x90B6}, {U'男', 0x926A}, {U'知', 0x926D}, {U'私', 0x8E84},
    {U'索', 0x8DF5}, {U'結', 0x8C8B}, {U'置', 0x9275}, {U'能', 0x945C}, {U'行', 0x8D73}, {U'表', 0x955C},
    {U'被', 0x94ED}, {U'複', 0x95A1}, {U'規', 0x8B4B}, {U'詞', 0x8E8C}, {U'語', 0x8CEA}, {U'読', 0x93C7},
    {U'起', 0x8B4E}, {U'追', 0x92C7}, {U'途', 0x9372}, {U'造', 0x91A2}, {U'過', 0x89DF}, {U'露', 0x9849},
    // full-width forms, and half-width katakana of one byte
    {U'！', 0x8149}, {U'？', 0x8148}, {U'Ａ', 0x8260}, {U'ｧ', 0xA7}, {U'ｱ', 0xB1}, {U'ｲ', 0xB2},
    {U'ﾌ', 0xCC}, {U'ﾙ', 0xD9}, {U'ﾝ', 0xDD},
};

namespace shift_jis_text {

/// A text as its UTF-8 literal gives it, the NUL that ends it included.
template <std::size_t N>
struct Utf8Text {
  char bytes[N];
  consteval Utf8Text(const char (&text)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = text[i];
  }
};

/// What a UTF-8 sequence decodes to where it is not one.
inline constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

/// One character of UTF-8 text and its length in bytes.
struct Utf8Character {
  char32_t code_point;
  std::size_t length;
};

/// The character at the start of the n bytes at text; kNotUtf8 and length
/// 1 for a byte that begins none.
constexpr Utf8Character utf8_character(const char* text, std::size_t n) {
  unsigned char lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = is_utf8_lead(lead) ? utf8_char_length(lead) : 0;
  if (length == 0 || length > n) return {kNotUtf8, 1};
  unsigned char bytes[4] = {lead};
  for (std::size_t k = 1; k < length; ++k) {
    bytes[k] = static_cast<unsigned char>(text[k]);
    if (!is_utf8_continuation(bytes[k])) return {kNotUtf8, 1};
  }
  return {utf8_code_point(bytes, length), length};
}

/// The Shift-JIS code of a character, 0 when the table lacks it.  (A
/// code, not a pointer to its row: with the undefined-behaviour checks of
/// GCC, a pointer compared with null is no constant.)
constexpr unsigned shift_jis_code(char32_t c) {
  for (const ShiftJisCharacter& row : kShiftJisCharacters)
    if (row.code_point == c) return row.code;
  return 0;
}

/// What a text needs: its size in Shift-JIS, the first character the
/// table lacks (0 for none), and whether its bytes are all UTF-8.
struct Needs {
  std::size_t size = 0;
  char32_t missing = 0;
  bool utf8 = true;
};

template <std::size_t N>
constexpr Needs needs_of(const Utf8Text<N>& text) {
  Needs needs;
  for (std::size_t i = 0; i < N;) {
    Utf8Character c = utf8_character(text.bytes + i, N - i);
    i += c.length;
    if (c.code_point == kNotUtf8) {
      needs.utf8 = false;
    } else if (c.code_point < 0x80) {
      ++needs.size;
    } else if (unsigned code = shift_jis_code(c.code_point)) {
      needs.size += code > 0xFF ? 2 : 1;
    } else if (needs.missing == 0) {
      needs.missing = c.code_point;
    }
  }
  return needs;
}

/// Never defined but for 0: a text with a character the table lacks names
/// it in the compiler's message, as this template's argument.
template <char32_t character>
struct the_shift_jis_table_lacks_character;
template <>
struct the_shift_jis_table_lacks_character<0> {};

/// The Shift-JIS of a text, its NUL included.
template <Utf8Text text>
struct ShiftJisText {
  static constexpr Needs kNeeds = needs_of(text);
  static_assert(kNeeds.utf8, "bytes that are not UTF-8 in a text");
  static_assert(sizeof(the_shift_jis_table_lacks_character<kNeeds.missing>) > 0);

  char bytes[kNeeds.size];

  constexpr ShiftJisText() : bytes{} {
    std::size_t out = 0;
    for (std::size_t i = 0; i < sizeof text.bytes;) {
      Utf8Character c = utf8_character(text.bytes + i, sizeof text.bytes - i);
      i += c.length;
      if (c.code_point < 0x80) {
        bytes[out++] = static_cast<char>(c.code_point);
      } else if (unsigned code = shift_jis_code(c.code_point)) {
        if (code > 0xFF) bytes[out++] = static_cast<char>(code >> 8);
        bytes[out++] = static_cast<char>(code & 0xFF);
      }
    }
  }
};

/// One copy of each text in the program, however many files use it.
template <Utf8Text text>
inline constexpr ShiftJisText<text> kShiftJisText{};

}  // namespace shift_jis_text

/// The Shift-JIS bytes of a UTF-8 text, an array of char ended by NUL as
/// the literal itself is: shift_jis<"追加ﾌｧｲﾙ  : ">.
template <shift_jis_text::Utf8Text text>
inline constexpr const auto& shift_jis = shift_jis_text::kShiftJisText<text>.bytes;

#endif  // VELNORDM_TEXT_SHIFT_JIS_TEXT_H_
