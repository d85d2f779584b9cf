#include "console/console_keys.h"

namespace {

// Virtual-key codes of the keys that matter here.
constexpr unsigned kVkBack = 0x08;
constexpr unsigned kVkTab = 0x09;
constexpr unsigned kVkReturn = 0x0D;
constexpr unsigned kVkEscape = 0x1B;
constexpr unsigned kVkF1 = 0x70;
constexpr unsigned kVkF12 = 0x7B;

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kUnknownKey = 0x00;  // second byte of unknown keys
constexpr unsigned char kShiftTab = 0x0F;

// The keys without a character: virtual-key code and their DOS scan codes
// plain, with Shift, with Ctrl, with Alt.
struct NamedKey {
  unsigned vk;
  unsigned char scan[4];
};
constexpr NamedKey kNamedKeys[] = {
    {0x24, {0x47, 0x47, 0x77, 0x97}},  // Home
    {0x26, {0x48, 0x48, 0x8D, 0x98}},  // Up
    {0x21, {0x49, 0x49, 0x84, 0x99}},  // PgUp
    {0x25, {0x4B, 0x4B, 0x73, 0x9B}},  // Left
    {0x27, {0x4D, 0x4D, 0x74, 0x9D}},  // Right
    {0x23, {0x4F, 0x4F, 0x75, 0x9F}},  // End
    {0x28, {0x50, 0x50, 0x91, 0xA0}},  // Down
    {0x22, {0x51, 0x51, 0x76, 0xA1}},  // PgDn
    {0x2D, {0x52, 0x52, 0x92, 0xA2}},  // Insert
    {0x2E, {0x53, 0x53, 0x93, 0xA3}},  // Delete
};

// Which of the four scan codes a modifier set picks: Alt before Ctrl
// before Shift.
int column(unsigned modifiers) {
  if (modifiers & ConsoleAlt) return 3;
  if (modifiers & ConsoleCtrl) return 2;
  if (modifiers & ConsoleShift) return 1;
  return 0;
}

unsigned char function_key_scan(unsigned f, unsigned modifiers) {  // f: 0 for F1
  if (f < 10) {
    constexpr unsigned char base[4] = {0x3B, 0x54, 0x5E, 0x68};
    return static_cast<unsigned char>(base[column(modifiers)] + f);
  }
  constexpr unsigned char f11[4] = {0x85, 0x87, 0x89, 0x8B};
  return static_cast<unsigned char>(f11[column(modifiers)] + (f - 10));
}

// The scan code of Alt with a letter or digit key; 0 for other keys.
unsigned char alt_scan(unsigned vk) {
  static const char rows[3][11] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  constexpr unsigned char starts[3] = {0x10, 0x1E, 0x2C};
  if (vk >= '1' && vk <= '9') return static_cast<unsigned char>(0x78 + (vk - '1'));
  if (vk == '0') return 0x81;
  for (int r = 0; r < 3; ++r)
    for (int i = 0; rows[r][i]; ++i)
      if (static_cast<unsigned>(rows[r][i]) == vk) return static_cast<unsigned char>(starts[r] + i);
  return 0;
}

ConsoleKey dos_key(unsigned char scan, std::string& bytes) {
  bytes.assign(1, static_cast<char>(0x00));
  bytes += static_cast<char>(scan);
  return ConsoleKey::Bytes;
}

ConsoleKey one_byte(unsigned char b, std::string& bytes) {
  bytes.assign(1, static_cast<char>(b));
  return ConsoleKey::Bytes;
}

// Keys that are no key of their own: modifiers, locks, the Windows keys,
// Pause and the input method's keys (what it composes comes as characters).
bool gives_nothing(unsigned vk) {
  switch (vk) {
    case 0x10: case 0x11: case 0x12: case 0x13: case 0x14:  // Shift Ctrl Alt Pause CapsLock
    case 0x15: case 0x16: case 0x17: case 0x18: case 0x19:  // Kana, IME keys, Kanji
    case 0x1C: case 0x1D: case 0x1E: case 0x1F:             // Convert, NonConvert, ...
    case 0x5B: case 0x5C: case 0x5D:                        // Windows keys, Apps
    case 0x90: case 0x91:                                   // NumLock ScrollLock
    case 0xA0: case 0xA1: case 0xA2: case 0xA3: case 0xA4: case 0xA5:
    case 0xE5:                                              // the input method at work
    case 0xF0: case 0xF1: case 0xF2: case 0xF3: case 0xF4: case 0xF5: case 0xF6:
      return true;
  }
  return false;
}

}  // namespace

ConsoleKey decode_console_key(const ConsoleKeyEvent& key, std::string& bytes) {
  bytes.clear();
  for (const NamedKey& k : kNamedKeys)
    if (k.vk == key.vk) return dos_key(k.scan[column(key.modifiers)], bytes);
  if (key.vk >= kVkF1 && key.vk <= kVkF12) return dos_key(function_key_scan(key.vk - kVkF1, key.modifiers), bytes);
  // Alt with a letter or digit (Ctrl and Alt together are AltGr: the
  // character it types).
  bool alt = (key.modifiers & ConsoleAlt) && !(key.modifiers & ConsoleCtrl);
  if (alt) {
    if (unsigned char scan = alt_scan(key.vk)) return dos_key(scan, bytes);
  }
  switch (key.vk) {
    case kVkEscape:
      return one_byte(kEscape, bytes);  // some consoles give it no character
    case kVkTab:
      if (key.modifiers & ConsoleShift) return dos_key(kShiftTab, bytes);
      return one_byte(0x09, bytes);
    case kVkBack:
      return one_byte(0x08, bytes);
    case kVkReturn:
      return one_byte(0x0D, bytes);
  }
  if (key.ch != 0) {
    if (key.ch < 0x20 || key.ch == 0x7F) return one_byte(static_cast<unsigned char>(key.ch), bytes);
    return ConsoleKey::Character;
  }
  if (gives_nothing(key.vk)) return ConsoleKey::Nothing;
  return dos_key(kUnknownKey, bytes);
}
