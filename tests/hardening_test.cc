// Hostile input and hard faults, through the real program: a model of the
// word files checked against thousands of random piped runs, a long soak of
// one run, signals at every kind of prompt, broken standard output and word
// files that are no ordinary files.
//
// VELNORDM_MODEL_RUNS (default 1500, 400 under AddressSanitizer, whose
// start-up is slow) and VELNORDM_MODEL_SEED set the size and the seed of the
// model test; VELNORDM_SOAK_RECORDS (default 10000) the length of the soak.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pty_driver.h"
#include "tests/search_model.h"
#include "tests/screen_texts.h"

namespace {

// Under AddressSanitizer every start is slow, and the heap keeps freed
// blocks for a while, so its size says nothing about what the program holds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif


// ---------------------------------------------------------------------------
// The model: what the rules of the word files and the dialogs say a run
// must leave behind, written down without the program's code.

/// A word class as a file shows it: key, header line, further answers.
struct ClassModel {
  char key;
  std::string header;  // with its CR LF, as on disk
  int further;         // answers after the meaning
};

const ClassModel kClasses[] = {
    {'g', " , ,я,ты,он,мы,вы,они,\r\n", 6},
    {'v',
     " , ,я,ты,он,мы,вы,они,命令形,過去男性,過去女性,過去中性,過去複数,能動形現在,"
     "能動形過去,被動形現在,被動形過去,副動詞現在,副動詞過去,\r\n",
     17},
    {'n',
     "単数・主格, ,　　　生格,　　　与格,　　　対格,　　　造格,　　前置格,複数・主格,"
     "　　　生格,　　　与格,　　　対格,　　　造格,　　前置格,\r\n",
     11},
    {'a',
     "男性・主格, ,　　　生格,　　　与格,　　　対格,　　　造格,　　前置格,女性・主格,"
     "　　　生格,　　　与格,　　　対格,　　　造格,　　前置格,複数・主格,　　　生格,"
     "　　　与格,　　　対格,　　　造格,　　前置格,\r\n",
     17},
    {'p', "　　　主格, ,　　　生格,　　　与格,　　　対格,　　　造格,　　前置格,\r\n", 5},
};

const ClassModel& class_model(char key) {
  for (const ClassModel& c : kClasses)
    if (c.key == key) return c;
  return kClasses[0];
}

bool sjis_lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool sjis_trail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

/// The Cyrillic line input as a user sees its rules: the keys of a line
/// (through Enter or Ctrl-C) and what the line gives; nullopt is no text.
/// The buffer holds capacity - 1 bytes of text; further keys are refused.
std::optional<std::string> cyrillic_line(const std::string& keys, size_t capacity = 1024) {
  static const std::string first = "f,dult];pbqrkvy", second = "jghcnea@wxio[sm:.z";
  std::string text;
  bool no_text = false;
  auto room = [&](size_t n) { return text.size() + n < capacity; };
  for (size_t i = 0; i < keys.size(); ++i) {
    unsigned char k = static_cast<unsigned char>(keys[i]);
    if (k == 0x00) {
      ++i;  // the second byte of a key without a character
    } else if (k == 0x03) {
      return std::nullopt;
    } else if (k == 0x1A) {
      no_text = true;
      if (room(1)) text += '\x1A';
    } else if (k == 0x0D) {
      if (no_text) return std::nullopt;
      return text;
    } else if (k == 0x0A) {
      // Refused: a line end inside an answer would split its record.
    } else if (k == 0x08) {
      size_t start = 0;
      for (size_t j = 0; j < text.size();) {
        start = j;
        j += sjis_lead(static_cast<unsigned char>(text[j])) && j + 1 < text.size() ? 2 : 1;
      }
      if (!text.empty()) text.resize(start);
    } else if (first.find(static_cast<char>(k)) != std::string::npos) {
      if (room(2)) text += std::string("\x84") + static_cast<char>(0x70 + first.find(static_cast<char>(k)));
    } else if (second.find(static_cast<char>(k)) != std::string::npos) {
      if (room(2)) text += std::string("\x84") + static_cast<char>(0x80 + second.find(static_cast<char>(k)));
    } else if (sjis_lead(k)) {
      unsigned char t = i + 1 < keys.size() ? static_cast<unsigned char>(keys[i + 1]) : 0;
      if (!sjis_trail(t)) continue;  // refused; the next key counts alone
      ++i;
      if (room(2)) text += std::string(1, static_cast<char>(k)) + static_cast<char>(t);
    } else if (room(1)) {
      text += static_cast<char>(k);
    }
  }
  return std::nullopt;
}

/// What a plain line read stores from one piped line (through its LF):
/// CRs dropped, a Ctrl-Z ends it.  nullopt when it does not fit.
std::optional<std::string> plain_line(const std::string& line, size_t capacity) {
  std::string text;
  for (char c : line) {
    if (c == '\r') continue;
    if (c == '\x1A' || c == '\n') break;
    if (text.size() + 1 >= capacity) return std::nullopt;
    text += c;
  }
  return text;
}

/// Console text as a pipe receives it: every LF as CR LF.
std::string console(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

/// The screen of a Japanese search for word in a file, every hit answered
/// with an unknown key; with the keys that drive it.
void japanese_search(const std::string& name, const std::string& bytes, const std::string& word,
                     std::string& input, std::string& output) {
  input += "j" + name + "\n" + word + "\n";
  output += kMenu + "j\r\n" + "検索ﾌｧｲﾙ  : " + "検索日本語: ";
  for (const std::string& hit : search_hits(bytes, word)) {
    input += "x";
    output += kHit + console(hit) + "\r\n" + kContinue + "x\r\n" + kUnknown;
  }
}

/// One word file as the model holds it.
struct FileModel {
  bool exists = false;
  std::string bytes;
  std::vector<std::string> first_forms;  // of the records, in order
  bool has_backup = false;
  std::string backup;
};

/// The keys and the record of one word.
struct Word {
  std::string keys;    // everything typed for it, through its last answer
  std::string record;  // what it adds to the file
  std::string first_form;
};

class Random {
 public:
  explicit Random(unsigned long long seed) : g_(seed) {}
  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(g_); }
  bool chance(int percent) { return below(100) < static_cast<size_t>(percent); }
  template <class T, size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }

