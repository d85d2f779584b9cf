/*
 * Holds the constant table behind the class menu, new word files and the entry form. A pressed key
 * is looked up to find its row, whose header line starts a new file; the form later fetches the
 * same row by enum value and asks its questions in array order. Each answer becomes one
 * comma-ended field, so the questions must keep the order and number of the header's columns after
 * the first two.
 */
#include "wordfile/word_class.h"

#include "text/shift_jis_text.h"

namespace {

constexpr const char* kVerbPresentQuestions[] = {
    shift_jis<"я         : ">,
    shift_jis<"ты       : ">,
    shift_jis<"он       : ">,
    shift_jis<"мы       : ">,
    shift_jis<"вы       : ">,
    shift_jis<"они     : ">,
};

constexpr const char* kVerbFullQuestions[] = {
    shift_jis<"я         : ">,
    shift_jis<"ты       : ">,
    shift_jis<"он       : ">,
    shift_jis<"мы       : ">,
    shift_jis<"вы       : ">,
    shift_jis<"они     : ">,
    shift_jis<"命令形     : ">,
    shift_jis<"過去男性   : ">,
    shift_jis<"過去女性   : ">,
    shift_jis<"過去中性   : ">,
    shift_jis<"過去複数   : ">,
    shift_jis<"能動形現在 : ">,
    shift_jis<"能動形過去 : ">,
    shift_jis<"被動形現在 : ">,
    shift_jis<"被動形過去 : ">,
    shift_jis<"副動詞現在 : ">,
    shift_jis<"副動詞過去 : ">,
};

// The labels repeat, so only position tells singular from plural: index 0 is the singular
// genitive, index 6 the plural one.
constexpr const char* kNounQuestions[] = {
    shift_jis<"　    生格 : ">,
    shift_jis<"　　　与格 : ">,
    shift_jis<"　　　対格 : ">,
    shift_jis<"　　　造格 : ">,
    shift_jis<"　　前置格 : ">,
    shift_jis<"複数・主格 : ">,
    shift_jis<"　　　生格 : ">,
    shift_jis<"　　　与格 : ">,
    shift_jis<"　　　対格 : ">,
    shift_jis<"　　　造格 : ">,
    shift_jis<"　　前置格 : ">,
};

// Three runs of cases: masculine from index 0, feminine from 5, plural from 11. The masculine run
// lacks its nominative, which is the row's first question.
constexpr const char* kAdjectiveQuestions[] = {
    shift_jis<"      生格 : ">,
    shift_jis<"　　　与格 : ">,
    shift_jis<"　　  対格 : ">,
    shift_jis<"　　  造格 : ">,
    shift_jis<"　  前置格 : ">,
    shift_jis<"女性・主格 : ">,
    shift_jis<"　　  生格 : ">,
    shift_jis<"　　  与格 : ">,
    shift_jis<"　　  対格 : ">,
    shift_jis<"　　  造格 : ">,
    shift_jis<"　  前置格 : ">,
    shift_jis<"複数・主格 : ">,
    shift_jis<"　　  生格 : ">,
    shift_jis<"　　  与格 : ">,
    shift_jis<"　　  対格 : ">,
    shift_jis<"　　  造格 : ">,
    shift_jis<"　  前置格 : ">,
};

constexpr const char* kPronounQuestions[] = {
    shift_jis<"　    生格 : ">,
    shift_jis<"　    与格 : ">,
    shift_jis<"　    対格 : ">,
    shift_jis<"　    造格 : ">,
    shift_jis<"    前置格 : ">,
};

// Rows must stand in the order of the enum, because word_class_info uses the enum value as index.
// The menu lists them in this order too.
constexpr WordClassInfo kTable[] = {
    {'g', WordClass::VerbPresent, shift_jis<"動詞現在">,
     shift_jis<" , ,я,ты,он,мы,вы,они,\n">,
     shift_jis<"不定形     : ">, kVerbPresentQuestions},
    {'v', WordClass::VerbFull, shift_jis<"動詞全変化">,
     shift_jis<" , ,я,ты,он,мы,вы,они,命令形,過去男性,過去女性,過去中性,過去複数,能動形現在,能動形過去,被動形現在,被動形過去,副動詞現在,副動詞過去,\n">,
     shift_jis<"不定形     : ">, kVerbFullQuestions},
    {'n', WordClass::Noun, shift_jis<"名詞">,
     shift_jis<"単数・主格, ,　　　生格,　　　与格,　　　対格,　　　造格,　　前置格,複数・主格,　　　生格,　　　与格,　　　対格,　　　造格,　　前置格,\n">,
     shift_jis<"単数・主格 : ">, kNounQuestions},
    {'a', WordClass::Adjective, shift_jis<"形容詞">,
     shift_jis<"男性・主格, ,　　　生格,　　　与格,　　　対格,　　　造格,　　前置格,女性・主格,　　　生格,　　　与格,　　　対格,　　　造格,　　前置格,複数・主格,　　　生格,　　　与格,　　　対格,　　　造格,　　前置格,\n">,
     shift_jis<"男性・主格 : ">, kAdjectiveQuestions},
    {'p', WordClass::Pronoun, shift_jis<"代名詞">,
     shift_jis<"　　　主格, ,　　　生格,　　　与格,　　　対格,　　　造格,　　前置格,\n">,
     shift_jis<"　    主格 : ">, kPronounQuestions},
};

}  // namespace

const char* const kMeaningQuestion = shift_jis<"日本語意味 : ">;

const std::span<const WordClassInfo> kWordClasses(kTable);

// Matching is exact, so 'G' finds nothing. The pointer leads into the static table and stays valid
// for the whole run.
const WordClassInfo* find_word_class(unsigned char key) {
  for (const WordClassInfo& info : kTable) {
    if (info.key == key)
      return &info;
  }
  return nullptr;
}

// No search and no range check: Noun has the value 2 and gives kTable[2], the 'n' row.
const WordClassInfo& word_class_info(WordClass word_class) {
  return kTable[static_cast<unsigned>(word_class)];
}
