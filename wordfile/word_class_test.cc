/*
 * Checks the word class table against expected bytes written in hex, so that a change in the
 * source's or the compiler's character encoding shows up as a failure. The header lines are
 * brought to their disk form and compared whole, the questions are measured in bytes, and the two
 * lookups are checked against each other.
 */
#include "wordfile/word_class.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

/// A header line as it stands on disk, and its column count.
struct Header {
  unsigned char key;
  // The line as decoded from hex, its CR LF included.
  std::string bytes;
  size_t columns;
};

// Takes two digits at a time, so "0d0a" gives CR and LF. A single digit left at the end is
// ignored, and stoi throws on a pair that doesn't start with a hex digit.
std::string from_hex(const char* hex) {
  std::string bytes;
  for (; hex[0] && hex[1]; hex += 2)
    bytes += static_cast<char>(std::stoi(std::string(hex, 2), nullptr, 16));
  return bytes;
}

// Does the CR LF change on its own, without dos_text, so that this test doesn't depend on the file
// code.
std::string on_disk(const char* text) {
  std::string bytes;
  for (; *text; ++text) {
    if (*text == '\n')
      bytes += '\r';
    bytes += *text;
  }
  return bytes;
}

TEST(WordClassTable, HeaderLinesByteForByte) {
  const Header headers[] = {
      {'g', from_hex("202c202c84912c8484848d2c8480847e2c847d848d2c8472848d2c8480847e84792c0d0a"), 9},
      {'v', from_hex("202c202c84912c8484848d2c8480847e2c847d848d2c8472848d2c8480847e84792c96bd97df8c602c"
                     "89df8b8e926a90ab2c89df8b8e8f9790ab2c89df8b8e928690ab2c89df8b8e95a190942c945c93ae"
                     "8c608cbb8ddd2c945c93ae8c6089df8b8e2c94ed93ae8c608cbb8ddd2c94ed93ae8c6089df8b8e2c"
                     "959b93ae8e8c8cbb8ddd2c959b93ae8e8c89df8b8e2c0d0a"), 20},
      {'n', from_hex("9250909481458ee58a692c202c81408140814090b68a692c814081408140975e8a692c8140814081"
                     "4091ce8a692c81408140814091a28a692c81408140914f92758a692c95a1909481458ee58a692c81"
                     "408140814090b68a692c814081408140975e8a692c81408140814091ce8a692c81408140814091a2"
                     "8a692c81408140914f92758a692c0d0a"), 14},
      {'a', from_hex("926a90ab81458ee58a692c202c81408140814090b68a692c814081408140975e8a692c8140814081"
                     "4091ce8a692c81408140814091a28a692c81408140914f92758a692c8f9790ab81458ee58a692c81"
                     "408140814090b68a692c814081408140975e8a692c81408140814091ce8a692c81408140814091a2"
                     "8a692c81408140914f92758a692c95a1909481458ee58a692c81408140814090b68a692c81408140"
                     "8140975e8a692c81408140814091ce8a692c81408140814091a28a692c81408140914f92758a692c"
                     "0d0a"), 20},
      {'p', from_hex("8140814081408ee58a692c202c81408140814090b68a692c814081408140975e8a692c8140814081"
                     "4091ce8a692c81408140814091a28a692c81408140914f92758a692c0d0a"), 8},
  };
  // For key g, 8 commas make 9 columns, and its 6 further questions plus 3 give 9 as well. A form
  // added to only one of the two lists fails here.
  for (const Header& h : headers) {
    const WordClassInfo* info = find_word_class(h.key);
    ASSERT_NE(info, nullptr) << h.key;
    std::string line = on_disk(info->header_line);
    EXPECT_EQ(line, h.bytes) << h.key;
    // Commas separate the columns; the last one, after the final comma,
    // is empty.
    EXPECT_EQ(std::count(line.begin(), line.end(), ',') + 1, static_cast<long>(h.columns)) << h.key;
    // First form, meaning (in column 1), an empty column 2, the further
    // forms, the empty last column.
    EXPECT_EQ(info->further_questions.size() + 3, h.columns) << h.key;
  }
  // 34 bytes of text and the CR LF.
  EXPECT_EQ(on_disk(find_word_class('g')->header_line).size(), 36u);
}

TEST(WordClassTable, EveryQuestionIsThirteenBytes) {
  // size counts bytes: five characters of two bytes each, a space, a colon and a space make 13.
  EXPECT_EQ(std::string(kMeaningQuestion).size(), 13u);
  for (const WordClassInfo& info : kWordClasses) {
    EXPECT_EQ(std::string(info.first_question).size(), 13u) << info.key;
    for (const char* q : info.further_questions)
      EXPECT_EQ(std::string(q).size(), 13u) << info.key << " " << q;
  }
}

TEST(WordClassTable, LookupByKey) {
  const struct {
    unsigned char key;
    WordClass word_class;
    const char* menu_name_hex;
  } rows[] = {
      {'g', WordClass::VerbPresent, "93ae8e8c8cbb8ddd"},
      {'v', WordClass::VerbFull, "93ae8e8c915395cf89bb"},
      {'n', WordClass::Noun, "96bc8e8c"},
      {'a', WordClass::Adjective, "8c6097658e8c"},
      {'p', WordClass::Pronoun, "91e396bc8e8c"},
  };
  for (const auto& row : rows) {
    const WordClassInfo* info = find_word_class(row.key);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->key, row.key);
    EXPECT_EQ(info->word_class, row.word_class);
    // Compared by content, as the right side is a std::string.
    EXPECT_EQ(info->menu_name, from_hex(row.menu_name_hex));
    // Compares addresses: both lookups must reach the same row, which fails as soon as the table's
    // order departs from the enum's.
    EXPECT_EQ(&word_class_info(row.word_class), info);
  }
  // Capital letters are not folded to small ones, and zero and bytes above 0x7F are turned down
  // like any other unknown key.
  for (int key : {0x47, 0x56, 0x4E, 0x41, 0x50, 0x71, 0x78, 0x00, 0x84, 0xFF})  // G V N A P q x
    EXPECT_EQ(find_word_class(static_cast<unsigned char>(key)), nullptr) << key;
}

}  // namespace