 private:
  std::mt19937_64 g_;
};

const char* const kJapanese[] = {"日", "本", "語", "意", "味", "ア", "ー", "ソ", "表", "能", "ｱ", "ﾝ", "　"};

/// Random keys of one Cyrillic answer, through its Enter or Ctrl-C.
std::string cyrillic_keys(Random& r) {
  static const char kLetters[] = "f,dult];pbqrkvyjghcnea@wxio[sm:.z";
  static const char kOther[] = "ABCXYZ0123456789 -!?<>'";
  std::string keys;
  size_t n = r.chance(1) ? 1100 : r.below(10);
  for (size_t i = 0; i < n; ++i) {
    size_t kind = r.below(100);
    if (kind < 50) keys += kLetters[r.below(sizeof kLetters - 1)];
    else if (kind < 65) keys += kOther[r.below(sizeof kOther - 1)];
    else if (kind < 80) keys += r.pick(kJapanese);
    else if (kind < 88) keys += '\x08';
    else if (kind < 90) keys += '\t';
    else if (kind < 91) keys += '\n';
    else if (kind < 94) keys += std::string("\0H", 2);  // cursor up
    else if (kind < 96) keys += "\x81\t";               // a lead byte alone
    else keys += r.chance(50) ? "\x84" "\x8E" : "\x84";  // ь typed as it is, or half
  }
  size_t end = r.below(100);
  if (end < 85) keys += '\r';
  else if (end < 93) keys += '\x03';
  else keys += "\x1A" + std::string(r.chance(50) ? "\x08" : "fj") + "\r";
  return keys;
}

/// A random meaning line (through its LF); lines that do not fit come
/// first, each answered by the question again.
std::string meaning_line(Random& r, std::string& meaning) {
  static const char* const kAscii[] = {"word", "a,b", ",", " ", "x1", "(y)", "to be"};
  std::string typed;
  while (r.chance(2)) typed += std::string(1100, 'm') + "\n";
  std::string line;
  size_t n = r.chance(10) ? 0 : r.below(8);
  for (size_t i = 0; i < n; ++i) line += r.chance(50) ? r.pick(kJapanese) : r.pick(kAscii);
  if (r.chance(5)) line.insert(r.below(line.size() + 1), "\r");
  if (r.chance(5)) line.insert(r.below(line.size() + 1), "\x1A" "rest");
  typed += line + "\n";
  meaning = *plain_line(line + "\n", 1024);
  return typed;
}

/// A random word of a class: its keys and its record.
Word random_word(Random& r, const ClassModel& c) {
  Word w;
  std::string keys = cyrillic_keys(r);
  w.first_form = cyrillic_line(keys).value_or("");
  w.keys += keys;
  std::string meaning;
  w.keys += meaning_line(r, meaning);
  w.record = w.first_form + " " + meaning + ",,";
  for (int i = 0; i < c.further; ++i) {
    keys = cyrillic_keys(r);
    w.keys += keys;
    w.record += cyrillic_line(keys).value_or("") + (i + 1 < c.further ? "," : ",\r\n");
  }
  return w;
}

