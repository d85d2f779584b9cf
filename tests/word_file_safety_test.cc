// Word files stay whole through the real program: several instances
// appending to one file at once, instances killed at any moment, the file
// renamed, replaced or changed by another program while a word is typed,
// and links at the backup's name.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pty_driver.h"
#include "tests/screen_texts.h"
#include "text/shift_jis_text.h"

namespace {

/// The keys of each class and the number of its further forms.
struct ClassForms {
  char key;
  int further;
};
const ClassForms kClasses[] = {{'g', 6}, {'v', 17}, {'n', 11}, {'a', 17}, {'p', 5}};

const std::string kHeader = shift_jis<" , ,я,ты,он,мы,вы,они,\r\n">;

/// One word as typed and as its record: the first form ити, a meaning that
/// names the word, and further forms а.
struct Word {
  char key;
  std::string meaning;
  std::vector<std::string> answers;  ///< the keys of each answer, in order
  std::string record;
};

Word make_word(const ClassForms& c, const std::string& meaning) {
  Word w{c.key, meaning, {"bnb\r", meaning + "\n"}, shift_jis<"ити "> + meaning + ",,"};
  for (int i = 0; i < c.further; ++i) {
    w.answers.push_back("f\r");
    w.record += i + 1 < c.further ? shift_jis<"а,"> : shift_jis<"а,\r\n">;
  }
  return w;
}

/// The keys of a run through pipes that appends the words to name, each
/// class choosing its own pass of the form; then q.
std::string piped_keys(const std::vector<Word>& words, const std::string& name) {
  std::string keys;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i == 0 || words[i].key != words[i - 1].key) keys += "a" + name + "\n" + words[i].key;
    for (const std::string& a : words[i].answers) keys += a;
    keys += i + 1 < words.size() && words[i + 1].key == words[i].key ? "y" : "n";
  }
  return keys + "q";
}

/// Starts the program in dir with its output thrown away and its standard
/// input a pipe, fed with the bytes of input_path by a process of its own,
/// so that the program waits for input, and takes signals, as a person's
/// program does.
pid_t start_piped(const ScratchDir& dir, const std::string& input_path,
                  const std::vector<std::string>& more_env = {}) {
  std::vector<std::string> env = base_environment();
  env.insert(env.end(), more_env.begin(), more_env.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int feed[2];
    if (pipe(feed) != 0) _exit(126);
    if (fork() == 0) {
      close(feed[0]);
      std::string bytes = read_file(input_path);
      for (size_t done = 0; done < bytes.size();) {
        ssize_t n = write(feed[1], bytes.data() + done, bytes.size() - done);
        if (n <= 0) _exit(0);
        done += static_cast<size_t>(n);
      }
      _exit(0);
    }
    int out = open("/dev/null", O_WRONLY);
    if (out < 0 || chdir(dir.path.c_str()) != 0) _exit(126);
    dup2(feed[0], 0);
    dup2(out, 1);
    dup2(out, 2);
    close(feed[0]);
    close(feed[1]);
    char* argv[] = {const_cast<char*>(VELNORDM_BINARY), nullptr};
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  return pid;
}

/// Waits for the process; its exit status, or 128 + the signal.
int wait_for(pid_t pid) {
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

/// The lines of text (each with its CR LF), or a line "<no line end>" for
/// bytes left over.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back("<no line end>" + text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end + 2 - at));
    at = end + 2;
  }
  return lines;
}

/// Checks that the file is old followed by whole records only, each one of
/// the words (none twice); gives the meanings of those found, in order.
std::vector<std::string> records_behind(const std::string& file, const std::string& old,
                                        const std::map<std::string, std::string>& record_of) {
  std::vector<std::string> found;
  EXPECT_EQ(file.compare(0, old.size(), old), 0) << "the old text is not kept";
  if (file.compare(0, old.size(), old) != 0) return found;
  std::map<std::string, int> seen;
  std::map<std::string, std::string> meaning_of;
  for (const auto& [meaning, record] : record_of) meaning_of[record] = meaning;
  int faults = 0;
  for (const std::string& line : lines_of(file.substr(old.size()))) {
    auto it = meaning_of.find(line);
    bool again = it != meaning_of.end() && ++seen[line] > 1;
    if (it == meaning_of.end() || again) {
      // The first few are enough to see what went wrong.
      if (++faults <= 5) ADD_FAILURE() << (again ? "twice: " : "not a record sent: ") << line;
      continue;
    }
    found.push_back(it->second);
  }
  EXPECT_EQ(faults, 0) << "lines that are no record sent, or one twice";
  return found;
}

// ---------------------------------------------------------------------------
// Several instances at once.

TEST(SeveralInstances, EveryRecordArrivesWholeAndOnce) {
  constexpr int kInstances = 8, kWords = 500;
  ScratchDir dir;
  // A file ending in a Ctrl-Z end mark with bytes behind it.
  const std::string old = kHeader + shift_jis<"ити m,,а,а,а,а,а,а,\r\n">;
  write_file(dir.file("w.csv"), old + "\x1a" "junk\r\n");
  std::mt19937 random(9);
  std::map<std::string, std::string> record_of;
  std::vector<std::vector<std::string>> sent(kInstances);
  std::vector<pid_t> pids;
  for (int i = 0; i < kInstances; ++i) {
    std::vector<Word> words;
    for (int k = 0; k < kWords; ++k) {
      const ClassForms& c = kClasses[random() % 5];
      words.push_back(make_word(c, "i" + std::to_string(i) + "w" + std::to_string(k)));
      record_of[words.back().meaning] = words.back().record;
      sent[i].push_back(words.back().meaning);
    }
    std::string input = dir.file("input" + std::to_string(i));
    write_file(input, piped_keys(words, "w.csv"));
  }
  for (int i = 0; i < kInstances; ++i) pids.push_back(start_piped(dir, dir.file("input" + std::to_string(i))));
  for (pid_t pid : pids) EXPECT_EQ(wait_for(pid), 0);

  std::vector<std::string> found = records_behind(read_file(dir.file("w.csv")), old, record_of);
  EXPECT_EQ(found.size(), record_of.size());
  // Each instance's words in the order it typed them.
  std::map<std::string, size_t> place;
  for (size_t at = 0; at < found.size(); ++at) place[found[at]] = at;
  for (const auto& words : sent)
    for (size_t k = 1; k < words.size(); ++k)
      EXPECT_LT(place[words[k - 1]], place[words[k]]) << words[k];
}

