// Texts the program shows, as the end-to-end tests expect them on a
// Shift-JIS terminal (each newline arrives as CR LF).
#ifndef VELNORDM_TESTS_SCREEN_TEXTS_H_
#define VELNORDM_TESTS_SCREEN_TEXTS_H_

#include <string>

#include "text/shift_jis_text.h"

/// The banner, the menu line and the key prompt of the main menu.
const std::string kMenu =
    shift_jis<"velnor15 data manager ver.1.01\r\n"
              "追加(a),新規(n),露語検索(s),日本語検索(j),VELNOR起動(r)？\r\n"
              "Please keyin (a/n/s/j/r [quit=q])！\r\n">;
/// The key prompt of the class menus.
const std::string kClassPrompt = shift_jis<"Please keyin (g/v/n/a/p [quit=q])！\r\n">;
/// The continue prompt of word entry and search.
const std::string kContinue = "continue(y/n)?\r\n";
/// The answer to a key no question knows.
const std::string kUnknown = "Unknown option.\a\r\n";
/// The search dialogs' prompts and hit.
const std::string kFilePrompt = shift_jis<"検索ﾌｧｲﾙ  : ">;
const std::string kRussianPrompt = shift_jis<"検索露語　: ">;
const std::string kJapanesePrompt = shift_jis<"検索日本語: ">;
const std::string kHit = shift_jis<"検索結果　: ">;

#endif  // VELNORDM_TESTS_SCREEN_TEXTS_H_