/// Appends a record where the file's text ends: at a Ctrl-Z among its last
/// 128 bytes, else at its end.
void append_record(FileModel& f, const Word& w) {
  size_t from = f.bytes.size() > 128 ? f.bytes.size() - 128 : 0;
  size_t z = f.bytes.find('\x1A', from);
  if (z != std::string::npos) f.bytes.resize(z);
  f.bytes += w.record;
  f.first_forms.push_back(w.first_form);
}

/// One random run: its input, the status it must end with, and the model
/// brought up to date.
struct RunScript {
  std::string input;
  int status = 0;
};

const char* const kNames[] = {"w.txt", "語彙.txt"};

RunScript random_run(Random& r, std::map<std::string, FileModel>& files) {
  RunScript s;
  size_t actions = 1 + r.below(4);
  for (size_t a = 0; a < actions; ++a) {
    if (r.chance(10)) {
      static const char* const kStray[] = {"Q", "x", "\r", "\x03", "A"};
      s.input += r.pick(kStray);
      continue;
    }
    std::string name = r.pick(kNames);
    FileModel& f = files[name];
    bool create = !f.exists || r.chance(15);
    if (r.chance(2)) {  // a name too long for its buffer: back to the menu
      s.input += std::string(create ? "n" : "a") + std::string(300, 'l') + "\n";
      continue;
    }
    if (!create && !f.exists) continue;
    s.input += std::string(create ? "n" : "a") + name + "\n";
    if (r.chance(4)) {  // the class menu quits
      s.input += "q";
      return s;
    }
    if (r.chance(5)) {  // a key that names no class
      s.input += r.chance(50) ? "G" : "\r";
      continue;
    }
    const ClassModel& c = r.pick(kClasses);
    s.input += c.key;
    if (create) {
      if (f.exists && !f.bytes.empty()) {
        f.has_backup = true;
        f.backup = f.bytes;
      }
      f.exists = true;
      f.bytes = c.header;
      f.first_forms.clear();
    }
    for (;;) {
      Word w = random_word(r, c);
      if (r.chance(4)) {  // the input ends inside the word
        s.input += w.keys.substr(0, r.below(w.keys.size()));
        s.status = 1;
        return s;
      }
      s.input += w.keys;
      append_record(f, w);
      while (r.chance(15)) s.input += r.chance(50) ? "Y" : "\x03";
      if (!r.chance(40)) break;
      s.input += "y";
    }
    s.input += "n";
  }
  if (r.chance(70)) s.input += "q";
  return s;
}

unsigned long long env_number(const char* name, unsigned long long fallback) {
  const char* v = getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

std::string printable(const std::string& bytes) {
  std::string out;
  char buf[8];
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

/// Empty when the bytes are equal; else where they first differ, with a
/// little of both around that place.
std::string difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  size_t from = at > 40 ? at - 40 : 0;
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
         ", first difference at byte " + std::to_string(at) + ":\n  got  \"" +
         printable(got.substr(from, 120)) + "\"\n  want \"" + printable(want.substr(from, 120)) + "\"";
}

TEST(FileModel, RandomRunsLeaveTheFilesTheModelHolds) {
  const unsigned long long runs = env_number("VELNORDM_MODEL_RUNS", kSanitized ? 400 : 1500);
  const unsigned long long seed = env_number("VELNORDM_MODEL_SEED", 1);
  Random r(seed);
  unsigned long long done = 0;
  size_t records = 0, searches = 0;
  while (done < runs) {
    // One life of the files: several runs on them, then every record looked
    // for with a search.
    ScratchDir dir;
    RunOptions options;
    options.cwd = dir.path;
    std::map<std::string, FileModel> files;
    size_t life = 2 + r.below(8);
    for (size_t i = 0; i < life && done < runs; ++i, ++done) {
      // Now and then another editor leaves an end mark or an unended line.
      for (auto& [name, f] : files) {
        if (!f.exists || f.bytes.find('\x1A') != std::string::npos) continue;
        if (r.chance(8)) {
          std::string junk = "\x1A" + std::string(r.below(100), 'j');
          f.bytes += junk;
        } else if (r.chance(5)) {
          f.bytes += "unended";
        } else {
          continue;
        }
        write_file(dir.file(name), f.bytes);
      }
      RunScript script = random_run(r, files);
      SCOPED_TRACE("seed " + std::to_string(seed) + ", run " + std::to_string(done) +
                   ", input \"" + printable(script.input) + "\"");
      int status = -1;
      std::string output = run_piped(script.input, &status, options);
      ASSERT_EQ(status, script.status) << printable(output.substr(output.size() > 600 ? output.size() - 600 : 0));
      for (const auto& [name, f] : files) {
        ASSERT_EQ(file_exists(dir.file(name)), f.exists) << name;
        if (f.exists) {
          ASSERT_EQ(difference(read_file(dir.file(name)), f.bytes), "") << name;
        }
        ASSERT_EQ(file_exists(dir.file(name + ".bak")), f.has_backup) << name;
        if (f.has_backup) {
          ASSERT_EQ(difference(read_file(dir.file(name + ".bak")), f.backup), "") << name;
        }
      }
    }
    // Each record's first form (at most 200 bytes of it) finds the record.
    std::string input, expected;
    for (const auto& [name, f] : files) {
      for (const std::string& first : f.first_forms) {
        if (first.empty()) continue;
        japanese_search(name, f.bytes, first.substr(0, 200), input, expected);
        ++records;
      }
    }
    input += "q";
    expected += kMenu + "q\r\n";
    ++searches;
    int status = -1;
    std::string output = run_piped(input, &status, options);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", searches before run " + std::to_string(done));
    ASSERT_EQ(status, 0);
    ASSERT_EQ(difference(output, expected), "");
  }
  std::printf("%llu runs, %zu records searched in %zu search runs\n", runs, records, searches);
}

