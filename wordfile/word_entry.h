// Creating word files and appending words to them.
#ifndef VELNORDM_WORDFILE_WORD_ENTRY_H_
#define VELNORDM_WORDFILE_WORD_ENTRY_H_

#include "wordfile/word_class.h"

/// The action of the main menu key n: name, class menu, header line, words.
void new_word_file();

/// The action of the main menu key a: name, existence test, class menu, words.
void append_word_file();

/// Asks the questions of one word of the class and appends its record to
/// the current word file, in three write groups.
void entry_form(WordClass word_class);

/// The second write group of every form: a blank, the Japanese meaning and
/// two commas.
void enter_meaning();

/// Asks "continue(y/n)?" until y or n is pressed; true for y.
bool entry_continue_prompt();

#endif  // VELNORDM_WORDFILE_WORD_ENTRY_H_
