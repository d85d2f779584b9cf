// Loaded into the program under test ahead of the C library: the system
// has no conversion to or from Shift-JIS, as where its converter modules
// are missing.
#include <dlfcn.h>
#include <errno.h>
#include <iconv.h>
#include <string.h>

extern "C" iconv_t iconv_open(const char* to, const char* from) {
  if (strstr(to, "CP932") || strstr(from, "CP932") || strstr(to, "SHIFT") || strstr(from, "SHIFT") ||
      strstr(to, "SJIS") || strstr(from, "SJIS")) {
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(-1);
  }
  using Open = iconv_t (*)(const char*, const char*);
  static Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "iconv_open"));
  return real(to, from);
}