// ---------------------------------------------------------------------------
// Helpers for the runs below.

/// A field of /proc/PID/status in kB; -1 when missing.
long proc_status_kb(pid_t pid, const char* field) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  std::string key = std::string(field) + ":";
  while (std::getline(f, line))
    if (line.compare(0, key.size(), key) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return -1;
}

/// Seconds on a clock that only goes forward.
double now_seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// ---------------------------------------------------------------------------
// Soak: one long run through one pipe.

/// Cyrillic letter keys that spell n in base 33, three letters.
std::string number_keys(size_t n) {
  static const char kLetters[] = "f,dult];pbqrkvyjghcnea@wxio[sm:.z";
  std::string keys;
  for (int i = 0; i < 3; ++i, n /= 33) keys += kLetters[n % 33];
  return keys;
}

TEST(Soak, TenThousandRecordsThroughOnePipe) {
  const size_t count = env_number("VELNORDM_SOAK_RECORDS", 10000);
  ScratchDir dir;
  RunOptions options;
  options.cwd = dir.path;
  // Input through a pipe; the output goes to a terminal, which gets each
  // prompt before the next read (to a pipe it goes in blocks).
  options.pipe_input = true;
  Session run = start_run(options);
  send(run, "nsoak.txt\ng");
  read_until(run, kClassPrompt);
  std::string expected = class_model('g').header;
  std::vector<double> seconds;
  seconds.reserve(count);
  long rss_first = 0, data_first = 0;
  std::string last_first_form;
  for (size_t i = 0; i < count; ++i) {
    std::string keys = number_keys(i) + "\r";
    std::string first_form = *cyrillic_line(keys);
    std::string meaning = "意味" + std::to_string(i);
    keys += meaning + "\n";
    std::string record = first_form + " " + meaning + ",,";
    for (int f = 0; f < 6; ++f) {
      std::string answer = "F" + std::to_string(f) + (i % 2 ? "fj" : "");
      keys += answer + "\r";
      record += *cyrillic_line(answer + "\r") + ",";
    }
    record += "\r\n";
    expected += record;
    last_first_form = first_form;
    double start = now_seconds();
    send(run, (i ? "y" : "") + keys);
    read_until(run, kContinue, 20000);
    seconds.push_back(now_seconds() - start);
    run.output.erase(0, run.seen);  // what was seen is not needed again
    run.seen = 0;
    if (i == 0) {
      rss_first = proc_status_kb(run.pid, "VmRSS");
      data_first = proc_status_kb(run.pid, "VmData");
    }
    if (::testing::Test::HasFailure()) break;
  }
  long rss_last = proc_status_kb(run.pid, "VmRSS");
  long data_last = proc_status_kb(run.pid, "VmData");
  send(run, "n");
  read_until(run, kMenu);
  EXPECT_EQ(difference(read_file(dir.file("soak.txt")), expected), "");

  // The last record, looked for through the whole file.
  std::string input, screen;
  japanese_search("soak.txt", expected, last_first_form, input, screen);
  send(run, input);
  read_until(run, kMenu, 20000);
  long hwm_end = proc_status_kb(run.pid, "VmHWM");
  send(run, "q");
  close_input(run);
  EXPECT_EQ(wait_exit(run, 20000), 0);
  // What came after the last record's continue prompt.
  EXPECT_EQ(difference(run.output, "n\r\n" + screen + kMenu + "q\r\n"), "");

  auto mean_ms = [&](size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += seconds[i];
    return to > from ? 1000 * sum / static_cast<double>(to - from) : 0.0;
  };
  size_t n = seconds.size(), k = std::min<size_t>(1000, n);
  std::printf("soak: %zu records; per record %.3f ms (first %zu) and %.3f ms (last %zu)\n", n,
              mean_ms(0, k), k, mean_ms(n - k, n), k);
  std::printf("soak: ms per record in each tenth of the run:");
  for (size_t t = 0; t < 10; ++t) std::printf(" %.3f", mean_ms(n * t / 10, n * (t + 1) / 10));
  std::printf("\n");
  std::printf("soak: VmRSS %ld kB after the first record, %ld kB after the last; "
              "VmData %ld / %ld kB; VmHWM %ld kB at the end\n",
              rss_first, rss_last, data_first, data_last, hwm_end);
  if (!kSanitized) {
    EXPECT_EQ(data_last, data_first) << "the heap grew with the records";
  }
}


