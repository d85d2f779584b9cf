// Runs out of memory as the program would: an allocation far too large,
// asked for from code built as the program's own libraries are, which no
// frame catches.
#include <cstddef>
#include <cstdint>

int main() {
  volatile size_t bytes = SIZE_MAX / 4;
  char* block = new char[bytes];
  return block[0];
}
