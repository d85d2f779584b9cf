// The five word classes and the texts of their entry forms.
#ifndef VELNORDM_WORDFILE_WORD_CLASS_H_
#define VELNORDM_WORDFILE_WORD_CLASS_H_

#include <cstddef>
#include <span>

/// The word classes, each chosen by its key in the class menus.
enum class WordClass : unsigned char {
  VerbPresent,  ///< key g: a verb in the present tense
  VerbFull,     ///< key v: a verb in its full conjugation
  Noun,         ///< key n
  Adjective,    ///< key a
  Pronoun,      ///< key p
};

/// One word class: its key, the texts of its file's header line and the
/// questions of its entry form (each question 13 bytes, no line end).
struct WordClassInfo {
  unsigned char key;                              ///< g, v, n, a or p
  WordClass word_class;                           ///< the class itself
  const char* menu_name;                          ///< its name in the class menu
  const char* header_line;                        ///< the file's first line, "\n" ending it
  const char* first_question;                     ///< asked before the meaning
  std::span<const char* const> further_questions; ///< asked after the meaning
};

/// The question of the Japanese meaning, the same in every class.
extern const char* const kMeaningQuestion;

/// The table of the five classes, in the order of the class menu.
extern const std::span<const WordClassInfo> kWordClasses;

/// The class of a class menu key; nullptr for any other key.
const WordClassInfo* find_word_class(unsigned char key);

/// The row of a class.
const WordClassInfo& word_class_info(WordClass word_class);

#endif  // VELNORDM_WORDFILE_WORD_CLASS_H_
