#include "console/terminal_output.h"

#include <string>

#include "console/terminal.h"

namespace {

std::string gathered;

}  // namespace

void output_gather(const char* bytes, size_t n) {
  if (gathered.empty() && n >= kGatheredPiece) {
    terminal_write_raw(bytes, n);  // large enough as it is
    return;
  }
  gathered.append(bytes, n);
  if (gathered.size() >= kGatheredPiece) output_hand_over();
}

void output_hand_over() {
  if (gathered.empty()) return;
  // Taken out first: the platform may end the program in the middle (a
  // signal while it waits), and the way out hands over again.
  std::string out;
  out.swap(gathered);
  terminal_write_raw(out.data(), out.size());
  out.clear();
  if (gathered.empty()) gathered.swap(out);  // keeps its room
}

bool output_waiting() { return !gathered.empty(); }

void output_drop() { gathered.clear(); }
