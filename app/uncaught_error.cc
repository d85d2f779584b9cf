// What ends the program when an error is thrown and nothing catches it
// (memory running out, say): one line on standard error with the error's
// own text, then abort, as the C++ runtime's handler does.  This one takes
// the runtime's place in the link because that one names the error's type
// through a demangler of some 50 KiB, code that would be mapped and
// resident whenever the program runs.
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  const char* what = nullptr;
  if (std::exception_ptr error = std::current_exception()) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
  }
  if (what)
    std::fprintf(stderr, "velnordm: ended by an error not handled: %s\n", what);
  else
    std::fputs("velnordm: ended by an error not handled\n", stderr);
  std::abort();
}

}  // namespace __gnu_cxx