// ---------------------------------------------------------------------------
// Instances killed at any moment while others append.

/// The lines of text with each fragment of a record that a kill cut short
/// taken out: a line of its own, or the front of the line of the record
/// written after it.  Empty lines go too.
std::string fragments_taken_out(const std::string& text, const std::map<std::string, std::string>& record_of) {
  std::set<std::string> records;
  for (const auto& [meaning, record] : record_of) records.insert(record);
  std::string kept;
  for (const std::string& line : lines_of(text)) {
    if (records.count(line)) {
      kept += line;
      continue;
    }
    // Every record begins with its first form, ити and a blank.
    for (size_t at = line.rfind(shift_jis<"ити ">); at != std::string::npos && at > 0; at = line.rfind(shift_jis<"ити ">, at - 1)) {
      if (records.count(line.substr(at))) {
        kept += line.substr(at);
        break;
      }
    }
  }
  return kept;
}

/// Appenders through pipes and instances in a terminal, killed at any
/// moment; with locks or without any.
void kill_while_appending(bool locks) {
  constexpr int kAppenders = 4, kWords = 20000, kVictims = 12;
  const int kSignals[] = {SIGKILL, SIGTERM, SIGHUP};
  const std::vector<std::string> env =
      locks ? std::vector<std::string>{}
            : std::vector<std::string>{"LD_PRELOAD=" NO_LOCKS_PRELOAD, "ASAN_OPTIONS=verify_asan_link_order=0"};
  ScratchDir dir;
  const std::string old = kHeader + "last line without line end";
  write_file(dir.file("w.csv"), old);
  std::mt19937 random(17);
  std::map<std::string, std::string> record_of;

  // Appenders through pipes, long enough to be running all along.
  std::vector<std::vector<std::string>> sent(kAppenders);
  std::vector<pid_t> appenders;
  for (int i = 0; i < kAppenders; ++i) {
    std::vector<Word> words;
    for (int k = 0; k < kWords; ++k) {
      words.push_back(make_word(kClasses[random() % 5], "p" + std::to_string(i) + "w" + std::to_string(k)));
      record_of[words.back().meaning] = words.back().record;
      sent[i].push_back(words.back().meaning);
    }
    write_file(dir.file("input" + std::to_string(i)), piped_keys(words, "w.csv"));
    appenders.push_back(start_piped(dir, dir.file("input" + std::to_string(i)), env));
  }

  // Instances in a terminal, each killed just after one of its answers
  // went in, its continue prompts before that seen.
  std::set<std::string> must_be_there;
  std::set<std::string> may_be_there;
  for (int v = 0; v < kVictims; ++v) {
    SCOPED_TRACE("victim " + std::to_string(v));
    RunOptions options;
    options.cwd = dir.path;
    options.env = env;
    Session run = start_run(options);
    const ClassForms& c = kClasses[random() % 5];
    read_until(run, shift_jis<"！\r\n">);
    send(run, "a");
    read_until(run, shift_jis<"ﾌｧｲﾙ  : ">);
    send(run, "w.csv\r");
    read_until(run, shift_jis<"！\r\n">);
    send(run, std::string(1, c.key));
    int whole = static_cast<int>(random() % 3);
    for (int k = 0;; ++k) {
      Word w = make_word(c, "v" + std::to_string(v) + "w" + std::to_string(k));
      record_of[w.meaning] = w.record;
      size_t broken_after = k < whole ? w.answers.size() : random() % w.answers.size();
      for (size_t a = 0; a <= broken_after && a < w.answers.size(); ++a) {
        read_until(run, " : ");
        send(run, w.answers[a] == w.meaning + "\n" ? w.meaning + "\r" : w.answers[a]);
      }
      if (k < whole) {
        read_until(run, kContinue);
        must_be_there.insert(w.meaning);
        send(run, "y");
        continue;
      }
      if (broken_after + 1 == w.answers.size()) may_be_there.insert(w.meaning);
      kill(run.pid, kSignals[v % 3]);
      break;
    }
    wait_exit(run);
  }
  // The appenders are at full speed: likely enough, one is in the middle
  // of appending a record.
  for (pid_t pid : appenders) kill(pid, SIGKILL);
  std::vector<int> statuses;
  for (pid_t pid : appenders) statuses.push_back(wait_for(pid));
  // A record that a SIGKILL cut short in the kernel (its write crossed a
  // page of the file) stays at the end until the next word appended cuts
  // it back: one more word is appended, as a person would next.
  Word last = make_word(kClasses[0], "zlast");
  record_of[last.meaning] = last.record;
  RunOptions options;
  options.cwd = dir.path;
  options.env = env;
  int status;
  run_piped(piped_keys({last}, "w.csv"), &status, options);
  EXPECT_EQ(status, 0);

  // Without a lock nothing is cut: a record cut short stays, and the next
  // one may be joined to it, as a write under way when another looked at
  // the end had not ended its line yet.
  std::string file = read_file(dir.file("w.csv"));
  if (!locks) file = old + "\r\n" + fragments_taken_out(file.substr(old.size() + 2), record_of);
  std::vector<std::string> found = records_behind(file, old + "\r\n", record_of);
  std::map<std::string, size_t> place;
  for (size_t at = 0; at < found.size(); ++at) place[found[at]] = at;
  for (const std::string& m : must_be_there) EXPECT_EQ(place.count(m), 1u) << m;
  EXPECT_EQ(place.count(last.meaning), 1u);
  for (const auto& [meaning, at] : place) {
    if (meaning[0] != 'v') continue;
    EXPECT_TRUE(must_be_there.count(meaning) || may_be_there.count(meaning))
        << "a record broken off is there: " << meaning;
  }
  // Of each appender, what came of its words is their beginning, in order;
  // all of them where it ended of itself.
  for (int i = 0; i < kAppenders; ++i) {
    size_t there = 0;
    while (there < sent[i].size() && place.count(sent[i][there])) ++there;
    for (size_t k = there; k < sent[i].size(); ++k) EXPECT_EQ(place.count(sent[i][k]), 0u) << sent[i][k];
    for (size_t k = 1; k < there; ++k) EXPECT_LT(place[sent[i][k - 1]], place[sent[i][k]]);
    if (statuses[i] == 0) {
      EXPECT_EQ(there, sent[i].size());
    }
  }
}

