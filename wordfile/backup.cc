#include "wordfile/backup.h"

#include <string.h>

#include "text/byte_rules.h"
#include "console/console.h"
#include "wordfile/text_file.h"
#include "wordfile/word_class.h"

namespace {

/// A file longer than this holds more than a header line.
constexpr std::int64_t kLongestHeader = 512;

/// Where the last part of a Shift-JIS name begins, the separators looked
/// for a whole character at a time: a backslash byte can be the second
/// byte of a character.
size_t last_part_at(const std::string& name) {
  size_t at = 0;
  for (size_t i = 0; i < name.size();) {
    size_t n = sjis_char_length(name, i);
    if (n == 1 && name[i] != 0 && strchr(kFolderSeparators, name[i]))
      at = i + 1;
    i += n;
  }
  return at;
}

/// The lengths of the beginnings of text that end at a character
/// boundary, shortest first; text's own length last.
std::vector<size_t> character_ends(const std::string& text) {
  std::vector<size_t> ends;
  for (size_t i = 0; i < text.size();) {
    i += sjis_char_length(text, i);
    ends.push_back(i);
  }
  return ends;
}

/// Backup numbers counted: those above are passed over, so that one more
/// is always a number.
constexpr unsigned long long kHighestNumber = 999999999999999999ULL;

std::string number_suffix(unsigned long long number) { return ".~" + std::to_string(number) + "~"; }

/// The number of a name that is stem followed by ".~NUMBER~"; 0 for any
/// other name, and for a number too high to count.
unsigned long long number_after(const std::string& name, const std::string& stem) {
  if (name.size() < stem.size() + 4 || name.compare(0, stem.size(), stem) != 0 ||
      name.compare(stem.size(), 2, ".~") != 0 || name.back() != '~')
    return 0;
  std::string digits = name.substr(stem.size() + 2, name.size() - stem.size() - 3);
  if (digits.empty() || digits[0] == '0' || digits.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  unsigned long long number = 0;
  for (char d : digits) {
    if (number > kHighestNumber / 10)
      return 0;
    number = number * 10 + static_cast<unsigned>(d - '0');
  }
  return number <= kHighestNumber ? number : 0;
}

/// True when the file holds nothing, or a header line of a class alone.
bool holds_no_list(File file) {
  std::int64_t length = file_length(file);
  if (length == 0)
    return true;
  if (length < 0 || length > kLongestHeader)
    return false;
  std::string bytes(static_cast<size_t>(length), '\0');
  if (read_bytes_at(file, bytes.data(), bytes.size(), 0) != length)
    return false;
  for (const WordClassInfo& info : kWordClasses)
    if (bytes == dos_text(info.header_line))
      return true;
  return false;
}

/// Copies all of in to out.  False on a read or write error.
bool copy_bytes(File in, File out) {
  static char buffer[65536];
  for (std::int64_t offset = 0;;) {
    std::int64_t got = read_bytes_at(in, buffer, sizeof buffer, offset);
    if (got < 0)
      return false;
    if (got == 0)
      return true;
    if (!write_bytes(out, buffer, static_cast<size_t>(got)))
      return false;
    offset += got;
  }
}

/// True when the file at system_path holds the first bytes of word_file
/// and nothing else: a copy of it broken off, which takes nothing with it
/// when it goes.
bool holds_a_beginning_of(const char* system_path, File word_file) {
  File copy = open_for_reading(system_path);
  if (!is_open(copy))
    return false;
  std::int64_t length = file_length(copy);
  bool beginning = length >= 0 && length <= file_length(word_file);
  static char theirs[65536], ours[65536];
  for (std::int64_t at = 0; beginning && at < length;) {
    std::int64_t got = read_bytes_at(copy, theirs, sizeof theirs, at);
    beginning = got > 0 && read_bytes_at(word_file, ours, static_cast<size_t>(got), at) == got &&
                memcmp(theirs, ours, static_cast<size_t>(got)) == 0;
    at += got;
  }
  close_file(copy);
  return beginning;
}

/// How many numbers a backup passes over whose names something else has.
constexpr int kNumbersPassedOver = 100;

}  // namespace

std::string backup_name(const std::string& shift_jis_name, unsigned long long number) {
  size_t at = last_part_at(shift_jis_name);
  std::string folder = shift_jis_name.substr(0, at);
  std::string last = shift_jis_name.substr(at);
  std::vector<size_t> ends = character_ends(last);
  for (size_t i = ends.size(); i-- > 0;) {
    std::string name = folder + last.substr(0, ends[i]) + number_suffix(number);
    if (name_fits(system_text(name.c_str()).c_str()))
      return name;
  }
  return "";
}

unsigned long long next_backup_number(const std::string& shift_jis_name, const std::vector<std::string>& paths) {
  size_t at = last_part_at(shift_jis_name);
  std::string folder = shift_jis_name.substr(0, at);
  std::string last = shift_jis_name.substr(at);
  std::string whole = system_text(shift_jis_name.c_str());
  // The shorter stems count only where the whole name with that number
  // would have been too long.
  std::vector<std::string> cut_stems;
  for (size_t end : character_ends(last))
    if (end < last.size())
      cut_stems.push_back(system_text((folder + last.substr(0, end)).c_str()));
  unsigned long long highest = 0;
  for (const std::string& path : paths) {
    unsigned long long number = number_after(path, whole);
    for (size_t i = 0; number == 0 && i < cut_stems.size(); ++i) {
      unsigned long long cut = number_after(path, cut_stems[i]);
      if (cut != 0 && !name_fits((whole + number_suffix(cut)).c_str()))
        number = cut;
    }
    if (number > highest)
      highest = number;
  }
  return highest + 1;
}

bool back_up_word_file(File file, const char* shift_jis_name, std::string& name) {
  name.clear();
  if (holds_no_list(file))
    return true;
  std::string word_file = shift_jis_name;
  unsigned long long number = next_backup_number(word_file, paths_beside(system_text(shift_jis_name).c_str()));
  for (int passed = 0; passed <= kNumbersPassedOver; ++number, ++passed) {
    name = backup_name(word_file, number);
    if (name.empty()) {
      name = word_file + number_suffix(number);
      return false;
    }
    // Where the copy is made when the folder cannot hold a file without a
    // name: the backup's name with '#' in place of its tildes, as long.
    std::string temporary = name.substr(0, name.size() - number_suffix(number).size()) + ".#" +
                            std::to_string(number) + "#";
    std::string system_name = system_text(name.c_str());
    std::string system_temporary = system_text(temporary.c_str());
    bool taken;
    File copy = create_unnamed_file(system_name.c_str(), system_temporary.c_str(), file, taken);
    if (!is_open(copy) && taken && own_lone_file(system_temporary.c_str()) &&
        holds_a_beginning_of(system_temporary.c_str(), file)) {
      // A copy a run that was ended halfway left there.
      remove_file(system_temporary.c_str());
      copy = create_unnamed_file(system_name.c_str(), system_temporary.c_str(), file, taken);
    }
    if (!is_open(copy) && taken)
      continue;  // anything else there is left alone: the next number
    if (!is_open(copy))
      return false;
    if (!copy_bytes(file, copy) || !sync_file(copy)) {
      discard_new_file(copy, system_temporary.c_str());
      return false;
    }
    bool named = give_name(copy, system_temporary.c_str(), system_name.c_str());
    return close_file(copy) && named;
  }
  return false;
}
