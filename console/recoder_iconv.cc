// The recoder over iconv.
#include "console/recoder.h"

#include <iconv.h>

#include <cerrno>

#include "console/codeset.h"

namespace {

const char kSjisName[] = "CP932";

// Runs one iconv conversion over the whole of in.  Returns false at the
// first character that cannot be converted; with replace set, that
// character becomes '?' instead and the conversion goes on.
bool convert(void* handle, const std::string& in, std::string& out, bool replace,
             bool sjis_input) {
  out.clear();
  if (!handle) {
    out = in;
    return true;
  }
  iconv_t cd = static_cast<iconv_t>(handle);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  bool all = true;
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  // Converted straight into out, which grows as it fills: each call of
  // iconv costs much more than the bytes it converts when its room is small.
  size_t used = 0;
  while (src_left > 0) {
    if (out.size() - used < 64) out.resize(used + src_left * 2 + 64);
    char* dst = out.data() + used;
    size_t dst_left = out.size() - used;
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    used = static_cast<size_t>(dst - out.data());
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    all = false;
    out.resize(used);
    if (!replace) return false;
    // Skip the character that could not be converted.
    size_t skip = 1;
    if (sjis_input && src_left >= 2 && is_sjis_lead(static_cast<unsigned char>(src[0])) &&
        is_sjis_trail(static_cast<unsigned char>(src[1])))
      skip = 2;
    src += skip;
    src_left -= skip;
    out += '?';
    ++used;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(used);
  char buf[64];
  char* dst = buf;
  size_t dst_left = sizeof buf;
  iconv(cd, nullptr, nullptr, &dst, &dst_left);
  out.append(buf, static_cast<size_t>(dst - buf));
  return all;
}

}  // namespace

bool open_recoder(Recoder& r, const std::string& codeset) {
  r = Recoder{};
  if (is_shift_jis_codeset(codeset)) return true;
  iconv_t to = iconv_open(kSjisName, codeset.c_str());
  iconv_t from = iconv_open(codeset.c_str(), kSjisName);
  if (to == reinterpret_cast<iconv_t>(-1) || from == reinterpret_cast<iconv_t>(-1)) {
    if (to != reinterpret_cast<iconv_t>(-1)) iconv_close(to);
    if (from != reinterpret_cast<iconv_t>(-1)) iconv_close(from);
    return false;
  }
  r.pass_through = false;
  r.utf8 = is_utf8_codeset(codeset);
  r.to_sjis = to;
  r.from_sjis = from;
  return true;
}

void close_recoder(Recoder& r) {
  if (r.to_sjis) iconv_close(static_cast<iconv_t>(r.to_sjis));
  if (r.from_sjis) iconv_close(static_cast<iconv_t>(r.from_sjis));
  r = Recoder{};
}

bool recode_from_sjis(Recoder& r, const std::string& in, std::string& out) {
  return convert(r.from_sjis, in, out, true, true);
}

bool recode_to_sjis(Recoder& r, const std::string& in, std::string& out) {
  return convert(r.to_sjis, in, out, false, false);
}
