/*
 * Supplies the end-to-end tests with expected input and output, worked out apart from the program,
 * plus file and process helpers. The two constant tables drive the models: one gives the class
 * headers, the other is searched for each key that cyrillic_line replays and sorted to make
 * letter_keys. japanese_search builds keystrokes and screen side by side, so a test can feed one
 * and compare the other. When bytes disagree, difference finds the place and printable makes it
 * readable.
 */
#include "tests/test_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/screen_texts.h"
#include "tests/search_model.h"
#include "text/shift_jis_text.h"

// The number counts the header's columns after the first two: 'p' has seven columns, hence 5.
// Change a header and its count together.
const ClassModel kClassModels[5] = {
    {'g', shift_jis<" , ,я,ты,он,мы,вы,они,\r\n">, 6},
    {'v',
     shift_jis<" , ,я,ты,он,мы,вы,они,命令形,過去男性,過去女性,過去中性,過去複数,能動形現在,"
               "能動形過去,被動形現在,被動形過去,副動詞現在,副動詞過去,\r\n">,
     17},
    {'n',
     shift_jis<"単数・主格, ,　　　生格,　　　与格,　　　対格,　　　造格,　　前置格,複数・主格,"
               "　　　生格,　　　与格,　　　対格,　　　造格,　　前置格,\r\n">,
     11},
    {'a',
     shift_jis<"男性・主格, ,　　　生格,　　　与格,　　　対格,　　　造格,　　前置格,女性・主格,"
               "　　　生格,　　　与格,　　　対格,　　　造格,　　前置格,複数・主格,　　　生格,"
               "　　　与格,　　　対格,　　　造格,　　前置格,\r\n">,
     17},
    {'p', shift_jis<"　　　主格, ,　　　生格,　　　与格,　　　対格,　　　造格,　　前置格,\r\n">, 5},
};

const ClassModel& class_model(char key) {
  for (const ClassModel& c : kClassModels)
    if (c.key == key) return c;
  return kClassModels[0];
}

std::string class_header(char key) { return class_model(key).header; }

const RussianKey kRussianKeys[33] = {
    {'q', shift_jis<"й">}, {'w', shift_jis<"ц">}, {'e', shift_jis<"у">}, {'r', shift_jis<"к">}, {'t', shift_jis<"е">}, {'y', shift_jis<"н">}, {'u', shift_jis<"г">},
    {'i', shift_jis<"ш">}, {'o', shift_jis<"щ">}, {'p', shift_jis<"з">}, {'@', shift_jis<"х">}, {'[', shift_jis<"ъ">},
    {'a', shift_jis<"ф">}, {'s', shift_jis<"ы">}, {'d', shift_jis<"в">}, {'f', shift_jis<"а">}, {'g', shift_jis<"п">}, {'h', shift_jis<"р">}, {'j', shift_jis<"о">},
    {'k', shift_jis<"л">}, {'l', shift_jis<"д">}, {';', shift_jis<"ж">}, {':', shift_jis<"э">}, {']', shift_jis<"ё">},
    {'z', shift_jis<"я">}, {'x', shift_jis<"ч">}, {'c', shift_jis<"с">}, {'v', shift_jis<"м">}, {'b', shift_jis<"и">}, {'n', shift_jis<"т">}, {'m', shift_jis<"ь">},
    {',', shift_jis<"б">}, {'.', shift_jis<"ю">},
};

namespace {

bool sjis_lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool sjis_trail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// The letter the key types; null for a key that types none.
const char* russian_letter(unsigned char key) {
  for (const RussianKey& k : kRussianKeys)
    if (static_cast<unsigned char>(k.key) == key) return k.letter;
  return nullptr;
}

}  // namespace

std::string letter_keys() {
  std::vector<RussianKey> keys(std::begin(kRussianKeys), std::end(kRussianKeys));
  // Byte order is alphabetical here because std::string compares bytes as unsigned: н (84 7E)
  // sorts before о (84 80). The result starts "f,dult];".
  std::sort(keys.begin(), keys.end(), [](const RussianKey& a, const RussianKey& b) {
    return std::string(a.letter) < std::string(b.letter);
  });
  std::string out;
  for (const RussianKey& k : keys) out += k.key;
  return out;
}

