// velnordm: a personal Russian-Japanese vocabulary at the console.
#include <cstdio>
#include <cstring>

#include "app/main_menu.h"
#include "console/console.h"
#include "console/program_end.h"
#include "wordfile/file.h"

namespace {

// Plain ASCII, so that it reads right on a terminal of any encoding.
const char kUsage[] =
    "Usage: velnordm [--help | --version]\n"
    "Builds and searches a personal Russian-Japanese vocabulary, kept in\n"
    "Shift-JIS word files, through single-key menus at the console.\n"
    "\n"
    "Keys of the main menu:\n"
    "  a  append words to a word file\n"
    "  n  create a new word file\n"
    "  s  search a word file for a Russian word\n"
    "  j  search a word file for a Japanese word\n"
    "  r  run a command line through the command interpreter, then end\n"
    "  q  quit\n"
    "\n"
    "Options:\n"
    "  --help     show this text and end\n"
    "  --version  show the name and version and end\n"
    "Any other argument is ignored: the main menu starts.\n"
    "\n"
    "The manual: man velnordm (installed) or man -l build/velnordm.1 (built)\n";

const char kVersion[] = "velnordm " VELNORDM_VERSION "\n";

// Writes text to standard output: status 0, or 1 when it cannot be written.
int show(const char* text) {
  if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "velnordm: cannot write to standard output\n");
    return 1;
  }
  return 0;
}

// The text the arguments ask for: the first --help or --version among
// them; none when they ask for neither, and the menu starts.
const char* asked_text(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) return kUsage;
    if (std::strcmp(argv[i], "--version") == 0) return kVersion;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* text = asked_text(argc, argv)) return show(text);
  prepare_file_writes();
  console_start();
  main_menu();
  end_program(0);
}
