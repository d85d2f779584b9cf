// Keys that a terminal sends as byte sequences (cursor, function and Alt
// keys), turned into DOS key bytes: 0x00 and the key's scan code.
#ifndef VELNORDM_CONSOLE_KEY_SEQUENCES_H_
#define VELNORDM_CONSOLE_KEY_SEQUENCES_H_

#include <string>

/// The second byte of a key the program does not know.
constexpr unsigned char kUnknownScanCode = 0x00;

/// A sequence being read after its Escape byte.
struct KeyDecoder {
  enum Stage { AfterEscape, Parameters, LinuxFunctionKey } stage = AfterEscape;
  bool csi = false;  ///< ESC [ (else ESC O)
  int numbers[2] = {0, 0};
  int separators = 0;
  bool any_digit = false;
};

/// How the byte just given to a decoder was taken.
enum class Decoded {
  More,       ///< the sequence goes on
  Key,        ///< the byte ended the sequence; key holds its DOS bytes
  KeyBefore,  ///< the sequence ended before the byte, which is a key of
              ///< its own; key holds the sequence's DOS bytes
};

/// Starts a sequence: the Escape byte has been read.
void start_key_sequence(KeyDecoder& d);

/// Takes the next byte of a sequence.
Decoded next_key_byte(KeyDecoder& d, unsigned char b, std::string& key);

/// No further byte came in time: key gets what the sequence so far stands
/// for (Escape alone is the Escape key).
void end_key_sequence(const KeyDecoder& d, std::string& key);

#endif  // VELNORDM_CONSOLE_KEY_SEQUENCES_H_