std::optional<std::string> cyrillic_line(const std::string& keys, size_t capacity) {
  std::string text;
  bool no_text = false;
  // Strictly less, which leaves one byte of capacity unused. With 1024, a text of 1022 bytes
  // refuses a two-byte letter but still takes a single byte.
  auto room = [&](size_t n) { return text.size() + n < capacity; };
  for (size_t i = 0; i < keys.size(); ++i) {
    unsigned char k = static_cast<unsigned char>(keys[i]);
    if (k == 0x00) {
      ++i;  // the second byte of a key without a character
    } else if (k == 0x03) {
      return std::nullopt;
    } else if (k == 0x1A) {
      // Holds for the rest of the line: even if Backspace erases the Ctrl-Z, Enter gives no text.
      no_text = true;
      if (room(1)) text += '\x1A';
    } else if (k == 0x0D) {
      if (no_text) return std::nullopt;
      return text;
    } else if (k == 0x0A) {
      // Refused: a line end inside an answer would split its record.
    } else if (k == 0x08) {
      // Walks from the front because a trail byte can look like ASCII (the 70 in 84 70 is 'p'), so
      // the last byte alone doesn't tell where its character starts. For 84 70 84 7E start ends at
      // 2, and н goes whole.
      size_t start = 0;
      for (size_t j = 0; j < text.size();) {
        start = j;
        j += sjis_lead(static_cast<unsigned char>(text[j])) && j + 1 < text.size() ? 2 : 1;
      }
      if (!text.empty()) text.resize(start);
    } else if (const char* letter = russian_letter(k)) {
      if (room(2)) text += letter;
    } else if (sjis_lead(k)) {
      unsigned char t = i + 1 < keys.size() ? static_cast<unsigned char>(keys[i + 1]) : 0;
      // A lead byte at the end of keys gets t = 0 and is refused too. After 81 0D the 0D is still
      // read as Enter.
      if (!sjis_trail(t)) continue;  // refused; the next key counts alone
      // Steps over the trail byte before the room check, so a pair that doesn't fit is dropped
      // whole and its second byte never counts as a key.
      ++i;
      if (room(2)) text += std::string(1, static_cast<char>(k)) + static_cast<char>(t);
    } else if (room(1)) {
      text += static_cast<char>(k);
    }
  }
  // The keys ran out before Enter.
  return std::nullopt;
}

std::vector<std::string> text_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : bytes) {
    // Text before the Ctrl-Z is kept as a last line without LF.
    if (c == '\x1A') break;
    if (c == '\r') continue;
    line += c;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Expects bare LFs: a CR already there stays, and CR LF would become CR CR LF.
std::string with_cr_lf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Appends to both strings, so calls can be chained. The output stops after the last hit's answer;
// what the program shows next is the caller's to add.
void japanese_search(const std::string& name, const std::string& bytes, const std::string& word,
                     std::string& input, std::string& output) {
  input += "j" + name + "\n" + word + "\n";
  output += kMenu + "j\r\n" + kFilePrompt + kJapanesePrompt;
  for (const std::string& hit : search_hits(bytes, word)) {
    input += "x";
    output += kHit + with_cr_lf(hit) + "\r\n" + kContinue + "x\r\n" + kUnknown;
  }
}

ScratchDir::ScratchDir() {
  // A writable array, since mkdtemp replaces the X's in place.
  char tmpl[] = "/tmp/velnordm-test-XXXXXX";
  char* made = mkdtemp(tmpl);
  if (made) path = made;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Empty when mkdtemp failed, and then there is nothing to remove.
  if (!path.empty()) {
    // Make everything writable again so read-only fixtures go too.
    for (auto& e : std::filesystem::recursive_directory_iterator(path, ec))
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
  }
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The colon in the key keeps "VmS" from matching "VmSize:". strtol skips the blanks and stops
// before the unit. A process already gone has no file to read and also gives -1.
long proc_status_kb(pid_t pid, const char* field) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  std::string key = std::string(field) + ":";
  while (std::getline(f, line))
    if (line.compare(0, key.size(), key) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return -1;
}

std::string printable(const std::string& bytes) {
  std::string out;
  char buf[8];
  // Unsigned, or a byte such as 84 could be sign-extended and print as FFFFFF84.
  for (unsigned char c : bytes) {
    // The backslash is escaped as well, so a \x in the result always begins an escape.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  // Starts up to 40 bytes before the difference: at 100 the excerpt covers bytes 60 to 179. When
  // one string is a prefix of the other, at is the shorter size, so from never passes either end
  // and substr cannot throw.
  size_t from = at > 40 ? at - 40 : 0;
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
         ", first difference at byte " + std::to_string(at) + ":\n  got  \"" +
         printable(got.substr(from, 120)) + "\"\n  want \"" + printable(want.substr(from, 120)) + "\"";
}