// ---------------------------------------------------------------------------
// Signals at every kind of prompt, through a terminal.

/// A word file with a header line and one record, as the runs below find it.
const std::string kOldFile = class_model('g').header + "\x84\x70 old,,a,b,c,d,e,f,\r\n";
/// The record the entry prompts below complete.
const std::string kNewRecord = "\x84\x70\x84\x80 abc,,\x84\x70,\x84\x80,,,,,\r\n";

/// Something typed, then what the program shows once it has taken it.
struct Step {
  std::string typed;
  std::string shown;
};

/// How the files stand after a run was stopped at a prompt.
enum class After { Unchanged, RecordAdded, NewFileCreated };

struct Prompt {
  const char* name;
  std::vector<Step> steps;
  bool line_read;  // the prompt reads a line through the terminal's editor
  After after;
};

const std::vector<Step> kToClassMenu = {{"a", "追加ﾌｧｲﾙ  : "}, {"w.txt\r", kClassPrompt}};

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<Step> kToMeaning = kToClassMenu + std::vector<Step>{{"g", "不定形     : "}, {"fj\r", "日本語意味 : "}};
const std::vector<Step> kToFurther = kToMeaning + std::vector<Step>{{"abc\r", "я         : "}, {"f\r", "ты       : "}};

const Prompt kPrompts[] = {
    {"main menu", {}, false, After::Unchanged},
    {"name of a new file", {{"n", "新規ﾌｧｲﾙ  : "}}, true, After::Unchanged},
    {"name to append to", {{"a", "追加ﾌｧｲﾙ  : "}}, true, After::Unchanged},
    {"name to search", {{"s", "検索ﾌｧｲﾙ  : "}}, true, After::Unchanged},
    {"class menu", kToClassMenu, false, After::Unchanged},
    {"first form", kToClassMenu + std::vector<Step>{{"g", "不定形     : "}, {"fj", "\x84\x70\x84\x80"}}, false,
     After::Unchanged},
    {"meaning", kToMeaning + std::vector<Step>{{"", ""}}, true, After::Unchanged},
    {"further form", kToFurther + std::vector<Step>{{"j", "\x84\x80"}}, false, After::Unchanged},
    {"continue prompt of an entry",
     kToFurther + std::vector<Step>{{"j\r", "он       : "},
                                    {"\r", "мы       : "},
                                    {"\r", "вы       : "},
                                    {"\r", "они     : "},
                                    {"\r", kContinue}},
     false, After::RecordAdded},
    {"first form of a new file", {{"n", "新規ﾌｧｲﾙ  : "}, {"new.txt\r", kClassPrompt}, {"p", "　    主格 : "}}, false,
     After::NewFileCreated},
    {"Russian search word", {{"s", "検索ﾌｧｲﾙ  : "}, {"w.txt\r", "検索露語　: "}}, false, After::Unchanged},
    {"Japanese search word", {{"j", "検索ﾌｧｲﾙ  : "}, {"w.txt\r", "検索日本語: "}}, true, After::Unchanged},
    {"continue prompt of a search", {{"s", "検索ﾌｧｲﾙ  : "}, {"w.txt\r", "検索露語　: "}, {"jy\r", kContinue}}, false,
     After::Unchanged},
    {"command line", {{"r", "Command line: "}}, true, After::Unchanged},
};

/// Waits until the terminal reads lines through its editor (at most 5 s).
bool wait_for_line_mode(const Session& run) {
  for (int i = 0; i < 500; ++i) {
    if (current_settings(run).c_lflag & ICANON) return true;
    usleep(10000);
  }
  return false;
}

/// Starts the program in dir and brings it to prompt p.
Session start_at(const ScratchDir& dir, const Prompt& p) {
  write_file(dir.file("w.txt"), kOldFile);
  RunOptions options;
  options.cwd = dir.path;
  Session run = start_run(options);
  read_until(run, kMenu);
  for (const Step& step : p.steps) {
    send(run, step.typed);
    if (!step.shown.empty()) read_until(run, step.shown);
  }
  if (p.line_read) {
    EXPECT_TRUE(wait_for_line_mode(run));
  }
  return run;
}

