// The program through pipes, byte for byte: one table of transcripts, each
// run against this system's program and, when VELNORDM_WINDOWS_PROGRAM
// names velnordm.exe, against the Windows program under wine as well (in
// the wine prefix WINEPREFIX, whose server the caller has started); when
// VELNORDM_OTHER_PROGRAM holds a command that runs another build (the ARM64
// one under qemu-user), against that one too.
#include <iconv.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pty_driver.h"
#include "tests/screen_texts.h"
#include "text/shift_jis_text.h"
#include "wordfile/word_class.h"

namespace {

/// One way to start the program.
struct Program {
  std::string name;
  RunOptions options;
};

/// One run: what is typed, what the program shows, how it ends.
struct Step {
  std::string input;
  std::string output;
  int status = 0;
};

/// A file in the run's folder.
struct FileBytes {
  std::string name;
  std::string bytes;
};

/// A transcript: the files before, the runs in order, the files after.
struct Transcript {
  std::string what;
  std::vector<FileBytes> before;
  std::vector<Step> steps;
  std::vector<FileBytes> after;
};

const std::string kAnswered = "\r\n" + kUnknown;

const WordClassInfo& info(char key) { return *find_word_class(static_cast<unsigned char>(key)); }

std::string dos_line(const char* text) {
  std::string s;
  for (; *text; ++text) {
    if (*text == '\n') s += '\r';
    s += *text;
  }
  return s;
}

std::string class_menu(const char* verb, const std::string& name) {
  std::string menu = std::string(verb) + " \"" + name + "\"";
  for (const WordClassInfo& c : kWordClasses)
    menu += std::string(",") + c.menu_name + "(" + static_cast<char>(c.key) + ")";
  return menu + shift_jis<"？\r\n"> + kClassPrompt;
}

/// The keys of one word: the first form "bnb" (ити), the meaning, then the
/// further forms as their numbers 1, 2, ...
std::string typed_word(char key, const std::string& meaning) {
  std::string keys = "bnb\r" + meaning + "\n";
  for (size_t i = 1; i <= info(key).further_questions.size(); ++i) keys += std::to_string(i) + "\r";
  return keys;
}

std::string shown_word(char key) {
  const WordClassInfo& c = info(key);
  std::string shown = std::string(c.first_question) + shift_jis<"ити\r\n"> + kMeaningQuestion;
  for (size_t i = 0; i < c.further_questions.size(); ++i)
    shown += std::string(c.further_questions[i]) + std::to_string(i + 1) + "\r\n";
  return shown;
}

std::string record(char key, const std::string& meaning) {
  std::string r = shift_jis<"ити "> + meaning + ",,";
  for (size_t i = 1; i <= info(key).further_questions.size(); ++i) r += std::to_string(i) + ",";
  return r + "\r\n";
}

std::vector<Transcript> transcripts() {
  std::vector<Transcript> all = {
      {"quit", {}, {{"q", kMenu + "q\r\n", 0}}, {}},
      {"keys outside the menu, then a key pair",
       {},
       {{"Q\x03\r" + std::string(1, '\0') + "q",
         kMenu + "Q" + kAnswered + kMenu + "\x03" + kAnswered + kMenu + "\r" + kAnswered + kMenu +
             std::string(1, '\0') + kAnswered + kMenu + "q\r\n",
         0}},
       {}},
      {"appending to a file that is not there",
       {},
       {{"amissing.csv\ng", kMenu + shift_jis<"a\r\n追加ﾌｧｲﾙ  : Can't open \"missing.csv\".\a\r\n">, 1}},
       {}},
      {"an overlong name is refused",
       {},
       {{"n" + std::string(300, 'x') + "\nq",
         kMenu + shift_jis<"n\r\n新規ﾌｧｲﾙ  : The line is too long: at most 255 bytes.\a\r\n"> + kMenu + "q\r\n", 0}},
       {}},
      {"the input ends inside the form: the header line alone",
       {},
       {{"nw.csv\ngbnb\r", kMenu + shift_jis<"n\r\n新規ﾌｧｲﾙ  : "> + class_menu(shift_jis<"新規">, "w.csv") + "g\r\n" +
                               info('g').first_question + shift_jis<"ити\r\n"> + kMeaningQuestion +
                               info('g').further_questions[0],
         1}},
       {{"w.csv", dos_line(info('g').header_line)}}},
      {"Ctrl-C at every Russian question",
       {},
       {{"nw.csv\np\x03\n\x03\x03\x03\x03\x03nq", "", 0}},
       {{"w.csv", dos_line(info('p').header_line) + " ,,,,,,,\r\n"}}},
      {"a Russian search through the header line",
       {{"w.txt", dos_line(info('g').header_line) + shift_jis<" знать 知る,,знаю,знаешь,знает,знаем,знаете,знают,\r\n">}},
       {{"sw.txt\njy\rxn",
         kMenu + "s\r\n" + kFilePrompt + kRussianPrompt + shift_jis<"он\r\n"> + kHit + shift_jis<"он,мы,вы,они,\r\n\r\n"> + kContinue +
             "x\r\n" + kUnknown + kHit + shift_jis<"они,\r\n\r\n"> + kContinue + "n\r\n" + kMenu,
         0}},
       {}},
      {"a Japanese search, its end of file, a file that cannot be opened",
       {{"w.txt", shift_jis<"犬,イヌ,\r\n猫,ネコ,\x1a犬,">}},
       {{shift_jis<"jw.txt\n犬\nx">,
         kMenu + "j\r\n" + kFilePrompt + kJapanesePrompt + kHit + shift_jis<"犬,イヌ,\r\n\r\n"> + kContinue + "x\r\n" +
             kUnknown + kMenu,
         0},
        {"jnone.txt\n", kMenu + "j\r\n" + kFilePrompt + "Can't open \"none.txt\".\a\r\n", 1}},
       {}},
      {"a file with a Japanese name, made and found again",
       {},
       {{shift_jis<"n単語.txt\ng"> + typed_word('g', shift_jis<"行く">) + "nq", "", 0},
        {shift_jis<"j単語.txt\n行く\nnq">,
         kMenu + "j\r\n" + kFilePrompt + kJapanesePrompt + kHit + shift_jis<"行く,,1,2,3,4,5,6,\r\n\r\n"> + kContinue +
             "n\r\n" + kMenu + "q\r\n",
         0}},
       {}},
  };
  for (const WordClassInfo& c : kWordClasses) {
    char key = static_cast<char>(c.key);
    std::string k(1, key);
    all.push_back({"a new file of the class " + k,
                   {},
                   {{"nw.csv\n" + k + typed_word(key, shift_jis<"意味">) + "nq",
                     kMenu + shift_jis<"n\r\n新規ﾌｧｲﾙ  : "> + class_menu(shift_jis<"新規">, "w.csv") + k + "\r\n" + shown_word(key) +
                         kContinue + "n\r\n" + kMenu + "q\r\n",
                     0}},
                   {{"w.csv", dos_line(c.header_line) + record(key, shift_jis<"意味">)}}});
    all.push_back({"appending a word of the class " + k + " behind a Ctrl-Z end mark",
                   {{"w.csv", "h,\r\n\x1a" "old\r\n"}},
                   {{"aw.csv\n" + k + typed_word(key, shift_jis<"犬,イヌ">) + "nq",
                     kMenu + shift_jis<"a\r\n追加ﾌｧｲﾙ  : "> + class_menu(shift_jis<"追加">, "w.csv") + k + "\r\n" + shown_word(key) +
                         kContinue + "n\r\n" + kMenu + "q\r\n",
                     0}},
                   {{"w.csv", "h,\r\n" + record(key, shift_jis<"犬,イヌ">)}}});
  }
  return all;
}

/// Text in the encoding from as the encoding to has it; false when to
/// lacks one of its characters.
bool recoded(const std::string& from, const std::string& to, const std::string& text, std::string& out) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.assign(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size(), out_left = out.size();
  char* to_bytes = &out[0];
  bool whole = iconv(cd, &in, &in_left, &to_bytes, &out_left) != static_cast<size_t>(-1);
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return whole;
}

/// What a pipe into the program carries: the Shift-JIS of the
/// transcripts, or on Windows the same text in its ANSI code page.
struct PipeEncoding {
  std::string codeset = "CP932";
};

/// Runs every transcript whose input the pipe's encoding can carry.
void run_transcripts(const Program& program, const PipeEncoding& pipe = PipeEncoding{}) {
  for (const Transcript& t : transcripts()) {
    SCOPED_TRACE(program.name + ": " + t.what);
    std::vector<std::string> inputs;
    for (const Step& step : t.steps) {
      std::string input;
      if (!recoded("CP932", pipe.codeset, step.input, input)) break;
      inputs.push_back(input);
    }
    if (inputs.size() < t.steps.size()) continue;  // not to be typed in that code page
    ScratchDir dir;
    for (const FileBytes& f : t.before) write_file(dir.file(f.name), f.bytes);
    RunOptions o = program.options;
    o.cwd = dir.path;
    for (size_t k = 0; k < t.steps.size(); ++k) {
      const Step& step = t.steps[k];
      int status;
      std::string out = run_piped(inputs[k], &status, o);
      if (!step.output.empty()) {
        EXPECT_EQ(out, step.output);
      }
      EXPECT_EQ(status, step.status);
    }
    for (const FileBytes& f : t.after) EXPECT_EQ(read_file(dir.file(f.name)), f.bytes) << f.name;
  }
}

/// The Windows program under wine; false when none is named.
bool windows_program(Program& windows) {
  const char* exe = getenv("VELNORDM_WINDOWS_PROGRAM");
  if (!exe || !*exe) return false;
  const char* wine = getenv("VELNORDM_WINE");
  const char* prefix = getenv("WINEPREFIX");
  const char* locale = getenv("LC_ALL");
  windows.name = "Windows";
  windows.options.argv = {wine && *wine ? wine : "/usr/lib/wine/wine64", exe};
  windows.options.env = {"WINEDEBUG=-all", std::string("WINEPREFIX=") + (prefix ? prefix : ""),
                         std::string("LC_ALL=") + (locale && *locale ? locale : "C.UTF-8")};
  return true;
}

/// The ANSI code page wine gives a program under the locale LC_ALL names:
/// 932 for Japanese, 65001 for a language Windows writes in Unicode alone
/// (Hindi), else 1252.
int wine_code_page() {
  const char* locale = getenv("LC_ALL");
  std::string l = locale ? locale : "";
  if (l.rfind("ja_JP", 0) == 0) return 932;
  if (l.rfind("hi_IN", 0) == 0) return 65001;
  return 1252;
}

PipeEncoding wine_pipe_encoding() {
  PipeEncoding e;
  int cp = wine_code_page();
  e.codeset = cp == 65001 ? "UTF-8" : "CP" + std::to_string(cp);
  return e;
}

/// Another build of the program, run by the command VELNORDM_OTHER_PROGRAM
/// holds (words split at blanks, the first one a path); false when unset.
bool other_program(Program& other) {
  const char* command = getenv("VELNORDM_OTHER_PROGRAM");
  if (!command || !*command) return false;
  other.name = std::string("other: ") + command;
  std::istringstream words(command);
  for (std::string word; words >> word;) other.options.argv.push_back(word);
  return true;
}

/// SIGINT while the program waits: for a line it ends the program with
/// status 1; while the interpreter of r runs, it is the interpreter's, and
/// the program ends with status 0 after it.  Output to a pipe goes in
/// blocks: seven unknown keys fill the first one, so that it shows the
/// program is at work.  (Under wine a SIGINT did not reach a program
/// without a console here: the Windows program's breaks are tried on
/// wine's console, in windows_console_test.)
TEST(PipeTranscripts, PosixBreaks) {
  ScratchDir dir;
  RunOptions o;
  o.cwd = dir.path;
  o.use_pty = false;
  Session at_line = start_run(o);
  send(at_line, "QQQQQQQn");
  read_until(at_line, kUnknown, 20000);
  kill(at_line.pid, SIGINT);
  EXPECT_EQ(wait_exit(at_line, 20000), 1);

  Session waiting = start_run(o);
  send(waiting, "recho started; read x\n");
  read_until(waiting, "started", 20000);  // the interpreter waits for a line
  kill(waiting.pid, SIGINT);
  send(waiting, "\n");
  close_input(waiting);
  EXPECT_EQ(wait_exit(waiting, 20000), 0);
}

TEST(PipeTranscripts, Posix) { run_transcripts(Program{"POSIX", RunOptions{}}); }


TEST(PipeTranscripts, Windows) {
  Program windows;
  if (!windows_program(windows)) GTEST_SKIP() << "VELNORDM_WINDOWS_PROGRAM names no velnordm.exe";
  run_transcripts(windows, wine_pipe_encoding());
}

// The Windows program reads a pipe in the ANSI code page: Shift-JIS as it
// is where that is 932, else converted, and a line with a character
// Shift-JIS cannot store is refused as on POSIX.  (Its output to a pipe
// stays Shift-JIS.)
TEST(PipeTranscripts, WindowsReadsPipesInTheAnsiCodePage) {
  Program windows;
  if (!windows_program(windows)) GTEST_SKIP() << "VELNORDM_WINDOWS_PROGRAM names no velnordm.exe";
  // A refused word is asked for again.
  const std::string refused = "Shift-JIS cannot store a character of that line.\a\r\n" + kJapanesePrompt;
  const struct {
    int code_page;
    const char* what;
    std::string word;   // typed at the Japanese search, in the code page
    std::string shown;  // behind the search word's prompt
  } cases[] = {
      {932, "Shift-JIS as it is", shift_jis<"大きい">, kHit + shift_jis<"大きい,big,\r\n">},
      {65001, "UTF-8 converted", reinterpret_cast<const char*>(u8"大きい"), kHit + shift_jis<"大きい,big,\r\n">},
      {65001, "broken UTF-8 refused", "\xE5\xA4", refused},
      {65001, "a character Shift-JIS lacks refused", reinterpret_cast<const char*>(u8"café"), refused},
      {1252, "a character of both converted", "\xA7", kHit + shift_jis<"§,section,\r\n">},
      {1252, "a character Shift-JIS lacks refused", "caf\xE9", refused},
  };
  int code_page = wine_code_page();
  bool any = false;
  for (const auto& c : cases) {
    if (c.code_page != code_page) continue;
    any = true;
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_file(dir.file("w.txt"), shift_jis<"大きい,big,\r\n§,section,\r\ncafe,,\r\n">);
    RunOptions o = windows.options;
    o.cwd = dir.path;
    int status;
    std::string out = run_piped("jw.txt\n" + c.word + "\nnq", &status, o);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find(kFilePrompt + kJapanesePrompt + c.shown), std::string::npos) << printable(out);
    EXPECT_EQ(read_file(dir.file("w.txt")), shift_jis<"大きい,big,\r\n§,section,\r\ncafe,,\r\n">);
  }
  if (!any) GTEST_SKIP() << "no case for code page " << code_page;
}

