// Word entry driven through the real program: the files it makes, byte for
// byte, its dialogs, and how it keeps a word file whole when something fails
// or the program is stopped in the middle of a word.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pty_driver.h"
#include "tests/screen_texts.h"
#include "tests/test_support.h"
#include "text/shift_jis_text.h"

namespace {

const std::string kClassKeys =
    shift_jis<",動詞現在(g),動詞全変化(v),名詞(n),形容詞(a),代名詞(p)？\r\n"
              "Please keyin (g/v/n/a/p [quit=q])！\r\n">;
const std::string kMeaning = shift_jis<"日本語意味 : ">;

/// One word class as a user meets it: the header line of a new file (as on
/// disk) and the questions of its form, the meaning's left out.
struct Form {
  char key;
  std::string header;
  std::vector<std::string> questions;
};

const Form kForms[] = {
    {'g',
     class_header('g'),
     {shift_jis<"不定形     : ">, shift_jis<"я         : ">, shift_jis<"ты       : ">, shift_jis<"он       : ">, shift_jis<"мы       : ">, shift_jis<"вы       : ">, shift_jis<"они     : ">}},
    {'v',
     class_header('v'),
     {shift_jis<"不定形     : ">, shift_jis<"я         : ">, shift_jis<"ты       : ">, shift_jis<"он       : ">, shift_jis<"мы       : ">, shift_jis<"вы       : ">, shift_jis<"они     : ">, shift_jis<"命令形     : ">, shift_jis<"過去男性   : ">, shift_jis<"過去女性   : ">, shift_jis<"過去中性   : ">, shift_jis<"過去複数   : ">, shift_jis<"能動形現在 : ">, shift_jis<"能動形過去 : ">, shift_jis<"被動形現在 : ">, shift_jis<"被動形過去 : ">, shift_jis<"副動詞現在 : ">, shift_jis<"副動詞過去 : ">}},
    {'n',
     class_header('n'),
     {shift_jis<"単数・主格 : ">, shift_jis<"　    生格 : ">, shift_jis<"　　　与格 : ">, shift_jis<"　　　対格 : ">, shift_jis<"　　　造格 : ">, shift_jis<"　　前置格 : ">, shift_jis<"複数・主格 : ">, shift_jis<"　　　生格 : ">, shift_jis<"　　　与格 : ">, shift_jis<"　　　対格 : ">, shift_jis<"　　　造格 : ">, shift_jis<"　　前置格 : ">}},
    {'a',
     class_header('a'),
     {shift_jis<"男性・主格 : ">, shift_jis<"      生格 : ">, shift_jis<"　　　与格 : ">, shift_jis<"　　  対格 : ">, shift_jis<"　　  造格 : ">, shift_jis<"　  前置格 : ">, shift_jis<"女性・主格 : ">, shift_jis<"　　  生格 : ">, shift_jis<"　　  与格 : ">, shift_jis<"　　  対格 : ">, shift_jis<"　　  造格 : ">, shift_jis<"　  前置格 : ">, shift_jis<"複数・主格 : ">, shift_jis<"　　  生格 : ">, shift_jis<"　　  与格 : ">, shift_jis<"　　  対格 : ">, shift_jis<"　　  造格 : ">, shift_jis<"　  前置格 : ">}},
    {'p',
     class_header('p'),
     {shift_jis<"　    主格 : ">, shift_jis<"　    生格 : ">, shift_jis<"　    与格 : ">, shift_jis<"　    対格 : ">, shift_jis<"　    造格 : ">, shift_jis<"    前置格 : ">}},
};

const Form& form(char key) {
  for (const Form& f : kForms)
    if (f.key == key) return f;
  return kForms[0];
}

std::string new_menu(const std::string& name) { return shift_jis<"新規 \""> + name + "\"" + kClassKeys; }
std::string append_menu(const std::string& name) { return shift_jis<"追加 \""> + name + "\"" + kClassKeys; }

/// The keys of one word typed through pipes: the first form "bnb" (ити),
/// the meaning, then the further forms as their numbers 1, 2, ...
std::string typed_word(const Form& f, const std::string& meaning) {
  std::string keys = "bnb\r" + meaning + "\n";
  for (size_t i = 1; i < f.questions.size(); ++i) keys += std::to_string(i) + "\r";
  return keys;
}

/// The record those keys give.
std::string word_record(const Form& f, const std::string& meaning) {
  std::string record = shift_jis<"ити "> + meaning + ",,";
  for (size_t i = 1; i < f.questions.size(); ++i) record += std::to_string(i) + ",";
  return record + "\r\n";
}

/// What the program shows for those keys through pipes.
std::string word_shown(const Form& f) {
  std::string shown = f.questions[0] + shift_jis<"ити\r\n"> + kMeaning;
  for (size_t i = 1; i < f.questions.size(); ++i)
    shown += f.questions[i] + std::to_string(i) + "\r\n";
  return shown;
}

RunOptions in_dir(const ScratchDir& dir) {
  RunOptions o;
  o.cwd = dir.path;
  return o;
}

/// Types one word in a terminal, each answer when its question is shown.
void type_word(Session& run, const Form& f, const std::string& meaning) {
  read_until(run, f.questions[0]);
  send(run, "bnb\r");
  read_until(run, kMeaning);
  send(run, meaning + "\r");
  for (size_t i = 1; i < f.questions.size(); ++i) {
    read_until(run, f.questions[i]);
    send(run, std::to_string(i) + "\r");
  }
}

/// Starts a run in dir and answers the name question and the class menu.
Session start_entry(const ScratchDir& dir, const std::string& action, const std::string& name, char key) {
  Session run = start_run(in_dir(dir));
  read_until(run, shift_jis<"！\r\n">);
  send(run, action);
  read_until(run, shift_jis<"ﾌｧｲﾙ  : ">);
  send(run, name + "\r");
  read_until(run, shift_jis<"！\r\n">);
  send(run, std::string(1, key));
  return run;
}

/// A run through pipes in dir.
std::string piped(const ScratchDir& dir, const std::string& input, int* status) {
  return run_piped(input, status, in_dir(dir));
}

// ---------------------------------------------------------------------------
// The files, byte for byte.

TEST(WordFile, NewFileHoldsItsHeaderLineAlone) {
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.key);
    ScratchDir dir;
    int status;
    // The input ends at the first question: nothing of a record stays.
    piped(dir, std::string("nw.csv\n") + f.key, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(read_file(dir.file("w.csv")), f.header);
  }
}

