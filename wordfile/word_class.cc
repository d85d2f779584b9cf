/*
 * Keeps one constant row for each word class, with its menu key, names, header line and entry form
 * questions, and finds a row by key or by class. Lookup by key scans the rows, while lookup by
 * class uses the enum value as the index, so the rows must stand in the order of the enum.
 */
#include "wordfile/word_class.h"

namespace {

// Spaces pad each question to 13 bytes, not 13 characters: "я" takes two bytes, then come 9
// spaces, a colon and a space.
constexpr const char* kVerbPresentQuestions[] = {
    "я         : ",
    "ты       : ",
    "он       : ",
    "мы       : ",
    "вы       : ",
    "они     : ",
};

constexpr const char* kVerbFullQuestions[] = {
    "я         : ",
    "ты       : ",
    "он       : ",
    "мы       : ",
    "вы       : ",
    "они     : ",
    "命令形     : ",
    "過去男性   : ",
    "過去女性   : ",
    "過去中性   : ",
    "過去複数   : ",
    "能動形現在 : ",
    "能動形過去 : ",
    "被動形現在 : ",
    "被動形過去 : ",
    "副動詞現在 : ",
    "副動詞過去 : ",
};

constexpr const char* kNounQuestions[] = {
    "　    生格 : ",
    "　　　与格 : ",
    "　　　対格 : ",
    "　　　造格 : ",
    "　　前置格 : ",
    "複数・主格 : ",
    "　　　生格 : ",
    "　　　与格 : ",
    "　　　対格 : ",
    "　　　造格 : ",
    "　　前置格 : ",
};

constexpr const char* kAdjectiveQuestions[] = {
    "      生格 : ",
    "　　　与格 : ",
    "　　  対格 : ",
    "　　  造格 : ",
    "　  前置格 : ",
    "女性・主格 : ",
    "　　  生格 : ",
    "　　  与格 : ",
    "　　  対格 : ",
    "　　  造格 : ",
    "　  前置格 : ",
    "複数・主格 : ",
    "　　  生格 : ",
    "　　  与格 : ",
    "　　  対格 : ",
    "　　  造格 : ",
    "　  前置格 : ",
};

constexpr const char* kPronounQuestions[] = {
    "　    生格 : ",
    "　    与格 : ",
    "　    対格 : ",
    "　    造格 : ",
    "    前置格 : ",
};

// A row's questions and header columns change together: the noun has 11 further questions and 14
// columns, three more.
constexpr WordClassInfo kTable[] = {
    {'g', WordClass::VerbPresent, "動詞現在",
     " , ,я,ты,он,мы,вы,они,\n",
     "不定形     : ", kVerbPresentQuestions},
    {'v', WordClass::VerbFull, "動詞全変化",
     " , ,я,ты,он,мы,вы,они,命令形,過去男性,過去女性,過去中性,過去複数,能動形現在,能動形過去,被動形現在,被動形過去,副動詞現在,副動詞過去,\n",
     "不定形     : ", kVerbFullQuestions},
    {'n', WordClass::Noun, "名詞",
     "単数・主格, ,　　　生格,　　　与格,　　　対格,　　　造格,　　前置格,複数・主格,　　　生格,　　　与格,　　　対格,　　　造格,　　前置格,\n",
     "単数・主格 : ", kNounQuestions},
    {'a', WordClass::Adjective, "形容詞",
     "男性・主格, ,　　　生格,　　　与格,　　　対格,　　　造格,　　前置格,女性・主格,　　　生格,　　　与格,　　　対格,　　　造格,　　前置格,複数・主格,　　　生格,　　　与格,　　　対格,　　　造格,　　前置格,\n",
     "男性・主格 : ", kAdjectiveQuestions},
    {'p', WordClass::Pronoun, "代名詞",
     "　　　主格, ,　　　生格,　　　与格,　　　対格,　　　造格,　　前置格,\n",
     "　    主格 : ", kPronounQuestions},
};

}  // namespace

const char kMeaningQuestion[] = "日本語意味 : ";

// Only a view of kTable, which lives as long as the program.
const std::span<const WordClassInfo> kWordClasses(kTable);

const WordClassInfo* find_word_class(unsigned char key) {
  for (const WordClassInfo& info : kTable) {
    // Exact match, so 'G' finds nothing.
    if (info.key == key)
      return &info;
  }
  return nullptr;
}

const WordClassInfo& word_class_info(WordClass word_class) {
  // No range check: only the enum's own values may come in. Noun is 2 and gives the third row.
  return kTable[static_cast<unsigned>(word_class)];
}