TEST(Kills, TheFileIsItsOldTextAndWholeRecords) { kill_while_appending(true); }

TEST(Kills, WithoutLocksEveryRecordShownWrittenStaysWhole) { kill_while_appending(false); }

// ---------------------------------------------------------------------------
// The file changed by someone else while a word is typed.

/// What is done to the word file, and what then holds the name.
struct Change {
  const char* what;
  bool at_meaning;    ///< done while the meaning is asked, else in the further forms
  void (*change)(const ScratchDir& dir);
  std::string after;  ///< what w.csv holds in the end ("" for nothing)
  bool fails;         ///< "Can't open" once the file is opened again, status 1
};

const std::string kOld = kHeader + shift_jis<"ити m,,а,а,а,а,а,а,\r\n">;
const std::string kRecord = shift_jis<"ити new,,а,а,а,а,а,а,\r\n">;

// ---------------------------------------------------------------------------
// The note a write leaves on the file while it is under way, as the next
// append finds it: a fragment is cut back only when every byte of it is
// the first part of the noted record, in this very file, by a writer of
// this boot that is gone.  The notes are real: the program is stopped at
// the write of its record (strace), and the test then does to the file
// what a kill, a shell or an editor would.

constexpr char kNote[] = "user.velnordm.write";

/// True when the file has a note of a write (not the note that its text
/// is whole, which an append leaves).
bool has_write_note(const std::string& path) {
  char note[256];
  ssize_t n = getxattr(path.c_str(), kNote, note, sizeof note);
  return n > 0 && note[0] == 'W';
}

/// The keys of one g word appended to w.csv through pipes, then q.
std::string append_keys(const std::string& meaning = "new") {
  std::string keys = "aw.csv\ng";
  for (const std::string& a : make_word(kClasses[0], meaning).answers) keys += a;
  return keys + "nq";
}

const std::string kTorn = make_word(kClasses[0], "torn").record;

/// The program under strace, which does what inject says (kill it, hold
/// it) at its first write to w.csv: the write of the record, its note
/// already on the file.
RunOptions at_the_write(const ScratchDir& dir, const std::string& inject) {
  RunOptions options;
  options.cwd = dir.path;
  options.argv = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-P", "w.csv", "-e", "trace=write",
                  "-e", "inject=write:" + inject, VELNORDM_BINARY};
  return options;
}

/// Appends the word "torn" to w.csv in dir and kills the program as it
/// starts the record's write: the note of the write is left, and none of
/// the record.  False where that cannot be done here.
bool kill_at_the_write(const ScratchDir& dir, const std::vector<std::string>& env = {}) {
  if (!file_exists("/usr/bin/strace")) return false;
  RunOptions options = at_the_write(dir, "signal=SIGKILL");
  options.env = env;
  int status;
  run_piped(append_keys("torn"), &status, options);
  return has_write_note(dir.file("w.csv"));
}

/// A file whose next record begins 13 bytes before a page boundary.
std::string padded_to_page() {
  std::string text = kOld;
  while (text.size() < 4096 - 13 - 40) text += kOld.substr(kHeader.size());
  return text + std::string(4096 - 13 - 3 - text.size(), 'x') + ",\r\n";
}

void append_bytes(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

TEST(Notes, OnlyAFragmentOfAGoneWritersRecordIsCutBack) {
  const std::string padded = padded_to_page();
  std::string edited = padded;
  edited.erase(kHeader.size() + 4, 5);  // 5 bytes shorter, ending at the boundary with 5 more of the fragment
  const std::string fragment = kTorn.substr(0, 13);  // up to the page boundary
  const struct {
    const char* what;
    std::function<void(const ScratchDir&)> then;  ///< done after the kill
    std::string after;                           ///< with the record appended
  } cases[] = {
      {"a fragment up to the page boundary", [&](const ScratchDir& d) { append_bytes(d.file("w.csv"), fragment); },
       padded + kRecord},
      {"a fragment short of the boundary",
       [&](const ScratchDir& d) { append_bytes(d.file("w.csv"), kTorn.substr(0, 5)); },
       padded + kTorn.substr(0, 5) + "\r\n" + kRecord},
      {"the record whole", [&](const ScratchDir& d) { append_bytes(d.file("w.csv"), kTorn); },
       padded + kTorn + kRecord},
      {"a line added by the shell up to the boundary",
       [&](const ScratchDir& d) { append_bytes(d.file("w.csv"), shift_jis<"ити han,\r\n">); },
       padded + shift_jis<"ити han,\r\n"> + kRecord},
      {"an earlier record edited in place",
       [&](const ScratchDir& d) { write_file(d.file("w.csv"), edited + kTorn.substr(0, 18)); },
       edited + kTorn.substr(0, 18) + "\r\n" + kRecord},
      {"the file cut shorter", [&](const ScratchDir& d) { write_file(d.file("w.csv"), kHeader); },
       kHeader + kRecord},
      {"a copy with its attributes in its place",
       [&](const ScratchDir& d) {
         append_bytes(d.file("w.csv"), fragment);
         std::string cmd = "cp -a w.csv copy.csv && rm w.csv && cp -a copy.csv w.csv && rm copy.csv";
         ASSERT_EQ(system(("cd " + d.path + " && " + cmd).c_str()), 0);
       },
       padded + fragment + "\r\n" + kRecord},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_file(dir.file("w.csv"), padded);
    if (!kill_at_the_write(dir)) GTEST_SKIP() << "no strace, or no notes on this file system";
    ASSERT_EQ(read_file(dir.file("w.csv")), padded);
    c.then(dir);
    int status;
    RunOptions options;
    options.cwd = dir.path;
    run_piped(append_keys(), &status, options);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(dir.file("w.csv")), c.after);
    EXPECT_FALSE(has_write_note(dir.file("w.csv")));
  }
}

