// Output gathered on its way to standard output and handed over in large
// pieces: when the program is about to wait for input, when it ends, when
// another program is to write, and whenever much has been gathered.  So
// every prompt is on the display before the following read, and a long
// output costs few writes.  Portable; the platform writes (terminal.h).
#ifndef VELNORDM_CONSOLE_TERMINAL_OUTPUT_H_
#define VELNORDM_CONSOLE_TERMINAL_OUTPUT_H_

#include <cstddef>

/// Gathered output is handed over once it holds this much.
constexpr size_t kGatheredPiece = 65536;

/// Adds bytes ready for standard output (in its encoding) to what is
/// gathered; hands everything over once kGatheredPiece is reached.
void output_gather(const char* bytes, size_t n);

/// True when output is gathered and not handed over yet.
bool output_waiting();

/// Hands over everything gathered now.
void output_hand_over();

/// Drops what is gathered (for running the program again in one process).
void output_drop();

#endif  // VELNORDM_CONSOLE_TERMINAL_OUTPUT_H_
