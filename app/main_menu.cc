#include "app/main_menu.h"

#include "app/command_line.h"
#include "console/console.h"
#include "console/program_end.h"
#include "search/search_dialog.h"
#include "text/shift_jis_text.h"
#include "wordfile/word_entry.h"

namespace {

const char kBanner[] = "velnor15 data manager ver.1.01";
constexpr auto& kMenuLine = shift_jis<"追加(a),新規(n),露語検索(s),日本語検索(j),VELNOR起動(r)？\n">;
constexpr auto& kKeyPrompt = shift_jis<"Please keyin (a/n/s/j/r [quit=q])！">;
const char kUnknownOption[] = "Unknown option.\a";

enum class MenuAction { Append, New, SearchRussian, SearchJapanese, RunCommand, Quit };

struct MenuEntry {
  unsigned char key;
  MenuAction action;
};

constexpr MenuEntry kMenu[] = {
    {'a', MenuAction::Append},        {'n', MenuAction::New},
    {'s', MenuAction::SearchRussian}, {'j', MenuAction::SearchJapanese},
    {'r', MenuAction::RunCommand},    {'q', MenuAction::Quit},
};

// The match is exact: 'A' is not 'a' and gives null, which the menu answers with a bell.
const MenuEntry* find_entry(unsigned char key) {
  for (const MenuEntry& e : kMenu)
    if (e.key == key) return &e;
  return nullptr;
}

}  // namespace

void main_menu() {
  for (;;) {
    discard_typeahead();
    write_line(kBanner);
    write_text(kMenuLine);
    write_line(kKeyPrompt);
    // Drops the rest of a line and its end-of-input mark, but not key bytes already waiting, which
    // still answer the menu.
    discard_typeahead();
    unsigned char key = read_key_echo();
    write_char('\n');
    const MenuEntry* entry = find_entry(key);
    if (!entry) {
      write_line(kUnknownOption);
      continue;
    }
    switch (entry->action) {
      case MenuAction::Append:
        append_word_file();
        break;
      case MenuAction::New:
        new_word_file();
        break;
      case MenuAction::SearchRussian:
        search_russian();
        break;
      case MenuAction::SearchJapanese:
        search_japanese();
        break;
      case MenuAction::RunCommand:
        // False means the line was refused and nothing ran, so the menu comes back.
        if (run_command_line()) return;
        break;
      case MenuAction::Quit:
        end_program(0);
    }
  }
}
