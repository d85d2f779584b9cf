#include "wordfile/word_entry.h"

void new_word_file() {}
void append_word_file() {}
