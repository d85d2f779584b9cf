// velnordm: a personal Russian-Japanese vocabulary at the console.
#include "app/main_menu.h"
#include "console/console.h"
#include "console/program_end.h"
#include "wordfile/file.h"

int main() {
  prepare_file_writes();
  console_start();
  main_menu();
  end_program(0);
}
