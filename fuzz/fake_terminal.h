// A console backend for fuzzing: standard input is a byte string given by
// the fuzz target, delivered as a pipe delivers it (a line at a time, of a
// line longer than a chosen size only its first part).
#ifndef VELNORDM_FUZZ_FAKE_TERMINAL_H_
#define VELNORDM_FUZZ_FAKE_TERMINAL_H_

#include <cstddef>
#include <cstdint>

/// Standard input from now on: size bytes at data, lines delivered with at
/// most part_size bytes, the rest of a longer line dropped.  With
/// unstorable_ff, a line holding the byte 0xFF is one that Shift-JIS cannot
/// store.
void fake_terminal_input(const uint8_t* data, size_t size, size_t part_size, bool unstorable_ff);

/// How many bytes of standard input have not been delivered yet.
size_t fake_terminal_left();

#endif  // VELNORDM_FUZZ_FAKE_TERMINAL_H_
