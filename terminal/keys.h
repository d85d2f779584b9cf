// Every key the program names, defined once: the bytes of keys with a
// character as a DOS keyboard gives them, and the scan codes of keys
// without one (cursor, function and Alt keys), which arrive as 0x00 and
// then the scan code.  The events the terminal's reader gives the console
// and the line editor are here too.
#ifndef VELNORDM_TERMINAL_KEYS_H_
#define VELNORDM_TERMINAL_KEYS_H_

#include <string>

/// Named key bytes.
enum Key : unsigned char {
  KeyNone = 0x00,  ///< first byte of a key without a character
  KeyCtrlA = 0x01,
  KeyCtrlC = 0x03,
  KeyCtrlD = 0x04,
  KeyCtrlE = 0x05,
  KeyBell = 0x07,  ///< also Ctrl-G
  KeyCtrlG = 0x07,
  KeyBackspace = 0x08,
  KeyTab = 0x09,
  KeyNewline = 0x0A,
  KeyCtrlK = 0x0B,
  KeyCtrlL = 0x0C,
  KeyEnter = 0x0D,
  KeyCtrlR = 0x12,
  KeyCtrlU = 0x15,
  KeyCtrlW = 0x17,
  KeyCtrlY = 0x19,
  KeyCtrlZ = 0x1A,
  KeyEscape = 0x1B,
  KeyRubout = 0x7F,  ///< what many terminals send for Backspace
};

/// The keys without a character, in the order of kScanCodes.
enum class DosKey : unsigned char {
  Home, Up, PgUp, Left, Right, End, Down, PgDn, Insert, Delete,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

/// The columns of kScanCodes: which modifier key is held.
enum DosColumn : unsigned char { DosPlain, DosShiftColumn, DosCtrlColumn, DosAltColumn };

/// The DOS scan codes of the keys without a character: plain, with Shift,
/// Ctrl, Alt; one row per DosKey.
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
static_assert(sizeof kScanCodes / sizeof kScanCodes[0] == static_cast<size_t>(DosKey::F12) + 1,
              "one row of scan codes per DosKey");

/// The scan code of key with the modifier of column held.
constexpr unsigned char scan_code(DosKey key, DosColumn column = DosPlain) {
  return kScanCodes[static_cast<int>(key)][column];
}

/// The second byte of a key the program does not know.
constexpr unsigned char kUnknownScanCode = 0x00;

/// Shift-Tab.
constexpr unsigned char kShiftTabScanCode = 0x0F;

/// Ctrl-@ (a NUL typed, Ctrl-Space).
constexpr unsigned char kCtrlAtScanCode = 0x03;

/// The keyboard rows of the keys Alt gives scan codes with: each row's
/// keys and the scan code of its first; Backspace (as DEL or BS) too.
struct AltRow {
  const char* keys;
  unsigned char first;
};

/// The rows of Alt keys.
constexpr AltRow kAltRows[] = {
    {"QWERTYUIOP", 0x10}, {"ASDFGHJKL", 0x1E}, {"ZXCVBNM", 0x2C}, {"123456789", 0x78}, {"0", 0x81},
    {"\x7F", 0x0E}, {"\x08", 0x0E},
};

/// The scan code of Alt with c (a letter in either case, a digit,
/// Backspace); kUnknownScanCode for any other byte.
constexpr unsigned char alt_scan_code(unsigned char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
  for (const AltRow& row : kAltRows)
    for (int i = 0; row.keys[i]; ++i)
      if (static_cast<unsigned char>(row.keys[i]) == c) return static_cast<unsigned char>(row.first + i);
  return kUnknownScanCode;
}

/// The two bytes of a key without a character: 0x00 and scan.
inline std::string dos_key(unsigned char scan) { return std::string{'\0', static_cast<char>(scan)}; }

/// One event from the keyboard.
struct KeyEvent {
  enum Kind : unsigned char {
    Key,        ///< one key as a DOS keyboard gives it (below)
    Paste,      ///< text pasted into the terminal, in Shift-JIS; a
                ///< character Shift-JIS cannot store is a 0x00 byte
    Continued,  ///< the program was stopped and goes on, or the terminal
                ///< told late how wide it shows some characters: whatever
                ///< the screen showed may be gone; bytes is empty
    Resized,    ///< the terminal's size changed; bytes is empty
    End,        ///< standard input has ended; bytes is empty
  };
  Kind kind = End;
  /// Key: one byte, a Shift-JIS character's two bytes, or 0x00 and a scan
  /// code (0x00 0x00: a key or a character the program cannot take).
  std::string bytes;
};

#endif  // VELNORDM_TERMINAL_KEYS_H_