TEST(PipeTranscripts, OtherProgram) {
  Program other;
  if (!other_program(other)) GTEST_SKIP() << "VELNORDM_OTHER_PROGRAM names no command";
  run_transcripts(other);
}

// r on Windows: cmd.exe, else the interpreter COMSPEC names, as
// "interpreter /C line"; an interpreter that cannot start is reported.
TEST(PipeTranscripts, WindowsCommandLine) {
  Program windows;
  if (!windows_program(windows)) GTEST_SKIP() << "VELNORDM_WINDOWS_PROGRAM names no velnordm.exe";
  ScratchDir dir;
  RunOptions o = windows.options;
  o.cwd = dir.path;
  // Wine on a busy machine now and then fails to start a program at all
  // (as windows_console_test sees too): a run in which nothing of the
  // program shows, or cmd.exe, which is there, did not start, is said and
  // made once more.
  auto run = [](const std::string& input, int* status, const RunOptions& options) {
    std::string out = run_piped(input, status, options);
    if (*status == 1 && (out.find("velnor15") == std::string::npos ||
                         out.find("Can't start \"C:\\windows\\system32\\cmd.exe\"") != std::string::npos)) {
      std::cerr << "wine did not start a program (\"" << out << "\"); run again\n";
      out = run_piped(input, status, options);
    }
    return out;
  };
  int status;
  std::string out = run("recho made> out.txt\n", &status, o);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, kMenu + "r\r\nCommand line: ");
  EXPECT_EQ(read_file(dir.file("out.txt")), "made\r\n");
  // Wine sets COMSPEC itself: it is set for the program by cmd.exe.
  RunOptions missing = o;
  missing.argv = {o.argv[0], "cmd.exe", "/C",
                  "set COMSPEC=Z:\\none\\none.exe&& " + o.argv[1]};
  out = run("recho x\n", &status, missing);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("Command line: Can't start \"Z:\\none\\none.exe\".\a\r\n"), std::string::npos) << out;
}

}  // namespace