void expect_files(const ScratchDir& dir, After after) {
  EXPECT_EQ(difference(read_file(dir.file("w.txt")), after == After::RecordAdded ? kOldFile + kNewRecord : kOldFile), "");
  EXPECT_EQ(file_exists(dir.file("new.txt")), after == After::NewFileCreated);
  if (after == After::NewFileCreated) {
    EXPECT_EQ(read_file(dir.file("new.txt")), class_model('p').header);
  }
}

void signal_at_every_prompt(int sig, int status) {
  for (const Prompt& p : kPrompts) {
    SCOPED_TRACE(p.name);
    ScratchDir dir;
    Session run = start_at(dir, p);
    kill(run.pid, sig);
    EXPECT_EQ(wait_exit(run), status);
    EXPECT_TRUE(same_settings(run.initial, current_settings(run)));
    expect_files(dir, p.after);
  }
}

TEST(SignalAtEveryPrompt, Terminate) { signal_at_every_prompt(SIGTERM, 128 + SIGTERM); }
TEST(SignalAtEveryPrompt, HangUp) { signal_at_every_prompt(SIGHUP, 128 + SIGHUP); }
TEST(SignalAtEveryPrompt, Interrupt) { signal_at_every_prompt(SIGINT, 1); }

TEST(SignalAtEveryPrompt, CtrlCTypedAtEveryLineRead) {
  for (const Prompt& p : kPrompts) {
    if (!p.line_read) continue;
    SCOPED_TRACE(p.name);
    ScratchDir dir;
    Session run = start_at(dir, p);
    send(run, "x\x03");
    EXPECT_EQ(wait_exit(run), 1);
    EXPECT_TRUE(same_settings(run.initial, current_settings(run)));
    expect_files(dir, p.after);
  }
}

TEST(SignalAtEveryPrompt, TerminalGoneInTheMiddleOfAWord) {
  const std::string word_prompts[] = {"first form", "meaning", "further form",
                                      "continue prompt of an entry", "first form of a new file"};
  for (const Prompt& p : kPrompts) {
    if (std::find(std::begin(word_prompts), std::end(word_prompts), p.name) == std::end(word_prompts)) continue;
    SCOPED_TRACE(p.name);
    ScratchDir dir;
    Session run = start_at(dir, p);
    close(run.master);  // the terminal hangs up
    int raw = 0;
    for (int i = 0; i < 500 && waitpid(run.pid, &raw, WNOHANG) == 0; ++i) usleep(10000);
    if (waitpid(run.pid, &raw, WNOHANG) == 0) {
      kill(run.pid, SIGKILL);
      waitpid(run.pid, &raw, 0);
      ADD_FAILURE() << "the program did not end when its terminal went";
    }
    // The hang-up ends the program as its SIGHUP does; the word file is
    // whole.
    int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    EXPECT_EQ(status, 128 + SIGHUP);
    expect_files(dir, p.after);
    close(run.slave);
  }
}

// ---------------------------------------------------------------------------
// Standard output that cannot take what is written.

enum class Output { ReaderGone, DeviceFull, Closed };