TEST(WordFile, OneWordOfEachClass) {
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.key);
    ScratchDir dir;
    int status;
    std::string out = piped(dir, std::string("nw.csv\n") + f.key + typed_word(f, shift_jis<"意味">) + "nq", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, kMenu + shift_jis<"n\r\n新規ﾌｧｲﾙ  : "> + new_menu("w.csv") + f.key + "\r\n" + word_shown(f) +
                       kContinue + "n\r\n" + kMenu + "q\r\n");
    std::string file = read_file(dir.file("w.csv"));
    EXPECT_EQ(file, f.header + word_record(f, shift_jis<"意味">));
  }
}

TEST(WordFile, CancelledAnswersAndEmptyMeaning) {
  // Ctrl-C at every Cyrillic question and an empty meaning: a blank and the
  // commas alone.
  const struct {
    char key;
    std::string record;
  } cases[] = {
      {'p', " ,,,,,,,\r\n"},
      {'g', " ,,,,,,,,\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const Form& f = form(c.key);
    ScratchDir dir;
    std::string keys = "\x03\n";
    for (size_t i = 1; i < f.questions.size(); ++i) keys += "\x03";
    int status;
    std::string out = piped(dir, std::string("nw.csv\n") + c.key + keys + "nq", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(dir.file("w.csv")), f.header + c.record);
    EXPECT_NE(out.find(f.questions[0] + "^C\r\n" + kMeaning + f.questions[1] + "^C\r\n"),
              std::string::npos);
  }
}

TEST(WordFile, MeaningWithACommaGivesOneColumnMore) {
  ScratchDir dir;
  int status;
  const Form& f = form('n');
  piped(dir, "nw.csv\nn" + typed_word(f, shift_jis<"犬,イヌ">) + "nq", &status);
  EXPECT_EQ(status, 0);
  std::string file = read_file(dir.file("w.csv"));
  EXPECT_EQ(file, f.header + word_record(f, shift_jis<"犬,イヌ">));
}

TEST(WordFile, AppendingUnderAnotherClassAddsNoHeader) {
  ScratchDir dir;
  int status;
  piped(dir, "nw.csv\nn" + typed_word(form('n'), shift_jis<"犬">) + "nq", &status);
  std::string out = piped(dir, "aw.csv\ng" + typed_word(form('g'), shift_jis<"行く">) + "nq", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, kMenu + shift_jis<"a\r\n追加ﾌｧｲﾙ  : "> + append_menu("w.csv") + "g\r\n" + word_shown(form('g')) +
                     kContinue + "n\r\n" + kMenu + "q\r\n");
  std::string file = read_file(dir.file("w.csv"));
  EXPECT_EQ(file, form('n').header + word_record(form('n'), shift_jis<"犬">) + word_record(form('g'), shift_jis<"行く">));
}

TEST(WordFile, AppendingWhereTheTextEnds) {
  const std::string record = word_record(form('p'), shift_jis<"私">);
  const struct {
    const char* what;
    std::string before;
    std::string after;
  } cases[] = {
      {"Ctrl-Z end mark", "h,\r\n\x1a", "h,\r\n" + record},
      {"Ctrl-Z and more behind it", "h,\r\n\x1a" "old\r\n\x1a", "h,\r\n" + record},
      // The record is a line of its own.
      {"last line without line end", "h,\r\nlast", "h,\r\nlast\r\n" + record},
      {"lone lead byte before the end mark", "h,\r\n\x84\x1a", "h,\r\n\x84\r\n" + record},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_file(dir.file("w.csv"), c.before);
    int status;
    piped(dir, "aw.csv\np" + typed_word(form('p'), shift_jis<"私">) + "nq", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(dir.file("w.csv")), c.after);
  }
}

// ---------------------------------------------------------------------------
// The dialogs.

TEST(WordEntry, ContinuePromptTakesLowerCaseOnly) {
  ScratchDir dir;
  int status;
  const Form& f = form('g');
  std::string out = piped(dir, "nw.csv\ng" + typed_word(f, shift_jis<"一">) + "Yy" + typed_word(f, shift_jis<"二">) + "xnq", &status);
  EXPECT_EQ(status, 0);
  // y asks the same form again: no name question, no class menu.
  EXPECT_NE(out.find(word_shown(f) + kContinue + "Y\r\n" + kUnknown + kContinue + "y\r\n" + word_shown(f) +
                     kContinue + "x\r\n" + kUnknown + kContinue + "n\r\n" + kMenu + "q\r\n"),
            std::string::npos);
  EXPECT_EQ(read_file(dir.file("w.csv")), f.header + word_record(f, shift_jis<"一">) + word_record(f, shift_jis<"二">));
}

TEST(WordEntry, ClassMenuQuitAndUnknownKeys) {
  ScratchDir dir;
  int status;
  std::string out = piped(dir, "nw.csv\nq", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, kMenu + shift_jis<"n\r\n新規ﾌｧｲﾙ  : "> + new_menu("w.csv") + "q\r\n");
  for (const char* key : {"G", "x", "\r"}) {
    out = piped(dir, std::string("nw.csv\n") + key + "q", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, kMenu + shift_jis<"n\r\n新規ﾌｧｲﾙ  : "> + new_menu("w.csv") + key + "\r\n" + kUnknown + kMenu + "q\r\n");
  }
  EXPECT_FALSE(file_exists(dir.file("w.csv")));

  // The same for appending; the file is not touched.
  write_file(dir.file("w.csv"), "h,\r\n\x1a");
  out = piped(dir, "aw.csv\nq", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, kMenu + shift_jis<"a\r\n追加ﾌｧｲﾙ  : "> + append_menu("w.csv") + "q\r\n");
  out = piped(dir, "aw.csv\nPq", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, kMenu + shift_jis<"a\r\n追加ﾌｧｲﾙ  : "> + append_menu("w.csv") + "P\r\n" + kUnknown + kMenu + "q\r\n");
  EXPECT_EQ(read_file(dir.file("w.csv")), "h,\r\n\x1a");
}

TEST(WordEntry, AppendingToAFileThatIsNotThere) {
  ScratchDir dir;
  int status;
  std::string out = piped(dir, "amissing.csv\ng", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, kMenu + shift_jis<"a\r\n追加ﾌｧｲﾙ  : Can't open \"missing.csv\".\a\r\n">);
  EXPECT_FALSE(file_exists(dir.file("missing.csv")));
  // The input ends at the name question: the empty name.
  out = piped(dir, "a", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, kMenu + shift_jis<"a\r\n追加ﾌｧｲﾙ  : Can't open \"\".\a\r\n">);
  // A folder is no word file.
  mkdir(dir.file("folder").c_str(), 0755);
  out = piped(dir, "afolder\n", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("Can't open \"folder\".\a\r\n"), std::string::npos);
}

TEST(WordEntry, OverlongNameIsRefused) {
  ScratchDir dir;
  const std::string name(300, 'x');
  for (const char* action : {"n", "a"}) {
    SCOPED_TRACE(action);
    int status;
    std::string out = piped(dir, action + name + "\ngq", &status);
    EXPECT_EQ(status, 0);
    // Refused: back to the main menu, where g is no key.
    EXPECT_NE(out.find("The line is too long: at most 255 bytes.\a\r\n" + kMenu + "g\r\n" + kUnknown + kMenu +
                       "q\r\n"),
              std::string::npos);
  }
  EXPECT_EQ(std::filesystem::is_empty(dir.path), true);
}

// ---------------------------------------------------------------------------
// One whole run, as a terminal shows it and through pipes.

TEST(Transcript, NewFileThroughATerminal) {
  ScratchDir dir;
  Session run = start_run(in_dir(dir));
  read_until(run, shift_jis<"！\r\n">);
  send(run, "n");
  read_until(run, " : ");
  send(run, shift_jis<"動詞.csv\r">);
  read_until(run, shift_jis<"！\r\n">);
  send(run, "g");
  // The first question comes with the file already created.
  read_until(run, " : ");
  EXPECT_EQ(read_file(dir.file(shift_jis<"動詞.csv">)), form('g').header);
  // Typed: д, Backspace, ч, и, т, а, т, ь, Enter: читать.
  send(run, "l\x08xbnfnm\r");
  read_until(run, " : ");
  send(run, shift_jis<"読む\r">);
  const char* forms[] = {"xbnf.", "xbnftim", "xbnftn", "xbnftv", "xbnftnt", "xbnf.n"};
  for (const char* keys : forms) {
    read_until(run, " : ");
    send(run, std::string(keys) + "\r");
  }
  read_until(run, "?\r\n");
  send(run, "Y");
  read_until(run, "?\r\n");
  send(run, "n");
  read_until(run, shift_jis<"！\r\n">);
  send(run, "q");
  EXPECT_EQ(wait_exit(run), 0);
  const std::string expected =
      kMenu + "n\r\n" +
      shift_jis<"新規ﾌｧｲﾙ  : 動詞.csv\r\n"> +
      new_menu(shift_jis<"動詞.csv">) + "g\r\n" +
      shift_jis<"不定形     : д\x08\x08  \x08\x08читать\r\n"> +
      shift_jis<"日本語意味 : 読む\r\n"> +
      shift_jis<"я         : читаю\r\n"> +
      shift_jis<"ты       : читаешь\r\n"> +
      shift_jis<"он       : читает\r\n"> +
      shift_jis<"мы       : читаем\r\n"> +
      shift_jis<"вы       : читаете\r\n"> +
      shift_jis<"они     : читают\r\n"> +
      kContinue + "Y\r\n" + kUnknown + kContinue + "n\r\n" + kMenu + "q\r\n";
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(read_file(dir.file(shift_jis<"動詞.csv">)),
            form('g').header + shift_jis<"читать 読む,,читаю,читаешь,читает,читаем,читаете,читают,\r\n">);
  EXPECT_TRUE(same_settings(run.initial, current_settings(run)));
}

TEST(Transcript, NewFileThroughPipes) {
  ScratchDir dir;
  int status;
  std::string out = piped(
      dir, shift_jis<"n動詞.csv\ngl\x08xbnfnm\r読む\nxbnf.\rxbnftim\rxbnftn\rxbnftv\rxbnftnt\rxbnf.n\rYnq">, &status);
  EXPECT_EQ(status, 0);
  const std::string expected =
      kMenu + "n\r\n" + shift_jis<"新規ﾌｧｲﾙ  : "> + new_menu(shift_jis<"動詞.csv">) + "g\r\n" +
      shift_jis<"不定形     : д\x08\x08  \x08\x08читать\r\n"> +
      shift_jis<"日本語意味 : "> +
      shift_jis<"я         : читаю\r\n"> +
      shift_jis<"ты       : читаешь\r\n"> +
      shift_jis<"он       : читает\r\n"> +
      shift_jis<"мы       : читаем\r\n"> +
      shift_jis<"вы       : читаете\r\n"> +
      shift_jis<"они     : читают\r\n"> +
      kContinue + "Y\r\n" + kUnknown + kContinue + "n\r\n" + kMenu + "q\r\n";
  EXPECT_EQ(out, expected);
  EXPECT_EQ(read_file(dir.file(shift_jis<"動詞.csv">)),
            form('g').header + shift_jis<"читать 読む,,читаю,читаешь,читает,читаем,читаете,читают,\r\n">);
}

// ---------------------------------------------------------------------------
// A mistyped name for n keeps the old list in a numbered backup.

/// Runs n on name with the class key and one word of meaning, or with the
/// input ending at the first question when meaning is empty.
int new_list(const ScratchDir& dir, const std::string& name, char key, const std::string& meaning) {
  int status;
  std::string keys = meaning.empty() ? "" : typed_word(form(key), meaning) + "nq";
  piped(dir, "n" + name + "\n" + key + keys, &status);
  return status;
}

TEST(Backup, EveryEarlierListStaysOnDisk) {
  const std::string kanji255 = [] {
    std::string name;
    for (int i = 0; i < 127; ++i) name += shift_jis<"語">;
    return name + "a";
  }();
  const struct {
    const char* what;
    std::string name;
    std::string stem;       ///< of the backups' names
    unsigned first;         ///< the first backup's number
  } cases[] = {
      {"a short name", "copy.txt", "copy.txt", 1},
      {"255 bytes", std::string(251, 'x') + ".txt", std::string(251, 'x'), 1},
      // Cut before the last whole character that fits; a file that has the
      // first cut name is someone's and stays.
      {"255 bytes of kanji", kanji255, kanji255.substr(0, 250), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string old = "old\r\n";
    write_file(dir.file(c.name), old);
    if (c.first > 1) write_file(dir.file(c.stem + ".~1~"), "someone's");
    auto backup = [&](unsigned k) { return dir.file(c.stem + ".~" + std::to_string(c.first + k) + "~"); };
    EXPECT_EQ(new_list(dir, c.name, 'g', shift_jis<"一">), 0);
    EXPECT_EQ(new_list(dir, c.name, 'n', shift_jis<"二">), 0);
    EXPECT_EQ(new_list(dir, c.name, 'g', shift_jis<"三">), 0);
    // The input ends at the first question: the file holds its header line
    // alone, which the next n keeps no backup of, whatever its class.
    EXPECT_EQ(new_list(dir, c.name, 'p', ""), 1);
    EXPECT_EQ(new_list(dir, c.name, 'g', ""), 1);
    EXPECT_EQ(read_file(backup(0)), old);
    EXPECT_EQ(read_file(backup(1)), form('g').header + word_record(form('g'), shift_jis<"一">));
    EXPECT_EQ(read_file(backup(2)), form('n').header + word_record(form('n'), shift_jis<"二">));
    EXPECT_EQ(read_file(backup(3)), form('g').header + word_record(form('g'), shift_jis<"三">));
    EXPECT_FALSE(file_exists(backup(4)));
    EXPECT_EQ(read_file(dir.file(c.name)), form('g').header);
    if (c.first > 1) {
      EXPECT_EQ(read_file(dir.file(c.stem + ".~1~")), "someone's");
    }
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) files += e.is_regular_file();
    EXPECT_EQ(files, 5u + (c.first > 1));
  }
}

TEST(Backup, NumbersFollowTheHighestAndEmptyFilesNeedNone) {
  ScratchDir dir;
  const std::string old = form('n').header + word_record(form('n'), shift_jis<"犬">) + "\x1a";
  write_file(dir.file("w.csv"), old);
  write_file(dir.file("w.csv.~7~"), "an older backup");
  write_file(dir.file("w.csv.~x~"), "no backup");
  EXPECT_EQ(new_list(dir, "w.csv", 'p', shift_jis<"私">), 0);
  EXPECT_EQ(read_file(dir.file("w.csv.~8~")), old);
  EXPECT_EQ(read_file(dir.file("w.csv.~7~")), "an older backup");
  EXPECT_EQ(read_file(dir.file("w.csv")), form('p').header + word_record(form('p'), shift_jis<"私">));
  ScratchDir empty;
  write_file(empty.file("w.csv"), "");
  EXPECT_EQ(new_list(empty, "w.csv", 'g', ""), 1);
  EXPECT_EQ(read_file(empty.file("w.csv")), form('g').header);
  EXPECT_FALSE(file_exists(empty.file("w.csv.~1~")));
}

TEST(Backup, WhenNoBackupCanBeMadeTheFileStaysAsItWas) {
  // The copy stops at the file-size limit of the process.
  if (!file_exists("/usr/bin/prlimit")) GTEST_SKIP() << "no prlimit";
  ScratchDir dir;
  const std::string old = form('g').header + std::string(3000, 'w') + ",\r\n";
  write_file(dir.file("w.csv"), old);
  RunOptions o = in_dir(dir);
  o.use_pty = false;
  o.argv = {"/usr/bin/prlimit", "--fsize=2048", VELNORDM_BINARY};
  int status;
  std::string out = run_piped("nw.csv\ng" + typed_word(form('g'), "x") + "nq", &status, o);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, kMenu + shift_jis<"n\r\n新規ﾌｧｲﾙ  : "> + new_menu("w.csv") + "g\r\nCan't write \"w.csv.~1~\".\a\r\n");
  EXPECT_EQ(read_file(dir.file("w.csv")), old);
  EXPECT_EQ(std::vector<std::string>{"w.csv"}, [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) names.push_back(e.path().filename());
    return names;
  }());
}

