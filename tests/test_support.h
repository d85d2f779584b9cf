// What several end-to-end tests know about the program, written down once
// and without its code: the header lines of the word classes, the Russian
// key layout and the Cyrillic line it gives, scratch folders and files, and
// byte strings told apart in print.
//
// Its texts are Shift-JIS like the program's: shift_jis<"а"> holds the
// bytes 84 70 the program stores.
#ifndef VELNORDM_TESTS_TEST_SUPPORT_H_
#define VELNORDM_TESTS_TEST_SUPPORT_H_

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

/// A word class as a file shows it: its key, its header line (with CR LF,
/// as on disk) and the number of answers after the meaning.
struct ClassModel {
  char key;
  const char* header;
  int further;
};

/// The five word classes, in menu order.
extern const ClassModel kClassModels[5];

/// The class of key (g, v, n, a or p); the first one for any other key.
const ClassModel& class_model(char key);

/// The header line of the class of key, as on disk.
std::string class_header(char key);

/// One key of the Russian layout and the letter it types.
struct RussianKey {
  char key;
  const char* letter;  ///< the lowercase Cyrillic letter, in Shift-JIS
};

/// The 33 letter keys, row by row as on the keyboard: top, middle, bottom.
extern const RussianKey kRussianKeys[33];

/// The 33 letter keys in the order of their letters, а to я.
std::string letter_keys();

/// The Cyrillic line input as a user sees its rules: the keys of a line
/// (through Enter or Ctrl-C) and what the line gives; nullopt is no text.
/// The buffer holds capacity - 1 bytes of text; further keys are refused.
std::optional<std::string> cyrillic_line(const std::string& keys, size_t capacity = 1024);

/// The text of a word file as a reader gets it: up to the first Ctrl-Z,
/// CRs dropped, in lines each with its LF (the last one maybe without).
std::vector<std::string> text_lines(const std::string& bytes);

/// Text as the program shows it on a pipe: every LF as CR LF.
std::string with_cr_lf(const std::string& text);

/// Adds to input the keys of a Japanese search for word in the file name
/// holding bytes, every hit answered with an unknown key, and to output
/// the screen it gives.
void japanese_search(const std::string& name, const std::string& bytes, const std::string& word,
                     std::string& input, std::string& output);

/// A directory created for one test and removed at its end.
struct ScratchDir {
  std::string path;
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

/// Reads a whole file (empty when missing).
std::string read_file(const std::string& path);

/// Writes a whole file.
void write_file(const std::string& path, const std::string& bytes);

/// True when the file exists.
bool file_exists(const std::string& path);

/// A field of /proc/PID/status in kB; -1 when missing.
long proc_status_kb(pid_t pid, const char* field);

/// The bytes with everything but printable ASCII as \xHH.
std::string printable(const std::string& bytes);

/// Empty when the bytes are equal; else where they first differ, with a
/// little of both around that place.
std::string difference(const std::string& got, const std::string& want);

#endif  // VELNORDM_TESTS_TEST_SUPPORT_H_
