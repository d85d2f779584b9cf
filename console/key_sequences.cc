#include "console/key_sequences.h"

namespace {

// The keys without a character.
enum NamedKey {
  Home, Up, PgUp, Left, Right, End, Down, PgDn, Insert, Delete,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

// Columns of the scan-code table.
enum Column { Plain, Shift, Ctrl, Alt };

// Their DOS scan codes: plain, Shift, Ctrl, Alt.
constexpr unsigned char kScanCodes[][4] = {
    /* Home   */ {0x47, 0x47, 0x77, 0x97},
    /* Up     */ {0x48, 0x48, 0x8D, 0x98},
    /* PgUp   */ {0x49, 0x49, 0x84, 0x99},
    /* Left   */ {0x4B, 0x4B, 0x73, 0x9B},
    /* Right  */ {0x4D, 0x4D, 0x74, 0x9D},
    /* End    */ {0x4F, 0x4F, 0x75, 0x9F},
    /* Down   */ {0x50, 0x50, 0x91, 0xA0},
    /* PgDn   */ {0x51, 0x51, 0x76, 0xA1},
    /* Insert */ {0x52, 0x52, 0x92, 0xA2},
    /* Delete */ {0x53, 0x53, 0x93, 0xA3},
    /* F1     */ {0x3B, 0x54, 0x5E, 0x68},
    /* F2     */ {0x3C, 0x55, 0x5F, 0x69},
    /* F3     */ {0x3D, 0x56, 0x60, 0x6A},
    /* F4     */ {0x3E, 0x57, 0x61, 0x6B},
    /* F5     */ {0x3F, 0x58, 0x62, 0x6C},
    /* F6     */ {0x40, 0x59, 0x63, 0x6D},
    /* F7     */ {0x41, 0x5A, 0x64, 0x6E},
    /* F8     */ {0x42, 0x5B, 0x65, 0x6F},
    /* F9     */ {0x43, 0x5C, 0x66, 0x70},
    /* F10    */ {0x44, 0x5D, 0x67, 0x71},
    /* F11    */ {0x85, 0x87, 0x89, 0x8B},
    /* F12    */ {0x86, 0x88, 0x8A, 0x8C},
};

// Which key a sequence's final byte (and, for '~', its first number)
// names.  A number of -1 matches any.
struct SequenceName {
  unsigned char final;
  int number;
  NamedKey key;
};

constexpr SequenceName kSequenceNames[] = {
    {'A', -1, Up},   {'B', -1, Down},  {'C', -1, Right}, {'D', -1, Left},
    {'H', -1, Home}, {'F', -1, End},   {'P', -1, F1},    {'Q', -1, F2},
    {'R', -1, F3},   {'S', -1, F4},
    {'~', 1, Home},  {'~', 7, Home},   {'~', 2, Insert}, {'~', 3, Delete},
    {'~', 4, End},   {'~', 8, End},    {'~', 5, PgUp},   {'~', 6, PgDn},
    {'~', 11, F1},   {'~', 12, F2},    {'~', 13, F3},    {'~', 14, F4},
    {'~', 15, F5},   {'~', 17, F6},    {'~', 18, F7},    {'~', 19, F8},
    {'~', 20, F9},   {'~', 21, F10},   {'~', 23, F11},   {'~', 24, F12},
};

// The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
constexpr NamedKey kLinuxFunctionKeys[] = {F1, F2, F3, F4, F5};

// Alt with a letter, a digit or Backspace (as DEL or as BS): the keyboard
// rows and their first scan codes.
struct AltRow {
  const char* keys;
  unsigned char first;
};

constexpr AltRow kAltRows[] = {
    {"QWERTYUIOP", 0x10}, {"ASDFGHJKL", 0x1E}, {"ZXCVBNM", 0x2C}, {"123456789", 0x78}, {"0", 0x81},
    {"\x7F", 0x0E}, {"\x08", 0x0E},
};

constexpr unsigned char kShiftTab = 0x0F;
constexpr int kPasteStartNumber = 200;  // ESC [ 200 ~
constexpr unsigned char kEscape = 0x1B;

// Numbers in a sequence stop growing here: no key needs more.
constexpr int kNumberLimit = 10000;

std::string dos_key(unsigned char scan) { return std::string{'\0', static_cast<char>(scan)}; }

// The column for the modifier parameter mod, 1 + (Shift 1, Alt 2, Ctrl 4);
// Alt wins over Ctrl, Ctrl over Shift.
Column column_of(int mod) {
  int bits = mod > 1 ? mod - 1 : 0;
  return (bits & 2) ? Alt : (bits & 4) ? Ctrl : (bits & 1) ? Shift : Plain;
}

unsigned char alt_scan_code(unsigned char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
  for (const AltRow& row : kAltRows)
    for (int i = 0; row.keys[i]; ++i)
      if (static_cast<unsigned char>(row.keys[i]) == c) return static_cast<unsigned char>(row.first + i);
  return kUnknownScanCode;
}

// The key of a sequence that ended with final.
std::string final_key(const KeyDecoder& d, unsigned char final) {
  if (final == 'Z' && d.csi) return dos_key(kShiftTab);
  int mod = d.separators >= 1 ? d.numbers[1] : (!d.csi && d.any_digit ? d.numbers[0] : 1);
  for (const SequenceName& s : kSequenceNames)
    if (s.final == final && (s.number < 0 || s.number == d.numbers[0]))
      return dos_key(kScanCodes[s.key][column_of(mod)]);
  return dos_key(kUnknownScanCode);
}

}  // namespace

static_assert(static_cast<int>(DosKey::F12) == F12, "DosKey follows the scan-code table");

std::string dos_key_bytes(DosKey key, unsigned modifiers) {
  return dos_key(kScanCodes[static_cast<int>(key)][column_of(1 + static_cast<int>(modifiers))]);
}

std::string alt_key_bytes(unsigned char c) { return dos_key(alt_scan_code(c)); }

void start_key_sequence(KeyDecoder& d, bool cursor_report_expected) {
  d = KeyDecoder{};
  d.cursor_report_expected = cursor_report_expected;
}

Decoded next_key_byte(KeyDecoder& d, unsigned char b, std::string& key) {
  switch (d.stage) {
    case KeyDecoder::AfterEscape:
      if (b == '[' || b == 'O') {
        d.stage = KeyDecoder::Parameters;
        d.csi = b == '[';
        return Decoded::More;
      }
      if ((b >= 0x20 && b < 0x7F) || alt_scan_code(b) != kUnknownScanCode) {
        key = dos_key(alt_scan_code(b));
        return Decoded::Key;
      }
      key = std::string(1, static_cast<char>(kEscape));
      return Decoded::KeyBefore;
    case KeyDecoder::LinuxFunctionKey:
      key = dos_key(b >= 'A' && b <= 'E' ? kScanCodes[kLinuxFunctionKeys[b - 'A']][Plain]
                                         : kUnknownScanCode);
      return Decoded::Key;
    case KeyDecoder::Parameters:
      break;
  }
  if (d.csi && b == '[' && d.separators == 0 && !d.any_digit) {
    d.stage = KeyDecoder::LinuxFunctionKey;
    return Decoded::More;
  }
  if (b >= '0' && b <= '9') {
    if (d.separators < 2) {
      int& n = d.numbers[d.separators];
      n = n * 10 + (b - '0');
      if (n > kNumberLimit) n = kNumberLimit;
    }
    d.any_digit = true;
    return Decoded::More;
  }
  if (b == ';') {
    if (d.separators < 2) ++d.separators;
    return Decoded::More;
  }
  if (b >= 0x20 && b <= 0x3F) return Decoded::More;  // other parameter bytes
  if (b == '~' && d.csi && d.separators == 0 && d.numbers[0] == kPasteStartNumber)
    return Decoded::PasteStart;
  if (b == 'R' && d.csi && d.separators == 1 && d.cursor_report_expected) return Decoded::CursorReport;
  key = final_key(d, b);
  return Decoded::Key;
}

void end_key_sequence(const KeyDecoder& d, std::string& key) {
  key = d.stage == KeyDecoder::AfterEscape ? std::string(1, static_cast<char>(kEscape))
                                           : dos_key(kUnknownScanCode);
}