TEST(Notes, ALiveWritersNoteCutsNothing) {
  // The writer is held at its write for a second; its lock excludes
  // nobody, so another program appends meanwhile.
  if (!file_exists("/usr/bin/strace")) GTEST_SKIP() << "no strace";
  ScratchDir dir;
  const std::string padded = padded_to_page();
  write_file(dir.file("w.csv"), padded);
  RunOptions held = at_the_write(dir, "delay_enter=1500000");
  held.use_pty = false;
  held.env = {"LD_PRELOAD=" FAKE_LOCKS_PRELOAD, "ASAN_OPTIONS=verify_asan_link_order=0"};
  Session writer = start_run(held);
  send(writer, append_keys("torn"));
  close_input(writer);
  for (int i = 0; i < 1000 && !has_write_note(dir.file("w.csv")); ++i) usleep(1000);
  if (!has_write_note(dir.file("w.csv"))) GTEST_SKIP() << "no notes on this file system";
  append_bytes(dir.file("w.csv"), kTorn.substr(0, 13));
  int status;
  RunOptions options;
  options.cwd = dir.path;
  run_piped(append_keys(), &status, options);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(wait_exit(writer), 0);
  EXPECT_EQ(read_file(dir.file("w.csv")), padded + kTorn.substr(0, 13) + "\r\n" + kRecord + kTorn);
}

TEST(Notes, NewEmptiesTheFileAndDropsTheNote) {
  ScratchDir dir;
  write_file(dir.file("w.csv"), kOld);
  if (!kill_at_the_write(dir)) GTEST_SKIP() << "no strace, or no notes on this file system";
  std::string keys = "nw.csv\np";
  for (const std::string& a : make_word(kClasses[4], "new").answers) keys += a;
  int status;
  RunOptions options;
  options.cwd = dir.path;
  run_piped(keys + "nq", &status, options);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(dir.file("w.csv")), class_header('p') + make_word(kClasses[4], "new").record);
  EXPECT_FALSE(has_write_note(dir.file("w.csv")));
}

TEST(Notes, LocksThatFailOrExcludeNobodyCutNothing) {
  const struct {
    const char* what;
    std::string preload;
  } locks[] = {{"a lock that fails", NO_LOCKS_PRELOAD}, {"a lock that excludes nobody", FAKE_LOCKS_PRELOAD}};
  for (const auto& lock : locks) {
    SCOPED_TRACE(lock.what);
    ScratchDir dir;
    const std::string padded = padded_to_page();
    write_file(dir.file("w.csv"), padded);
    if (!kill_at_the_write(dir)) GTEST_SKIP() << "no strace, or no notes on this file system";
    const std::string fragment = kTorn.substr(0, 13);
    append_bytes(dir.file("w.csv"), fragment);
    int status;
    RunOptions options;
    options.cwd = dir.path;
    options.env = {"LD_PRELOAD=" + lock.preload, "ASAN_OPTIONS=verify_asan_link_order=0"};
    run_piped(append_keys("first"), &status, options);
    EXPECT_EQ(status, 0);
    const std::string first = make_word(kClasses[0], "first").record;
    EXPECT_EQ(read_file(dir.file("w.csv")), padded + fragment + "\r\n" + first);
    EXPECT_FALSE(has_write_note(dir.file("w.csv")));
    // The next append, under a real lock, finds nothing to cut.
    options.env = {};
    run_piped(append_keys(), &status, options);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(dir.file("w.csv")), padded + fragment + "\r\n" + first + kRecord);
  }
}

/// The names in the folder, sorted.
std::set<std::string> names_in(const ScratchDir& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) names.insert(e.path().filename());
  return names;
}

void rename_away(const ScratchDir& dir) { rename(dir.file("w.csv").c_str(), dir.file("w2.csv").c_str()); }
void replace(const ScratchDir& dir) {
  write_file(dir.file("other.csv"), "other,\r\n");
  rename(dir.file("other.csv").c_str(), dir.file("w.csv").c_str());
}
void truncate_to_header(const ScratchDir& dir) { truncate(dir.file("w.csv").c_str(), kHeader.size()); }
void grow(const ScratchDir& dir) { write_file(dir.file("w.csv"), read_file(dir.file("w.csv")) + "x,\r\n"); }
void grow_unended(const ScratchDir& dir) { write_file(dir.file("w.csv"), read_file(dir.file("w.csv")) + "x"); }

