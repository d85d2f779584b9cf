// Texts the program cannot be compiled with, each stopping the compile at
// the text: the tests ShiftJisText.*StopTheCompile compile this file and
// expect it to fail, saying why.
#include "text/shift_jis_text.h"

// 鳥: Shift-JIS has it, the table has not.
const char* lacking = shift_jis<"鳥">;

// A byte that begins no UTF-8 character.
const char* not_utf8 = shift_jis<"\xB1">;
