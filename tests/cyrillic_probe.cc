// Drives read_cyrillic_line for the tests: "cyrillic_probe CAPACITY" asks
// for a line again and again, and after each shows the result on a line of
// its own: "TEXT" or "NOTEXT", then the stored bytes up to the first NUL in
// hex ("TEXT 84 70"), and "OVERRUN" when a byte behind the buffer changed.
// The program ends when its input ends.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cyrillic_input.h"

namespace {

constexpr unsigned char kFill = 0xA5;  // what the buffer holds before a call
constexpr size_t kGuard = 16;          // bytes watched behind the buffer

std::string describe(LineResult result, const std::vector<unsigned char>& bytes,
                     size_t capacity) {
  std::string line = result == LineResult::Text ? "TEXT" : "NOTEXT";
  for (size_t i = 0; i < capacity && bytes[i] != 0; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02x", bytes[i]);
    line += hex;
  }
  for (size_t i = capacity; i < bytes.size(); ++i)
    if (bytes[i] != kFill) {
      line += " OVERRUN";
      break;
    }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  size_t capacity = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  console_start();
  for (;;) {
    std::vector<unsigned char> bytes(capacity + kGuard, kFill);
    write_text("> ");
    LineResult result = read_cyrillic_line(reinterpret_cast<char*>(bytes.data()), capacity);
    write_line(describe(result, bytes, capacity).c_str());
  }
}