/// Types one g word, doing the change at its moment; gives all the run
/// showed and stores its exit status.
std::string type_with_change(const ScratchDir& dir, const Change& c, const RunOptions& options, int* status) {
  Session run = start_run(options);
  read_until(run, shift_jis<"！\r\n">);
  send(run, "a");
  read_until(run, shift_jis<"ﾌｧｲﾙ  : ">);
  send(run, "w.csv\r");
  read_until(run, shift_jis<"！\r\n">);
  send(run, "g");
  std::vector<std::string> answers = make_word(kClasses[0], "new").answers;
  // The meaning, or the second of the further forms.
  size_t change_at = c.at_meaning ? 1 : 3;
  size_t last = c.fails && c.at_meaning ? 1 : answers.size() - 1;
  for (size_t a = 0; a <= last; ++a) {
    read_until(run, " : ");
    if (a == change_at) c.change(dir);
    send(run, a == 1 ? "new\r" : answers[a]);
  }
  if (!c.fails) {
    read_until(run, kContinue);
    send(run, "n");
    read_until(run, shift_jis<"！\r\n">);
    send(run, "q");
  }
  *status = wait_exit(run);
  return run.output;
}

/// Checks that the run ended with "Can't open" right after the meaning, or
/// right after the last answer.
void expect_cannot_open(const std::string& shown, bool at_meaning) {
  const std::string failure = "Can't open \"w.csv\".\a\r\n";
  ASSERT_GE(shown.size(), failure.size());
  EXPECT_EQ(shown.substr(shown.size() - failure.size()), failure) << shown;
  bool last_asked = shown.find(shift_jis<"они     : ">) != std::string::npos;
  EXPECT_EQ(last_asked, !at_meaning) << shown;
}

TEST(ChangedFiles, NoByteOfTheFileAtTheNameIsLost) {
  const Change cases[] = {
      {"renamed away at the meaning", true, rename_away, "", true},
      {"renamed away in the further forms", false, rename_away, "", true},
      {"replaced by another file", false, replace, "other,\r\n" + kRecord, false},
      {"truncated", false, truncate_to_header, kHeader + kRecord, false},
      {"grown by another program", false, grow, kOld + "x,\r\n" + kRecord, false},
      {"grown by a line without line end", true, grow_unended, kOld + "x\r\n" + kRecord, false},
  };
  for (const Change& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_file(dir.file("w.csv"), kOld);
    RunOptions options;
    options.cwd = dir.path;
    int status;
    std::string shown = type_with_change(dir, c, options, &status);
    if (c.fails) {
      EXPECT_EQ(status, 1);
      expect_cannot_open(shown, c.at_meaning);
      EXPECT_FALSE(file_exists(dir.file("w.csv")));
      EXPECT_EQ(read_file(dir.file("w2.csv")), kOld);
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(read_file(dir.file("w.csv")), c.after);
    }
  }
}

