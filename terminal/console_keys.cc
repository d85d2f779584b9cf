#include "terminal/console_keys.h"

#include <utility>

#include "terminal/key_sequences.h"
#include "text/byte_rules.h"
#include "text/typed_spelling.h"
#include "text/utf16.h"

namespace {

// Virtual-key codes of the keys that matter here.
constexpr unsigned kVkBack = 0x08;
constexpr unsigned kVkTab = 0x09;
constexpr unsigned kVkReturn = 0x0D;
constexpr unsigned kVkEscape = 0x1B;
constexpr unsigned kVkF1 = 0x70;
constexpr unsigned kVkF12 = 0x7B;

// The keys without a character by their virtual-key codes.
struct NamedVk {
  unsigned vk;
  DosKey key;
};
constexpr NamedVk kNamedKeys[] = {
    {0x24, DosKey::Home}, {0x26, DosKey::Up},   {0x21, DosKey::PgUp},   {0x25, DosKey::Left},
    {0x27, DosKey::Right}, {0x23, DosKey::End}, {0x28, DosKey::Down},   {0x22, DosKey::PgDn},
    {0x2D, DosKey::Insert}, {0x2E, DosKey::Delete},
};

unsigned dos_modifiers(unsigned modifiers) {
  unsigned dos = 0;
  if (modifiers & ConsoleShift) dos |= DosShift;
  if (modifiers & ConsoleCtrl) dos |= DosCtrl;
  if (modifiers & ConsoleAlt) dos |= DosAlt;
  return dos;
}

bool is_letter_or_digit_key(unsigned vk) { return (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'); }

ConsoleKey given(const std::string& key, std::string& bytes) {
  bytes = key;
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

// A character of JIS X 0208 that Unicode spells two ways, in the spelling
// code page 932 has for it (〜 as ～, − as －, ‖ as ∥, ¢ £ ¬ as their
// full-width forms): either spelling is the one character.
char16_t code_page_spelling(char16_t c) {
  switch (c) {
    case 0x301C: return 0xFF5E;
    case 0x2212: return 0xFF0D;
    case 0x2016: return 0x2225;
    case 0x00A2: return 0xFFE0;
    case 0x00A3: return 0xFFE1;
    case 0x00AC: return 0xFFE2;
    default: return c;
  }
}

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

unsigned console_modifiers(unsigned control_state) {
  unsigned m = 0;
  if (control_state & ConsoleShiftHeld) m |= ConsoleShift;
  if (control_state & (ConsoleLeftCtrl | ConsoleRightCtrl)) m |= ConsoleCtrl;
  if (control_state & (ConsoleLeftAlt | ConsoleRightAlt)) m |= ConsoleAlt;
  return m;
}

void queue_key_record(ConsoleKeys& keys, const ConsoleKeyRecord& record) {
  if (!record.key_down) return;
  ConsoleKeyEvent key;
  key.vk = record.vk;
  key.ch = record.ch;
  key.modifiers = console_modifiers(record.control_state);
  KeyEvent e;
  e.kind = KeyEvent::Key;
  ConsoleKey kind = decode_console_key(key, e.bytes);
  if (kind == ConsoleKey::Nothing) return;
  if (kind == ConsoleKey::Character) {
    char16_t c = record.ch;
    if (is_high_surrogate(c)) {
      keys.high_surrogate = c;  // the character's second half follows
      return;
    }
    std::wstring typed;
    if (is_low_surrogate(c) && keys.high_surrogate) typed += static_cast<wchar_t>(keys.high_surrogate);
    keys.high_surrogate = 0;
    note_typed_unit(c);  // a name or a command keeps the spelling typed
    typed += static_cast<wchar_t>(code_page_spelling(c));
    if (!sjis_from_utf16(typed, e.bytes) || e.bytes.empty() || e.bytes.size() > 2)
      e.bytes = dos_key(kUnknownScanCode);
  }
  for (unsigned i = 0; i < (record.repeat ? record.repeat : 1); ++i) keys.queue.push_back(e);
}

void queue_resize(ConsoleKeys& keys) {
  KeyEvent e;
  e.kind = KeyEvent::Resized;
  keys.queue.push_back(e);
}

void queue_break(ConsoleKeys& keys) {
  KeyEvent e;
  e.kind = KeyEvent::Key;
  e.bytes.assign(1, static_cast<char>(KeyCtrlC));
  keys.queue.push_back(e);
}

KeyEvent take_console_key(ConsoleKeys& keys) {
  if (keys.queue.empty()) return KeyEvent{};
  KeyEvent e = std::move(keys.queue.front());
  keys.queue.pop_front();
  return e;
}

int console_event_status(unsigned event, bool input_is_console) {
  switch (event) {
    case ConsoleCtrlC:
    case ConsoleCtrlBreak:
      return input_is_console ? 0 : 1;
    case ConsoleClose:
      return 128 + 1;
    case ConsoleLogoff:
    case ConsoleShutdown:
      return 128 + 15;
  }
  return -1;
}

bool console_event_ends_process(unsigned event) {
  return event == ConsoleClose || event == ConsoleLogoff || event == ConsoleShutdown;
}

ConsoleKey decode_console_key(const ConsoleKeyEvent& key, std::string& bytes) {
  bytes.clear();
  unsigned mods = dos_modifiers(key.modifiers);
  for (const NamedVk& k : kNamedKeys)
    if (k.vk == key.vk) return given(dos_key_bytes(k.key, mods), bytes);
  if (key.vk >= kVkF1 && key.vk <= kVkF12)
    return given(dos_key_bytes(static_cast<DosKey>(static_cast<unsigned>(DosKey::F1) + key.vk - kVkF1), mods),
                 bytes);
  // Alt with a letter or digit (Ctrl and Alt together are AltGr: the
  // character it types).
  if ((key.modifiers & ConsoleAlt) && !(key.modifiers & ConsoleCtrl) && is_letter_or_digit_key(key.vk))
    return given(alt_key_bytes(static_cast<unsigned char>(key.vk)), bytes);
  switch (key.vk) {
    case kVkEscape:
      return given(std::string(1, static_cast<char>(KeyEscape)), bytes);  // some consoles give no character
    case kVkTab:
      return given((key.modifiers & ConsoleShift) ? std::string{'\0', static_cast<char>(kShiftTabScanCode)} : "\t", bytes);
    case kVkBack:
      return given((key.modifiers & ConsoleAlt) ? alt_key_bytes(KeyBackspace) : "\b", bytes);
    case kVkReturn:
      return given("\r", bytes);
  }
  if (key.ch != 0) {
    if (is_control_character(key.ch)) return given(std::string(1, static_cast<char>(key.ch)), bytes);
    return ConsoleKey::Character;
  }
  if (gives_nothing(key.vk)) return ConsoleKey::Nothing;
  return given(std::string{'\0', static_cast<char>(kUnknownScanCode)}, bytes);
}