/// Runs as nobody where the test runs as root, for whom permissions do not
/// hold; false when that cannot be done.
bool without_root(const ScratchDir& dir, RunOptions& o) {
  if (geteuid() != 0) return true;
  if (!file_exists("/usr/bin/setpriv")) return false;
  chmod(dir.path.c_str(), 0777);
  o.argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", VELNORDM_BINARY};
  return true;
}

TEST(Backup, KeepsTheModeAndOwnerAndWaitsUntilTheFileCanBeWritten) {
  ScratchDir dir;
  const std::string old = form('g').header + word_record(form('g'), shift_jis<"一">);
  write_file(dir.file("w.csv"), old);
  chmod(dir.file("w.csv").c_str(), 0600);
  RunOptions o = in_dir(dir);
  if (!without_root(dir, o)) GTEST_SKIP() << "no setpriv to leave root";
  if (geteuid() == 0) chown(dir.file("w.csv").c_str(), 65534, 65534);
  int status;
  run_piped("nw.csv\ng" + typed_word(form('g'), shift_jis<"二">) + "nq", &status, o);
  EXPECT_EQ(status, 0);
  struct stat st, original;
  ASSERT_EQ(stat(dir.file("w.csv.~1~").c_str(), &st), 0);
  ASSERT_EQ(stat(dir.file("w.csv").c_str(), &original), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, original.st_uid);
  EXPECT_EQ(read_file(dir.file("w.csv.~1~")), old);

  // A file that cannot be written is not made anew, and no backup is made.
  const std::string now = read_file(dir.file("w.csv"));
  chmod(dir.file("w.csv").c_str(), 0444);
  std::string out = run_piped("nw.csv\ng" + typed_word(form('g'), shift_jis<"三">) + "nq", &status, o);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, kMenu + shift_jis<"n\r\n新規ﾌｧｲﾙ  : "> + new_menu("w.csv") + "g\r\nCan't open \"w.csv\".\a\r\n");
  EXPECT_EQ(read_file(dir.file("w.csv")), now);
  EXPECT_EQ(read_file(dir.file("w.csv.~1~")), old);
  EXPECT_FALSE(file_exists(dir.file("w.csv.~2~")));
}