/// Runs the program in dir with input through a pipe and the given output;
/// gives its status (128 + signal after one), -1 when it did not end.
int run_with_output(const ScratchDir& dir, const std::string& input, Output output) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return -1;
  std::vector<std::string> env = base_environment();
  std::vector<char*> cenv;
  for (std::string& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    if (output == Output::ReaderGone) dup2(out[1], 1);
    if (output == Output::DeviceFull) dup2(open("/dev/full", O_WRONLY), 1);
    if (output == Output::Closed) close(1);
    for (int fd = 3; fd < 64; ++fd) close(fd);
    if (chdir(dir.path.c_str()) != 0) _exit(126);
    signal(SIGPIPE, SIG_DFL);
    char* argv[] = {const_cast<char*>(VELNORDM_BINARY), nullptr};
    execve(argv[0], argv, cenv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(out[0]);  // nobody reads what the program writes
  signal(SIGPIPE, SIG_IGN);
  for (size_t done = 0; done < input.size();) {
    ssize_t n = write(in[1], input.data() + done, input.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(in[1]);
  int raw = 0;
  for (int i = 0; i < 1000; ++i) {
    if (waitpid(pid, &raw, WNOHANG) == pid)
      return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &raw, 0);
  return -1;
}

/// Two words for a new file, and the file they make.
const std::string kTwoWords = "nw.txt\ngfj\rabc\nf\rj\r\r\r\r\rydu\r\n\r\r\r\r\r\rnq";
const std::string kTwoWordsFile =
    class_model('g').header + kNewRecord + "\x84\x72\x84\x73 ,,,,,,,,\r\n";

TEST(BrokenOutput, TheWordsAreStoredAllTheSame) {
  const struct {
    const char* name;
    Output output;
  } cases[] = {{"reader gone", Output::ReaderGone}, {"device full", Output::DeviceFull}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    EXPECT_EQ(run_with_output(dir, kTwoWords, c.output), 0);
    EXPECT_EQ(difference(read_file(dir.file("w.txt")), kTwoWordsFile), "");
  }
}

// A word file opened while standard output is closed must not get its
// descriptor: the prompts and echoes would go into the file.
TEST(BrokenOutput, ClosedOutputNeverWritesIntoAWordFile) {
  ScratchDir dir;
  EXPECT_EQ(run_with_output(dir, kTwoWords, Output::Closed), 0);
  EXPECT_EQ(difference(read_file(dir.file("w.txt")), kTwoWordsFile), "");
}

// ---------------------------------------------------------------------------
// Word files that are no ordinary files.

/// Runs input in dir through pipes; gives the output, stores the status.
std::string run_in(const ScratchDir& dir, const std::string& input, int* status) {
  RunOptions options;
  options.cwd = dir.path;
  return run_piped(input, status, options);
}

bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Only a regular file is a word file: a folder, a dangling link, a device
// (/dev/full gives NUL bytes for ever and takes nothing) and a named pipe
// (opening it would wait for a writer) are refused by every action at once.
TEST(OddWordFiles, OnlyRegularFilesAreWordFiles) {
  ScratchDir dir;
  mkdir(dir.file("folder").c_str(), 0755);
  symlink("missing/target.txt", dir.file("dangling").c_str());
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  std::vector<std::string> names = {"folder", "dangling", "fifo"};
  struct stat st;
  if (stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode)) names.push_back("/dev/full");
  for (const std::string& name : names) {
    for (std::string input : {"a%\ngfj\r", "n%\ng", "s%\njy\r", "j%\nabc\n"}) {
      input.replace(input.find('%'), 1, name);
      SCOPED_TRACE(printable(input));
      int status = -1;
      std::string output = run_in(dir, input + "abc\n\r\r\r\r\r\rnq", &status);
      EXPECT_EQ(status, 1);
      EXPECT_TRUE(ends_with(output, "Can't open \"" + name + "\".\a\r\n")) << printable(output);
    }
  }
  EXPECT_TRUE(stat(dir.file("folder").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  EXPECT_TRUE(lstat(dir.file("fifo").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  EXPECT_FALSE(file_exists(dir.file("missing")));
  for (const char* backup : {"folder.bak", "fifo.bak", "dangling.bak"}) EXPECT_FALSE(file_exists(dir.file(backup)));
}

TEST(OddWordFiles, HundredMegabytesWithoutANewline) {
  // One line of 100 MB; the word lies across the first MiB, in the middle
  // and at the very end.
  const size_t kSize = 100u << 20;
  const std::string word = "QZQ";
  const size_t places[] = {(1u << 20) - 2, 50000000, kSize - word.size()};
  ScratchDir dir;
  {
    std::string chunk(1u << 20, 'x');
    int fd = open(dir.file("big.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    for (size_t at = 0; at < kSize; at += chunk.size()) {
      std::string part = chunk;
      for (size_t p : places)
        for (size_t i = 0; i < word.size(); ++i)
          if (p + i >= at && p + i < at + part.size()) part[p + i - at] = word[i];
      ASSERT_EQ(write(fd, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    }
    close(fd);
  }
  RunOptions options;
  options.cwd = dir.path;
  options.pipe_input = true;  // output to a terminal, prompt by prompt
  Session run = start_run(options);
  read_until(run, kMenu);
  long before = proc_status_kb(run.pid, "VmHWM");
  send(run, "jbig.txt\n" + word + "\nxxx");
  std::string shown = read_until(run, kMenu, 20000);
  long search_peak = proc_status_kb(run.pid, "VmHWM");
  size_t hits = 0;
  for (size_t at = shown.find(kHit); at != std::string::npos; at = shown.find(kHit, at + 1)) {
    ++hits;
    EXPECT_EQ(shown.compare(at + kHit.size(), word.size(), word), 0);
  }
  EXPECT_EQ(hits, 3u);
  EXPECT_TRUE(ends_with(shown, kHit + word + "\r\n" + kContinue + "x\r\n" + kUnknown + kMenu))
      << printable(shown.substr(shown.size() > 200 ? shown.size() - 200 : 0));

  // A word appended continues the line, and only the end of the file is read.
  send(run, "abig.txt\npfj\r\n\r\r\r\r\rn");
  read_until(run, kMenu);
  long append_peak = proc_status_kb(run.pid, "VmHWM");
  send(run, "q");
  EXPECT_EQ(wait_exit(run), 0);
  struct stat st;
  const std::string record = "\x84\x70\x84\x80 ,,,,,,,\r\n";
  ASSERT_EQ(stat(dir.file("big.txt").c_str(), &st), 0);
  EXPECT_EQ(static_cast<size_t>(st.st_size), kSize + record.size());
  int fd = open(dir.file("big.txt").c_str(), O_RDONLY);
  char tail[64] = {};
  ssize_t got = pread(fd, tail, word.size() + record.size(), static_cast<off_t>(kSize - word.size()));
  close(fd);
  EXPECT_EQ(std::string(tail, got > 0 ? static_cast<size_t>(got) : 0), word + record);
  std::printf("100 MB line: VmHWM %ld kB before, %ld kB after the search, %ld kB after appending\n",
              before, search_peak, append_peak);
  EXPECT_LT(search_peak - before, 16 * 1024) << "the search held much of the file";
  EXPECT_LT(append_peak - before, 16 * 1024);
}

/// The bytes of a literal, NULs included.
template <size_t N>
std::string bytes_of(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

/// A file with bytes no Shift-JIS text holds, and NULs inside lines.
const std::string kOddBytes = class_model('g').header +
                              bytes_of("\x81\x20lone lead QZQ,\r\n"
                                       "\xFF\xFE\xFD\x80\xA0 junk QZQ one\r\n"
                                       "before\0after QZQ hidden\r\n"
                                       "\x84\x70\x84\x80\0\x84\x70\x84\x80\r\n"
                                       "\x81\r\x40QZQ\x81");  // a CR inside a character, no line end

TEST(OddWordFiles, InvalidShiftJisAndNulBytesAreSearched) {
  const std::string& bytes = kOddBytes;
  ScratchDir dir;
  write_file(dir.file("odd.txt"), bytes);
  std::string input, expected;
  japanese_search("odd.txt", bytes, "QZQ", input, expected);
  int status = -1;
  std::string output = run_in(dir, input + "q", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(difference(output, expected + kMenu + "q\r\n"), "");

  // On a UTF-8 terminal the same search shows what it can.
  RunOptions options;
  options.cwd = dir.path;
  options.env = {"LC_ALL=C.UTF-8"};
  Session run = start_run(options);
  read_until(run, "[quit=q])");
  send(run, "j");
  read_until(run, ": ");
  send(run, "odd.txt\r");
  read_until(run, ": ");
  send(run, "QZQ\r");
  for (int i = 0; i < 3; ++i) {
    read_until(run, "continue(y/n)?\r\n");
    send(run, "x");
  }
  read_until(run, "[quit=q])");
  send(run, "q");
  EXPECT_EQ(wait_exit(run), 0);
  EXPECT_NE(run.output.find("QZQ one"), std::string::npos);
  EXPECT_TRUE(same_settings(run.initial, current_settings(run)));

  // A word appended to it lands behind its unended last line.
  output = run_in(dir, "aodd.txt\npfj\r\n\r\r\r\r\rnq", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(difference(read_file(dir.file("odd.txt")), bytes + "\x84\x70\x84\x80 ,,,,,,,\r\n"), "");
}

// A piped line longer than any prompt takes, cut inside a character on a
// UTF-8 pipe: it is refused, and its rest is never taken as keys (here they
// would run a command).
TEST(OverlongLines, RestOfARefusedLineIsNeverTakenAsKeys) {
  ScratchDir dir;
  std::string marker = dir.file("ran");
  write_file(dir.file("interpreter"), "#!/bin/sh\necho \"$@\" > \"" + marker + "\"\n");
  chmod(dir.file("interpreter").c_str(), 0755);
  RunOptions options;
  options.cwd = dir.path;
  options.env = {"LC_ALL=C.UTF-8", "COMSPEC=" + dir.file("interpreter")};
  int status = -1;
  run_piped("n" + std::string(65535, 'l') + "\xD0\xB6" "rhello\n", &status, options);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(file_exists(marker)) << read_file(marker);
}

// The rest of a long piped meaning behind a Ctrl-Z is never taken as keys
// by the questions after it.
TEST(OverlongLines, RestOfALongLineAfterCtrlZIsNeverTakenAsKeys) {
  ScratchDir dir;
  int status = -1;
  run_in(dir, "nw.txt\npf\rm\x1A" + std::string(70000, 'x') + "\n\r\r\r\r\rnq", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(difference(read_file(dir.file("w.txt")), class_model('p').header + "\x84\x70 m,,,,,,,\r\n"), "");
}

// Ctrl-J in a Cyrillic answer is no line end of the record.
TEST(Answers, ControlJKeepsTheRecordOneLine) {
  ScratchDir dir;
  int status = -1;
  run_in(dir, "nw.txt\npf\nf\rabc\n\r\r\r\r\rnq", &status);
  EXPECT_EQ(status, 0);
  std::string file = read_file(dir.file("w.txt"));
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2) << printable(file);
}
}  // namespace
