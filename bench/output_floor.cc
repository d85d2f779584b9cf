// The floor of showing many hits into a file: writes to standard output
// what a search shows when every hit is answered with an unknown key, and
// does nothing else.  The word file named by the first argument is read in
// blocks of 128 KiB; each occurrence of the word (the second argument,
// which holds no newline) is a hit, shown as the mark (the third
// argument), the rest of its line without the CR LF, the prompt and the
// answer x, all gathered in 128 KiB and written as it fills.  The word is
// looked for once over the whole lines of each block, and each hit's line
// end once behind it.  Nothing is checked: not where a character begins,
// no lone CR, no NUL, no Ctrl-Z, no key read.  Exits with 1 when the file
// cannot be read or the output written, 2 on wrong arguments.
#include <fcntl.h>
#include <string.h>  // memrchr
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>
#include <string>

namespace {

constexpr char kPrompt[] = "\r\n\r\ncontinue(y/n)?\r\n";
constexpr char kAnswer[] = "x\r\nUnknown option.\a\r\n";

char out[131072];
size_t used = 0;

bool flush() {
  for (size_t done = 0; done < used;) {
    ssize_t n = write(STDOUT_FILENO, out + done, used - done);
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  used = 0;
  return true;
}

bool put(const char* p, size_t n) {
  if (used + n > sizeof out && !flush())
    return false;
  if (n > sizeof out)
    return write(STDOUT_FILENO, p, n) == static_cast<ssize_t>(n);
  std::memcpy(out + used, p, n);
  used += n;
  return true;
}

/// The first occurrence of the m bytes at w (m > 0) among the n bytes at
/// t; null for none.  Sixteen places at a time are tested for the word's
/// first and last bytes, and only where both stand is the word compared.
const char* find(const char* t, size_t n, const char* w, size_t m) {
  if (n < m)
    return nullptr;
  size_t last = n - m;  // the last place the word can begin
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(w[0]), final = _mm_set1_epi8(w[m - 1]);
  for (; i + 16 <= last + 1; i += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + m - 1));
    unsigned bits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, final))));
    for (; bits; bits &= bits - 1) {
      size_t at = i + static_cast<size_t>(__builtin_ctz(bits));
      if (std::memcmp(t + at, w, m) == 0)
        return t + at;
    }
  }
#endif
  for (; i <= last; ++i) {
    if (t[i] == w[0] && std::memcmp(t + i, w, m) == 0)
      return t + i;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || !argv[2][0])
    return 2;
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0)
    return 1;
  const std::string word = argv[2], mark = argv[3];
  // A block is read behind the unfinished line of the one before, as far
  // as the room goes; a line longer than a block is cut where the block
  // ends.
  constexpr size_t kBlock = 131072;
  static char text[2 * kBlock];
  size_t held = 0;
  for (;;) {
    size_t room = sizeof text - held;
    ssize_t got = read(fd, text + held, room < kBlock ? room : kBlock);
    if (got < 0)
      return 1;
    if (got == 0)
      break;
    held += static_cast<size_t>(got);
    // The whole lines: the word found across them, each hit's line end
    // found behind it.
    const void* last = memrchr(text, '\n', held);
    const char* end = last ? static_cast<const char*>(last) + 1 : held >= kBlock ? text + held : text;
    for (const char* p = text;;) {
      const char* h = find(p, static_cast<size_t>(end - p), word.data(), word.size());
      if (!h)
        break;
      const char* lf = static_cast<const char*>(std::memchr(h, '\n', static_cast<size_t>(end - h)));
      const char* line_end = !lf ? end : lf[-1] == '\r' ? lf - 1 : lf;
      if (!put(mark.data(), mark.size()) || !put(h, static_cast<size_t>(line_end - h)) ||
          !put(kPrompt, sizeof kPrompt - 1) || !put(kAnswer, sizeof kAnswer - 1))
        return 1;
      p = h + word.size();
    }
    held -= static_cast<size_t>(end - text);
    std::memmove(text, end, held);
  }
  return flush() ? 0 : 1;
}
