// The search dialogs: name a word file, type a word, and see each hit with
// the rest of its line, one at a time.
//
// The file is read line by line as DOS text (CR dropped, Ctrl-Z ends it)
// into one buffer that is reserved once; lines in which the word does not
// occur are passed over where the reader holds them, and a hit's line
// whose rest is plain text is searched there and copied once to be shown.  A
// line is searched
// whole, a NUL in it being a byte like any other.  A line longer than the
// buffer is searched in windows of the buffer's size; each window begins
// with the last word length less one bytes of the one before, so an
// occurrence across the seam is found, and none is found twice, since none
// fits wholly inside that overlap.  A hit shows the rest of its window, up
// to a NUL.
//
// A hit is an occurrence that begins a character of its line, counted from
// the line's first byte: the bytes of a word can also stand across two
// characters (剛 in новый), which is no hit.
#include "search/search_dialog.h"

#include <cstring>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/cyrillic_input.h"
#include "console/program_end.h"
#include "search/line_window.h"
#include "search/search_window.h"
#include "search/word_scan.h"
#include "text/shift_jis_text.h"
#include "wordfile/text_file.h"
#include "wordfile/working_state.h"

namespace {

/// What sets the two dialogs apart.
struct SearchKind {
  const char* word_prompt;
  bool cyrillic;  ///< the word is typed through the Cyrillic line input
};

constexpr SearchKind kRussian = {shift_jis<"検索露語　: ">, true};
constexpr SearchKind kJapanese = {shift_jis<"検索日本語: ">, false};

/// Room for the search word with its NUL.
constexpr size_t kWordSize = 256;

/// Bytes searched between two looks for a signal that ends the program
/// (the look costs a system call).  A window counts its bytes and
/// kWindowCost more, for the lines passed over on the way to it.
constexpr size_t kBytesBetweenSignalChecks = size_t{1} << 20;
constexpr size_t kWindowCost = 4096;

/// What each hit shows, and the answers to it, with the CR LF the display
/// gets: written as they are, once for every hit, which a search answered
/// from a pipe shows half a million times in a second.
constexpr std::string_view kHitMark = shift_jis<"検索結果　: ">;
constexpr std::string_view kContinue = "\r\ncontinue(y/n)?\r\n";
constexpr std::string_view kContinueAfterLineEnd = "\r\n\r\ncontinue(y/n)?\r\n";
constexpr std::string_view kUnknownOption = "\r\nUnknown option.\a\r\n";

void write_as_is(std::string_view text) { write_made_text(text.data(), text.size()); }

/// The open word file; kept out of the stack for its block.
TextReader reader;

/// Asks for a search word and prepares it.  False when the search is over:
/// no text, or the empty word.
bool ask_word(const SearchKind& kind, char* word) {
  for (;;) {
    discard_typeahead();
    write_text(kind.word_prompt);
    LineResult result = kind.cyrillic ? read_cyrillic_line(word, kWordSize)
                                      : read_line(word, kWordSize, LineKind::SearchWord);
    if (result == LineResult::Refused)
      continue;
    if (result == LineResult::NoText || word[0] == '\0')
      return false;
    prepare_word_scan(word);
    return true;
  }
}

void search_word_file(const SearchKind& kind) {
  write_text(shift_jis<"検索ﾌｧｲﾙ  : ">);
  if (read_line(current_word_file_name, kWordFileNameSize, LineKind::FileName) == LineResult::Refused)
    return;
  if (!open_text_reader(reader, system_text(current_word_file_name).c_str())) {
    write_formatted("Can't open \"%s\".\a\n", {current_word_file_name});
    end_program(1);
  }

  char word[kWordSize];
  LineWindow w;
  start_windows(w, kSearchWindowBytes);
  bool asking = true;
  size_t m = 0;
  size_t resume = 0;
  size_t unchecked = kBytesBetweenSignalChecks;  // looks at once
  for (;;) {
    if (asking) {
      if (!ask_word(kind, word))
        break;
      m = strlen(word);
      asking = false;
    }
    // A search of a large file can still be ended.
    if (unchecked >= kBytesBetweenSignalChecks) {
      check_signals();
      unchecked = 0;
    }
    if (!next_window(reader, w, kSearchWindowBytes, resume, m - 1, word))
      break;
    unchecked += w.text.size() + kWindowCost;
    resume = 0;
    const char* start = w.text.data();
    const char* hit = next_hit(w, w.from);
    while (hit) {
      write_as_is(kHitMark);
      write_file_text(hit, shown_bytes(w, hit));
      const char* next = next_hit(w, static_cast<size_t>(hit + m - start));
      resume = static_cast<size_t>(hit + m - start);
      // The hit's line end, then the prompt on a line of its own.
      if (w.newline_behind)
        write_as_is(kContinueAfterLineEnd);
      else
        write_as_is(kContinue);
      // Whatever the answer, a key is read again before the program ends.
      unsigned char key = read_key_echo(AfterKey::AnotherKey);
      if (key != 'y' && key != 'n') {
        write_as_is(kUnknownOption);
        hit = next;
        continue;
      }
      write_text("\n");
      if (key == 'y') {
        asking = true;
        w.drop_rest = true;
        break;
      }
      close_text_reader(reader);
      return;
    }
  }
  close_text_reader(reader);
}

}  // namespace

void search_russian() { search_word_file(kRussian); }

void search_japanese() { search_word_file(kJapanese); }
