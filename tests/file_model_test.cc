// The word files a run must leave behind, written down without the
// program's code, checked against thousands of random piped runs; and a
// long soak of one run.
//
// VELNORDM_MODEL_RUNS (default 1500, 400 under AddressSanitizer, whose
// start-up is slow) and VELNORDM_MODEL_SEED set the size and the seed of the
// model test; VELNORDM_SOAK_RECORDS (default 10000) the length of the soak.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pty_driver.h"
#include "tests/screen_texts.h"
#include "tests/test_support.h"
#include "text/shift_jis_text.h"

namespace {

// Under AddressSanitizer every start is slow, and the heap keeps freed
// blocks for a while, so its size says nothing about what the program holds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif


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

/// One word file as the model holds it.
struct FileModel {
  bool exists = false;
  std::string bytes;
  std::vector<std::string> first_forms;  // of the records, in order
  std::vector<std::string> backups;  // name.~1~, name.~2~ ..., oldest first
};

/// True when the bytes are nothing, or a header line of a class alone.
bool no_list(const std::string& bytes) {
  if (bytes.empty()) return true;
  for (const ClassModel& c : kClassModels)
    if (bytes == c.header) return true;
  return false;
}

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

const char* const kJapanese[] = {shift_jis<"日">, shift_jis<"本">, shift_jis<"語">, shift_jis<"意">, shift_jis<"味">, shift_jis<"ア">, shift_jis<"ー">, shift_jis<"ソ">, shift_jis<"表">, shift_jis<"能">, shift_jis<"ｱ">, shift_jis<"ﾝ">, shift_jis<"　">};

/// Random keys of one Cyrillic answer, through its Enter or Ctrl-C.
std::string cyrillic_keys(Random& r) {
  static const std::string kLetters = letter_keys();
  static const char kOther[] = "ABCXYZ0123456789 -!?<>'";
  std::string keys;
  size_t n = r.chance(1) ? 1100 : r.below(10);
  for (size_t i = 0; i < n; ++i) {
    size_t kind = r.below(100);
    if (kind < 50) keys += kLetters[r.below(kLetters.size())];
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
/// 128 bytes, else at its end; a last line without a line end is ended
/// first.
void append_record(FileModel& f, const Word& w) {
  size_t from = f.bytes.size() > 128 ? f.bytes.size() - 128 : 0;
  size_t z = f.bytes.find('\x1A', from);
  if (z != std::string::npos) f.bytes.resize(z);
  if (!f.bytes.empty() && f.bytes.back() != '\n') f.bytes += f.bytes.back() == '\r' ? "\n" : "\r\n";
  f.bytes += w.record;
  f.first_forms.push_back(w.first_form);
}

/// One random run: its input, the status it must end with, and the model
/// brought up to date.
struct RunScript {
  std::string input;
  int status = 0;
};

const char* const kNames[] = {"w.txt", shift_jis<"語彙.txt">};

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
    const ClassModel& c = r.pick(kClassModels);
    s.input += c.key;
    if (create) {
      if (f.exists && !no_list(f.bytes)) f.backups.push_back(f.bytes);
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
        for (size_t k = 0; k < f.backups.size(); ++k) {
          std::string backup = name + ".~" + std::to_string(k + 1) + "~";
          ASSERT_EQ(difference(read_file(dir.file(backup)), f.backups[k]), "") << backup;
        }
        ASSERT_FALSE(file_exists(dir.file(name + ".~" + std::to_string(f.backups.size() + 1) + "~"))) << name;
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
  static const std::string kLetters = letter_keys();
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
  std::string expected = class_header('g');
  std::vector<double> seconds;
  seconds.reserve(count);
  long rss_first = 0, data_first = 0;
  std::string last_first_form;
  for (size_t i = 0; i < count; ++i) {
    std::string keys = number_keys(i) + "\r";
    std::string first_form = *cyrillic_line(keys);
    std::string meaning = shift_jis<"意味"> + std::to_string(i);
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
  // The allocator takes memory from the system in steps of its choosing;
  // a leak of a few dozen bytes a record grows it by more than this.
  const long kMarginKb = 256;
  if (!kSanitized) {
    EXPECT_LE(data_last - data_first, kMarginKb) << "the heap grew with the records";
  }
}

}  // namespace
