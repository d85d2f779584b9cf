/*
 * Works out, from plain values and with no console calls, how an early wrap shifts the cursor and
 * which characters need measuring. note_write_end sets the pending flag; the next line end or
 * cursor move uses it up, so one wrap is never counted twice. The measuring functions only read
 * the DisplayLine, so its waiting lead byte stays as it was.
 */
#include "terminal/console_screen.h"

#include <algorithm>
#include <utility>

#include "text/byte_rules.h"

namespace {

// Adds a character to out, unless its columns are known or it is there
// already.
void add_unknown(const DisplayLine& line, std::vector<std::string>& out, std::string character) {
  if (line.known_widths.count(character)) return;
  if (std::find(out.begin(), out.end(), character) != out.end()) return;
  out.push_back(std::move(character));
}

}  // namespace

bool may_wrap_at_once(std::string_view written) {
  return !written.empty() && static_cast<unsigned char>(written.back()) >= 0x20;
}

void note_write_end(ConsoleWrap& wrap, int column) { wrap.pending = column == 0; }

size_t line_end_done(ConsoleWrap& wrap, const std::string& sjis) {
  size_t done = wrap.pending && sjis.compare(0, 2, "\r\n") == 0 ? 2 : 0;
  // Cleared even when no line end matched, so a later one is sent in full.
  wrap.pending = false;
  return done;
}

ConsoleCell cursor_target(ConsoleWrap& wrap, ConsoleCell cursor, ConsoleCell size, int rows, int to) {
  int row = cursor.row + rows;
  // The wrap has already moved the cursor down a row: from row 6, one up means 6 - 1 - 1 = 4.
  if (wrap.pending) --row;
  wrap.pending = false;
  if (row < 0) row = 0;
  if (row >= size.row) row = size.row - 1;
  ConsoleCell at;
  at.column = to < size.column ? to : size.column - 1;
  at.row = row;
  return at;
}

unsigned long cells_to_end(ConsoleCell at, ConsoleCell size) {
  return static_cast<unsigned long>((size.row - at.row) * size.column - at.column);
}

bool is_measured_character(const std::string& sjis) {
  return !(sjis.size() == 1 && static_cast<unsigned char>(sjis[0]) < 0x80);
}

std::vector<std::string> characters_to_measure(const DisplayLine& line, const char* bytes, size_t n) {
  std::vector<std::string> out;
  int lead = line.pending_lead;
  for (size_t i = 0; i < n; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (lead >= 0) {
      bool trail = is_sjis_trail(b);
      if (trail) add_unknown(line, out, std::string{static_cast<char>(lead), static_cast<char>(b)});
      lead = -1;
      // Without a trail byte the lead is dropped and b is judged afresh below.
      if (trail) continue;
    }
    if (is_sjis_lead(b)) lead = b;
    else if (b >= 0x80) add_unknown(line, out, std::string(1, static_cast<char>(b)));
  }
  return out;
}

int measured_columns(const std::string& sjis, ConsoleCell after) {
  // Column 0 or another row gives no usable width, so the byte count decides.
  if (after.row == 0 && after.column > 0) return after.column;
  return sjis.size() == 2 ? 2 : 1;
}