TEST(Backup, RootKeepsTheOwnerOfAnothersFile) {
  if (geteuid() != 0) GTEST_SKIP() << "only root gives files to others";
  ScratchDir dir;
  const std::string old = form('g').header + word_record(form('g'), shift_jis<"一">);
  write_file(dir.file("w.csv"), old);
  ASSERT_EQ(chown(dir.file("w.csv").c_str(), 65534, 65534), 0);
  chmod(dir.file("w.csv").c_str(), 0640);
  EXPECT_EQ(new_list(dir, "w.csv", 'g', shift_jis<"二">), 0);
  struct stat st;
  ASSERT_EQ(stat(dir.file("w.csv.~1~").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(read_file(dir.file("w.csv.~1~")), old);
}

// ---------------------------------------------------------------------------
// A word broken off in the middle never stays in the file.

/// A file with one word, ending in a Ctrl-Z end mark with bytes behind it.
std::string saved_elsewhere() { return form('g').header + word_record(form('g'), shift_jis<"一">) + "\x1a\r\n\x1a"; }

TEST(Unfinished, BreakAtTheMeaningQuestion) {
  ScratchDir dir;
  write_file(dir.file("w.csv"), saved_elsewhere());
  Session run = start_entry(dir, "a", "w.csv", 'g');
  read_until(run, form('g').questions[0]);
  send(run, "bnb\r");
  read_until(run, kMeaning);
  send(run, shift_jis<"途中\x03">);  // the terminal turns Ctrl-C into SIGINT
  EXPECT_EQ(wait_exit(run), 1);
  EXPECT_EQ(read_file(dir.file("w.csv")), saved_elsewhere());
  EXPECT_TRUE(same_settings(run.initial, current_settings(run)));
}

TEST(Unfinished, HangupInTheFurtherForms) {
  ScratchDir dir;
  write_file(dir.file("w.csv"), saved_elsewhere());
  Session run = start_entry(dir, "a", "w.csv", 'v');
  const Form& f = form('v');
  // One whole word first: it stays, in the end mark's place.
  type_word(run, f, shift_jis<"意味">);
  read_until(run, kContinue);
  send(run, "y");
  read_until(run, f.questions[0]);
  send(run, "bnb\r");
  read_until(run, kMeaning);
  send(run, shift_jis<"途中\r">);
  for (size_t i = 1; i <= 5; ++i) {
    read_until(run, f.questions[i]);
    send(run, "z\r");
  }
  read_until(run, f.questions[6]);
  kill(run.pid, SIGHUP);
  EXPECT_EQ(wait_exit(run), 128 + SIGHUP);
  EXPECT_EQ(read_file(dir.file("w.csv")), form('g').header + word_record(form('g'), shift_jis<"一">) + word_record(f, shift_jis<"意味">));
}

TEST(Unfinished, EndOfPipedInputInsideTheForm) {
  const Form& f = form('n');
  const struct {
    const char* what;
    std::string unfinished;
  } cases[] = {
      {"at the first question", ""},
      {"at the meaning question", "bnb\r"},
      {"in the further forms", shift_jis<"bnb\r途中\n1\r2\r">},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_file(dir.file("w.csv"), saved_elsewhere());
    int status;
    piped(dir, "aw.csv\nn" + typed_word(f, shift_jis<"一">) + "y" + c.unfinished, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(read_file(dir.file("w.csv")),
              form('g').header + word_record(form('g'), shift_jis<"一">) + word_record(f, shift_jis<"一">));
  }
}

// ---------------------------------------------------------------------------
// Failures are reported at once, and nothing is left half written.

TEST(Failures, CreationInAMissingFolder) {
  ScratchDir dir;
  int status;
  std::string out = piped(dir, "nmissing/w.csv\ng" + typed_word(form('g'), "x") + "nq", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, kMenu + shift_jis<"n\r\n新規ﾌｧｲﾙ  : "> + new_menu("missing/w.csv") + "g\r\nCan't open \"missing/w.csv\".\a\r\n");
  EXPECT_FALSE(file_exists(dir.file("missing")));
}

TEST(Failures, AppendingToAReadOnlyFile) {
  ScratchDir dir;
  const std::string before = saved_elsewhere();
  write_file(dir.file("w.csv"), before);
  chmod(dir.file("w.csv").c_str(), 0444);
  RunOptions o = in_dir(dir);
  if (geteuid() == 0) {
    // Permissions do not hold for root: run the program as nobody.
    if (!file_exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv to leave root";
    chmod(dir.path.c_str(), 0755);
    o.argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", VELNORDM_BINARY};
  }
  o.use_pty = false;
  Session run = start_run(o);
  send(run, "aw.csv\ng" + typed_word(form('g'), "x") + "nq");
  close_input(run);
  EXPECT_EQ(wait_exit(run), 1);
  EXPECT_EQ(run.output, kMenu + shift_jis<"a\r\n追加ﾌｧｲﾙ  : "> + append_menu("w.csv") + "g\r\nCan't open \"w.csv\".\a\r\n");
  EXPECT_EQ(read_file(dir.file("w.csv")), before);
}

/// A small file system of its own, full to the last block.
struct FullDisk {
  std::string path;
  bool mounted = false;
  explicit FullDisk(const std::string& where) : path(where) {
    mkdir(path.c_str(), 0755);
    mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~FullDisk() {
    if (mounted) umount(path.c_str());
  }
  void fill() {
    FILE* f = fopen((path + "/filler").c_str(), "wb");
    if (!f) return;
    std::string block(4096, 'f');
    while (fwrite(block.data(), 1, block.size(), f) == block.size() && fflush(f) == 0) {
    }
    setvbuf(f, nullptr, _IONBF, 0);
    while (fputc('f', f) != EOF) {
    }
    fclose(f);
  }
};

TEST(Failures, WriteToAFullDisk) {
  ScratchDir dir;
  FullDisk disk(dir.file("disk"));
  if (!disk.mounted) GTEST_SKIP() << "no tmpfs can be mounted here";
  // The word file ends 8 bytes before its block's end: the record does not
  // fit, and is refused whole once its last answer is in.
  const std::string header = form('g').header;
  const std::string before = header + std::string(4096 - 8 - header.size() - 2, 'z') + "\r\n";
  write_file(disk.path + "/w.csv", before);
  disk.fill();
  int status;
  std::string out = piped(dir, "adisk/w.csv\ng" + typed_word(form('g'), shift_jis<"意味意味">) + "nq", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, kMenu + shift_jis<"a\r\n追加ﾌｧｲﾙ  : "> + append_menu("disk/w.csv") + "g\r\n" + word_shown(form('g')) +
                     "Can't write \"disk/w.csv\".\a\r\n");
  EXPECT_EQ(read_file(disk.path + "/w.csv"), before);
}

TEST(Failures, ADeviceIsNoWordFile) {
  struct stat st;
  if (stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full";
  ScratchDir dir;
  int status;
  // A word file is only ever a regular file: a device is refused at once.
  std::string out = piped(dir, "a/dev/full\ng" + typed_word(form('g'), "x") + "nq", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, kMenu + shift_jis<"a\r\n追加ﾌｧｲﾙ  : Can't open \"/dev/full\".\a\r\n">);
  out = piped(dir, "n/dev/full\ngq", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out.substr(out.size() - 26), "Can't open \"/dev/full\".\a\r\n");
}

TEST(Failures, FileDeletedAfterTheExistenceTest) {
  ScratchDir dir;
  write_file(dir.file("w.csv"), saved_elsewhere());
  Session run = start_entry(dir, "a", "w.csv", 'g');
  read_until(run, form('g').questions[0]);
  unlink(dir.file("w.csv").c_str());
  send(run, "bnb\r");
  EXPECT_EQ(read_until(run, "\a\r\n"), shift_jis<"ити\r\nCan't open \"w.csv\".\a\r\n">);
  EXPECT_EQ(wait_exit(run), 1);
  EXPECT_FALSE(file_exists(dir.file("w.csv")));
}

}  // namespace
