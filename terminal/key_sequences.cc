#include "terminal/key_sequences.h"

#include "text/byte_rules.h"

namespace {

using enum DosKey;

// Which key a sequence's final byte (and, for '~', its first number)
// names.  A number of -1 matches any.
struct SequenceName {
  unsigned char final;
  int number;
  DosKey key;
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
constexpr DosKey kLinuxFunctionKeys[] = {F1, F2, F3, F4, F5};

constexpr int kPasteStartNumber = 200;  // ESC [ 200 ~

// Numbers in a sequence stop growing here: no key needs more.
constexpr int kNumberLimit = 10000;

// The column for the modifier parameter mod, 1 + (Shift 1, Alt 2, Ctrl 4);
// Alt wins over Ctrl, Ctrl over Shift.
DosColumn column_of(int mod) {
  int bits = mod > 1 ? mod - 1 : 0;
  return (bits & 2) ? DosAltColumn : (bits & 4) ? DosCtrlColumn : (bits & 1) ? DosShiftColumn : DosPlain;
}

// The key of a sequence that ended with final.
std::string final_key(const KeyDecoder& d, unsigned char final) {
  if (final == 'Z' && d.csi) return dos_key(kShiftTabScanCode);
  int mod = d.separators >= 1 ? d.numbers[1] : (!d.csi && d.any_digit ? d.numbers[0] : 1);
  for (const SequenceName& s : kSequenceNames)
    if (s.final == final && (s.number < 0 || s.number == d.numbers[0]))
      return dos_key(scan_code(s.key, column_of(mod)));
  return dos_key(kUnknownScanCode);
}

}  // namespace

std::string dos_key_bytes(DosKey key, unsigned modifiers) {
  return dos_key(scan_code(key, column_of(1 + static_cast<int>(modifiers))));
}

std::string alt_key_bytes(unsigned char c) { return dos_key(alt_scan_code(c)); }

void start_key_sequence(KeyDecoder& d, bool cursor_report_expected) {
  d = KeyDecoder{};
  d.cursor_report_expected = cursor_report_expected;
}

Decoded next_key_byte(KeyDecoder& d, unsigned char b, std::string& key) {
  if (d.paste_start_seen > 0)
    d.paste_start_seen = b == static_cast<unsigned char>(kPasteStart[d.paste_start_seen]) ? d.paste_start_seen + 1 : 0;
  switch (d.stage) {
    case KeyDecoder::AfterEscape:
      if (b == '[' || b == 'O') {
        d.stage = KeyDecoder::Parameters;
        d.csi = b == '[';
        return Decoded::More;
      }
      if (is_printable_ascii(b) || alt_scan_code(b) != kUnknownScanCode) {
        key = dos_key(alt_scan_code(b));
        return Decoded::Key;
      }
      key = std::string(1, static_cast<char>(KeyEscape));
      return Decoded::KeyBefore;
    case KeyDecoder::LinuxFunctionKey:
      key = dos_key(b >= 'A' && b <= 'E' ? scan_code(kLinuxFunctionKeys[b - 'A'])
                                         : kUnknownScanCode);
      return Decoded::Key;
    case KeyDecoder::Parameters:
      break;
  }
  if (!((b >= '0' && b <= '9') || (b == ';' && d.separators == 0))) d.report_so_far = false;
  // A key typed behind a sequence cut short (Enter, say) is a key of its
  // own, not the sequence's end.
  if (!is_printable_ascii(b)) {
    key = dos_key(kUnknownScanCode);
    return Decoded::KeyBefore;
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

bool may_be_cursor_report(const KeyDecoder& d) {
  return d.cursor_report_expected && d.csi && d.stage == KeyDecoder::Parameters && d.report_so_far;
}

void end_key_sequence(const KeyDecoder& d, std::string& key) {
  key = d.stage == KeyDecoder::AfterEscape ? std::string(1, static_cast<char>(KeyEscape))
                                           : dos_key(kUnknownScanCode);
}
