// shift_jis_literals SOURCE COPY: writes COPY, the C++ source SOURCE with
// its narrow texts in Shift-JIS, for compilers that cannot recode string
// literals.  The copy starts with a #line naming SOURCE, so messages and
// __FILE__ point at the source itself.  Status 1, and no copy, when a
// text cannot be written in Shift-JIS or a file cannot be read or written.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "tools/shift_jis_literals.h"

namespace {

// `path` as a string literal of a #line directive.
std::string quoted_path(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: shift_jis_literals SOURCE COPY\n";
    return 2;
  }
  std::string source = argv[1], copy = argv[2];
  std::ifstream in(source, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::cerr << "shift_jis_literals: cannot read " << source << "\n";
    return 1;
  }
  std::string rewritten;
  try {
    rewritten = shift_jis_literals(text.str());
  } catch (const std::runtime_error& e) {
    std::cerr << source << ":" << e.what() << "\n";
    return 1;
  }
  // Written beside the copy and renamed over it: a compiler reading the
  // copy meanwhile sees the old one or the new one whole.
  std::string part = copy + ".part" + std::to_string(getpid());
  {
    std::ofstream out(part, std::ios::binary);
    out << "#line 1 " << quoted_path(source) << "\n" << rewritten;
    out.close();
    if (!out) {
      std::remove(part.c_str());
      std::cerr << "shift_jis_literals: cannot write " << part << "\n";
      return 1;
    }
  }
  if (std::rename(part.c_str(), copy.c_str()) != 0) {
    std::remove(part.c_str());
    std::cerr << "shift_jis_literals: cannot write " << copy << "\n";
    return 1;
  }
  return 0;
}
