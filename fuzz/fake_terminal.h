// The terminal's way in for fuzzing, over the fuzzer's platform: standard
// input is a byte string given by the fuzz target, delivered as a pipe
// delivers it (a line at a time, of a line longer than a chosen size only
// its first part), or as the keyboard's events.  It stands in for the
// terminal's reader (terminal_start, terminal_read_event,
// terminal_stream_key, terminal_read_line, terminal_restore,
// terminal_check_signals, terminal_text_from_system) and for the platform (platform.h), under the
// terminal's real way out.
#ifndef VELNORDM_FUZZ_FAKE_TERMINAL_H_
#define VELNORDM_FUZZ_FAKE_TERMINAL_H_

#include <cstddef>
#include <cstdint>

#include "terminal/terminal.h"

/// Standard input from now on: size bytes at data, lines delivered with at
/// most part_size bytes, the rest of a longer line dropped.  With
/// unstorable_ff, a line holding the byte 0xFF is one that Shift-JIS cannot
/// store.
void fake_terminal_input(const uint8_t* data, size_t size, size_t part_size, bool unstorable_ff);

/// How many bytes of standard input have not been delivered yet.
size_t fake_terminal_left();

/// From now on standard input is a terminal (console) or a stream, and the
/// terminal's rows have columns columns (0: it cannot tell).  On a
/// terminal the bytes are keyboard events, as fake_terminal_event reads
/// them.
void fake_terminal_console(bool console, int columns);

/// One keyboard event of the fake terminal from the bytes at *data, which
/// it consumes: 0xFF begins a paste that the next 0xFF ends; 0xFD is a stop
/// and continue; 0xFE a resize that takes a column off the rows; 0x00 and
/// the byte behind it are a key without a character; a Shift-JIS lead
/// byte and the byte behind it are a character; any other byte is a key.
/// The end of the bytes is the end of input.
KeyEvent fake_terminal_event(const uint8_t** data, size_t* left);

/// Columns of the fake terminal's rows now.
int fake_terminal_columns();

#endif  // VELNORDM_FUZZ_FAKE_TERMINAL_H_