TEST(ChangedFiles, MadeReadOnlyWhileAWordIsTyped) {
  for (bool at_meaning : {true, false}) {
    SCOPED_TRACE(at_meaning ? "at the meaning" : "in the further forms");
    ScratchDir dir;
    write_file(dir.file("w.csv"), kOld);
    chmod(dir.file("w.csv").c_str(), 0666);
    RunOptions options;
    options.cwd = dir.path;
    if (geteuid() == 0) {
      // Permissions do not hold for root: run the program as nobody.
      if (!file_exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv to leave root";
      chmod(dir.path.c_str(), 0755);
      options.argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", VELNORDM_BINARY};
    }
    Change c = {"made read-only", at_meaning,
                [](const ScratchDir& d) { chmod(d.file("w.csv").c_str(), 0444); }, kOld, true};
    int status;
    std::string shown = type_with_change(dir, c, options, &status);
    EXPECT_EQ(status, 1);
    expect_cannot_open(shown, at_meaning);
    EXPECT_EQ(read_file(dir.file("w.csv")), kOld);
  }
}

// ---------------------------------------------------------------------------
// Locks that cannot be had, a file replaced while the lock is waited for.

TEST(Locks, WithoutLocksNoRecordIsCutOrLost) {
  constexpr int kInstances = 8, kWords = 100;
  const std::vector<std::string> no_locks = {"LD_PRELOAD=" NO_LOCKS_PRELOAD, "ASAN_OPTIONS=verify_asan_link_order=0"};
  for (bool end_mark : {true, false}) {
    // Where the text ends at a Ctrl-Z, no record can be written without
    // cutting: each instance says so at its first one.  Elsewhere every
    // record goes in at the end.
    SCOPED_TRACE(end_mark ? "a file ending in a Ctrl-Z" : "a file without one");
    ScratchDir dir;
    const std::string old = kOld + (end_mark ? "\x1a" "junk\r\n" : "");
    write_file(dir.file("w.csv"), old);
    std::map<std::string, std::string> record_of;
    std::vector<pid_t> pids;
    for (int i = 0; i < kInstances; ++i) {
      std::vector<Word> words;
      for (int k = 0; k < kWords; ++k) {
        words.push_back(make_word(kClasses[(i + k) % 5], "i" + std::to_string(i) + "w" + std::to_string(k)));
        record_of[words.back().meaning] = words.back().record;
      }
      std::string input = dir.file("input" + std::to_string(i));
      write_file(input, piped_keys(words, "w.csv"));
      pids.push_back(start_piped(dir, input, no_locks));
    }
    for (pid_t pid : pids) EXPECT_EQ(wait_for(pid), end_mark ? 1 : 0);
    if (end_mark) {
      EXPECT_EQ(read_file(dir.file("w.csv")), old);
    } else {
      // Without the lock an instance may see another's record half written
      // and end that line first: an empty line, which takes nothing away.
      std::string file = read_file(dir.file("w.csv"));
      for (const char* extra : {"\r\n\r\n", "\r\n\n"})
        for (size_t at; (at = file.find(extra, old.size() - 2)) != std::string::npos;) file.erase(at + 2, strlen(extra) - 2);
      EXPECT_EQ(records_behind(file, old, record_of).size(), record_of.size());
    }
  }
}

/// The line the program shows when another program holds the lock.
const std::string kWaitShown = "Another program holds the file: waiting for it (10 seconds at most).\r\n";

/// Starts a run in dir that types one g word "new" into w.csv and stops
/// at the lock: another holds it (through a descriptor that only reads).
Session start_at_the_lock(const ScratchDir& dir) {
  RunOptions options;
  options.cwd = dir.path;
  Session run = start_run(options);
  read_until(run, shift_jis<"！\r\n">);
  send(run, "aw.csv\r");
  read_until(run, shift_jis<"！\r\n">);
  send(run, "g");
  std::vector<std::string> answers = make_word(kClasses[0], "new").answers;
  for (size_t a = 0; a < answers.size(); ++a) {
    read_until(run, " : ");
    send(run, a == 1 ? "new\r" : answers[a]);
  }
  read_until(run, kWaitShown, 5000);
  return run;
}

TEST(Locks, WhatHoldsTheNameWhenTheLockIsLetGoGetsTheRecord) {
  const struct {
    const char* what;
    void (*change)(const ScratchDir&);
    std::string after;  ///< in w.csv; "" for "Can't open"
  } cases[] = {
      {"nothing changed", [](const ScratchDir&) {}, kOld + kRecord},
      {"replaced as an editor saves",
       [](const ScratchDir& d) {
         write_file(d.file("w.csv.new"), kOld + "x,\r\n");
         rename(d.file("w.csv.new").c_str(), d.file("w.csv").c_str());
       },
       kOld + "x,\r\n" + kRecord},
      {"renamed away", rename_away, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_file(dir.file("w.csv"), kOld);
    int held = open(dir.file("w.csv").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    Session run = start_at_the_lock(dir);
    c.change(dir);
    close(held);
    if (c.after.empty()) {
      read_until(run, "Can't open \"w.csv\".\a\r\n");
      EXPECT_EQ(wait_exit(run), 1);
      EXPECT_EQ(read_file(dir.file("w2.csv")), kOld);
      continue;
    }
    read_until(run, kContinue);
    send(run, "n");
    read_until(run, shift_jis<"！\r\n">);
    send(run, "q");
    EXPECT_EQ(wait_exit(run), 0);
    EXPECT_EQ(read_file(dir.file("w.csv")), c.after);
  }
}

TEST(Locks, ASignalEndsTheWaitAtOnce) {
  const struct {
    int sig;
    int status;
  } cases[] = {{SIGINT, 1}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.sig));
    ScratchDir dir;
    write_file(dir.file("w.csv"), kOld);
    int held = open(dir.file("w.csv").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    Session run = start_at_the_lock(dir);
    long long sent = now_ms();
    kill(run.pid, c.sig);
    EXPECT_EQ(wait_exit(run), c.status);
    EXPECT_LT(now_ms() - sent, 1000);
    EXPECT_TRUE(same_settings(run.initial, current_settings(run)));
    close(held);
    EXPECT_EQ(read_file(dir.file("w.csv")), kOld);
  }
}

TEST(Locks, ALockNeverLetGoEndsInCantWrite) {
  for (bool new_file : {false, true}) {
    SCOPED_TRACE(new_file ? "n" : "a");
    ScratchDir dir;
    write_file(dir.file("w.csv"), kOld);
    int held = open(dir.file("w.csv").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    Session run;
    if (new_file) {
      RunOptions options;
      options.cwd = dir.path;
      run = start_run(options);
      read_until(run, shift_jis<"！\r\n">);
      send(run, "nw.csv\r");
      read_until(run, shift_jis<"！\r\n">);
      send(run, "g");
      read_until(run, kWaitShown, 5000);
    } else {
      run = start_at_the_lock(dir);
    }
    long long shown = now_ms();
    read_until(run, "Can't write \"w.csv\".\a\r\n", 15000);
    EXPECT_GT(now_ms() - shown, 8000);
    EXPECT_EQ(wait_exit(run), 1);
    EXPECT_EQ(read_file(dir.file("w.csv")), kOld);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"w.csv"});
    close(held);
  }
}

TEST(Locks, ALockThatExcludesNobodyLosesNoRecord) {
  constexpr int kInstances = 6, kWords = 300;
  ScratchDir dir;
  write_file(dir.file("w.csv"), kOld);
  std::map<std::string, std::string> record_of;
  std::vector<pid_t> pids;
  // Meanings long enough for a write to be seen half done.
  for (int i = 0; i < kInstances; ++i) {
    std::vector<Word> words;
    for (int k = 0; k < kWords; ++k) {
      std::string meaning = "i" + std::to_string(i) + "w" + std::to_string(k) + std::string(900, 'm');
      words.push_back(make_word(kClasses[1], meaning));
      record_of[meaning] = words.back().record;
    }
    std::string input = dir.file("input" + std::to_string(i));
    write_file(input, piped_keys(words, "w.csv"));
  }
  for (int i = 0; i < kInstances; ++i)
    pids.push_back(start_piped(dir, dir.file("input" + std::to_string(i)),
                               {"LD_PRELOAD=" FAKE_LOCKS_PRELOAD, "ASAN_OPTIONS=verify_asan_link_order=0"}));
  for (pid_t pid : pids) EXPECT_EQ(wait_for(pid), 0);
  // An instance that saw another's record half written ended that line
  // first: an empty line, which takes nothing away.
  std::string file = read_file(dir.file("w.csv"));
  for (const char* extra : {"\r\n\r\n", "\r\n\n"})
    for (size_t at; (at = file.find(extra, kOld.size() - 2)) != std::string::npos;) file.erase(at + 2, strlen(extra) - 2);
  EXPECT_EQ(records_behind(file, kOld, record_of).size(), record_of.size());
}

// ---------------------------------------------------------------------------
// A record past the file-size limit of the process.

TEST(Limits, ARecordPastTheFileSizeLimitLeavesTheFileAsItWas) {
  if (!file_exists("/usr/bin/prlimit")) GTEST_SKIP() << "no prlimit";
  ScratchDir dir;
  std::string old = kHeader;
  while (old.size() < 4000) old += shift_jis<"ити m,,а,а,а,а,а,а,\r\n">;
  old += "\x1a";
  write_file(dir.file("w.csv"), old);
  RunOptions options;
  options.cwd = dir.path;
  options.argv = {"/usr/bin/prlimit", "--fsize=4096", VELNORDM_BINARY};
  Session run = start_run(options);
  read_until(run, shift_jis<"！\r\n">);
  send(run, "aw.csv\r");
  read_until(run, shift_jis<"！\r\n">);
  send(run, "g");
  std::vector<std::string> answers = make_word(kClasses[0], std::string(200, 'm')).answers;
  for (size_t a = 0; a < answers.size(); ++a) {
    read_until(run, " : ");
    send(run, a == 1 ? std::string(200, 'm') + "\r" : answers[a]);
  }
  read_until(run, "Can't write \"w.csv\".\a\r\n");
  EXPECT_EQ(wait_exit(run), 1);
  EXPECT_EQ(read_file(dir.file("w.csv")), old);
  EXPECT_TRUE(same_settings(run.initial, current_settings(run)));
}

// ---------------------------------------------------------------------------
// A Ctrl-Z end mark with more than 128 bytes behind it: the text ends there,
// and a word put after it would never be found again.

TEST(EndMarks, AnEarlyEndMarkRefusesTheWordAndKeepsWhatIsBehindIt) {
  std::string behind;
  while (behind.size() < 200) behind += shift_jis<"ити x,,а,а,а,а,а,а,\r\n">;
  for (const std::string& file : {kOld + "\x1a" + behind, kOld + "\x1a" + behind + "\x1a"}) {
    ScratchDir dir;
    write_file(dir.file("w.csv"), file);
    int status;
    RunOptions options;
    options.cwd = dir.path;
    std::string shown = run_piped(append_keys(), &status, options);
    EXPECT_EQ(status, 1);
    EXPECT_NE(shown.find("Can't write \"w.csv\": its text ends at a Ctrl-Z with more behind it.\a"),
              std::string::npos);
    EXPECT_EQ(read_file(dir.file("w.csv")), file);
  }
  // Added behind the program's own last word, which noted the text whole.
  ScratchDir dir;
  write_file(dir.file("w.csv"), kOld);
  int status;
  RunOptions options;
  options.cwd = dir.path;
  run_piped(append_keys(), &status, options);
  EXPECT_EQ(status, 0);
  int fd = open(dir.file("w.csv").c_str(), O_WRONLY | O_APPEND);
  std::string added = "\x1a" + behind;
  EXPECT_EQ(write(fd, added.data(), added.size()), static_cast<ssize_t>(added.size()));
  close(fd);
  run_piped(append_keys("more"), &status, options);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(read_file(dir.file("w.csv")), kOld + kRecord + added);
}

// ---------------------------------------------------------------------------
// Backups: a link among them is never followed, a killed copy leaves nothing.

TEST(Backup, ALinkAtABackupNameIsNeverFollowed) {
  for (bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling link" : "link to another file");
    ScratchDir dir;
    write_file(dir.file("w.txt"), kOld);
    write_file(dir.file("victim"), "not a word file\r\n");
    symlink(dangling ? "missing/target" : "victim", dir.file("w.txt.~1~").c_str());
    int status;
    RunOptions options;
    options.cwd = dir.path;
    run_piped("nw.txt\ng", &status, options);
    EXPECT_EQ(status, 1);  // the input ends at the first question
    struct stat st;
    ASSERT_EQ(lstat(dir.file("w.txt.~1~").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(dir.file("w.txt.~2~")), kOld);
    EXPECT_EQ(read_file(dir.file("victim")), "not a word file\r\n");
    EXPECT_FALSE(file_exists(dir.file("missing")));
    EXPECT_EQ(read_file(dir.file("w.txt")), kHeader);
  }
}

/// True when the process has a file open in folder other than the word
/// file w.csv: its copy, with a name or without.
bool copy_under_way(pid_t pid, const std::string& folder) {
  std::error_code ec;
  std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& e : std::filesystem::directory_iterator(fds, ec)) {
    std::string target = std::filesystem::read_symlink(e.path(), ec).string();
    if (!ec && target.compare(0, folder.size() + 1, folder + "/") == 0 && target != folder + "/w.csv")
      return true;
  }
  return false;
}

TEST(Backup, ACopyKilledHalfwayLeavesNothing) {
  // Made without a name, or, where the file system has no such files,
  // under a name of its own that the next n takes away.
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "a copy without a name" : "a copy under a temporary name");
    std::vector<std::string> env;
    if (!unnamed) env = {"LD_PRELOAD=" NO_UNNAMED_FILES_PRELOAD, "ASAN_OPTIONS=verify_asan_link_order=0"};
    ScratchDir dir;
    // Long enough for the copy to be seen under way.
    const std::string big = kHeader + std::string(256u << 20, 'w') + ",\r\n";
    write_file(dir.file("w.csv"), big);
    write_file(dir.file("input"), "nw.csv\ng");
    pid_t pid = start_piped(dir, dir.file("input"), env);
    bool seen = false;
    for (int i = 0; i < 2000000 && !seen; ++i) seen = copy_under_way(pid, dir.path);
    kill(pid, SIGKILL);
    wait_for(pid);
    if (!seen) GTEST_SKIP() << "the copy was over before it could be seen";
    std::set<std::string> names = names_in(dir);
    EXPECT_TRUE(names.count("w.csv"));
    EXPECT_EQ(names.size(), unnamed ? 2u : 3u);
    EXPECT_EQ(read_file(dir.file("w.csv")).size(), big.size());
    // The next n makes its backup whole.
    pid = start_piped(dir, dir.file("input"), env);
    EXPECT_EQ(wait_for(pid), 1);  // the input ends at the first question
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"input", "w.csv", "w.csv.~1~"}));
    EXPECT_EQ(read_file(dir.file("w.csv.~1~")) == big, true);
  }
}

TEST(Backup, NumbersOfAnyLengthAreCountedAndTooHighOnesPassedOver) {
  const struct {
    std::vector<std::string> there;
    std::string made;
  } cases[] = {
      {{"w.csv.~999999999~"}, "w.csv.~1000000000~"},
      {{"w.csv.~1000000000~", "w.csv.~7~"}, "w.csv.~1000000001~"},
      {{"w.csv.~3~", "w.csv.~" + std::string(40, '9') + "~"}, "w.csv.~4~"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.made);
    ScratchDir dir;
    write_file(dir.file("w.csv"), kOld);
    for (const std::string& name : c.there) write_file(dir.file(name), "old\r\n");
    int status;
    RunOptions options;
    options.cwd = dir.path;
    run_piped("nw.csv\ng", &status, options);
    EXPECT_EQ(status, 1);  // the input ends at the first question
    EXPECT_EQ(read_file(dir.file(c.made)), kOld);
    EXPECT_EQ(read_file(dir.file("w.csv")), kHeader);
  }
}

TEST(Backup, TheTemporaryNameTakesAwayOnlyACopyOfItsOwn) {
  // Where the file system has no files without a name, the copy is made as
  // w.csv.#1#; what stands there already is removed only when it is a
  // broken-off copy of this user's, else the backup takes the next number.
  const struct {
    const char* what;
    void (*plant)(const ScratchDir&);
    bool removed;
  } cases[] = {
      {"a copy broken off", [](const ScratchDir& d) { write_file(d.file("w.csv.#1#"), kOld.substr(0, 30)); }, true},
      {"a file of other bytes", [](const ScratchDir& d) { write_file(d.file("w.csv.#1#"), "other\r\n"); }, false},
      {"a folder", [](const ScratchDir& d) { mkdir(d.file("w.csv.#1#").c_str(), 0755); }, false},
      {"a link", [](const ScratchDir& d) { symlink("victim", d.file("w.csv.#1#").c_str()); }, false},
      {"a named pipe", [](const ScratchDir& d) { mkfifo(d.file("w.csv.#1#").c_str(), 0644); }, false},
      {"a copy with a second name",
       [](const ScratchDir& d) {
         write_file(d.file("w.csv.#1#"), kOld.substr(0, 30));
         link(d.file("w.csv.#1#").c_str(), d.file("kept").c_str());
       },
       false},
      {"another user's copy",
       [](const ScratchDir& d) {
         write_file(d.file("w.csv.#1#"), kOld.substr(0, 30));
         if (chown(d.file("w.csv.#1#").c_str(), 65534, 65534) != 0) {
         }
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "another user's copy" && geteuid() != 0) continue;
    ScratchDir dir;
    write_file(dir.file("w.csv"), kOld);
    write_file(dir.file("victim"), "not a word file\r\n");
    c.plant(dir);
    struct stat before;
    ASSERT_EQ(lstat(dir.file("w.csv.#1#").c_str(), &before), 0);
    int status;
    RunOptions options;
    options.cwd = dir.path;
    options.env = {"LD_PRELOAD=" NO_UNNAMED_FILES_PRELOAD, "ASAN_OPTIONS=verify_asan_link_order=0"};
    run_piped("nw.csv\ng", &status, options);
    EXPECT_EQ(status, 1);  // the input ends at the first question
    EXPECT_EQ(read_file(dir.file("w.csv")), kHeader);
    EXPECT_EQ(read_file(dir.file("victim")), "not a word file\r\n");
    struct stat after;
    if (c.removed) {
      EXPECT_NE(lstat(dir.file("w.csv.#1#").c_str(), &after), 0);
      EXPECT_EQ(read_file(dir.file("w.csv.~1~")), kOld);
    } else {
      ASSERT_EQ(lstat(dir.file("w.csv.#1#").c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(read_file(dir.file("w.csv.~2~")), kOld);
      EXPECT_FALSE(file_exists(dir.file("w.csv.~1~")));
    }
    EXPECT_FALSE(file_exists(dir.file("w.csv.#2#")));
  }
}

TEST(Backup, TheGroupIsTheFilesOrReadsNothing) {
  if (geteuid() != 0 || !file_exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs root and setpriv";
  // The file's owner, nobody, is in the group 65534 only.
  const struct {
    gid_t group;
    mode_t backup_mode;
    gid_t backup_group;
  } cases[] = {{65534, 0640, 65534}, {4242, 0600, 65534}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    ScratchDir dir;
    chmod(dir.path.c_str(), 0777);
    write_file(dir.file("w.csv"), kOld);
    ASSERT_EQ(chown(dir.file("w.csv").c_str(), 65534, c.group), 0);
    chmod(dir.file("w.csv").c_str(), 0640);
    int status;
    RunOptions options;
    options.cwd = dir.path;
    options.argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", VELNORDM_BINARY};
    run_piped("nw.csv\ng", &status, options);
    EXPECT_EQ(status, 1);  // the input ends at the first question
    struct stat st;
    ASSERT_EQ(stat(dir.file("w.csv.~1~").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.backup_mode);
    EXPECT_EQ(st.st_gid, c.backup_group);
    EXPECT_EQ(st.st_uid, 65534u);
  }
}

}  // namespace
