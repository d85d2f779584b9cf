// The rewriter: a small lexer that knows comments, identifiers, numbers
// and literals, and converts characters with iconv.
#include "tools/shift_jis_literals.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace {

bool identifier_start(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}

bool identifier_char(char c) { return identifier_start(c) || (c >= '0' && c <= '9'); }

bool digit(char c) { return c >= '0' && c <= '9'; }

// The length of the UTF-8 character led by `lead`, 0 for a byte that leads
// none.
size_t utf8_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

struct Rewriter {
  std::string_view in;
  size_t at = 0;
  std::string out;
  iconv_t cd;

  [[noreturn]] void fail(size_t where, const std::string& what) const {
    long line = 1 + std::count(in.begin(), in.begin() + static_cast<long>(where), '\n');
    throw std::runtime_error(std::to_string(line) + ": " + what);
  }

  // The UTF-8 character at `at` as octal escapes of its Shift-JIS bytes.
  void convert_character() {
    size_t length = utf8_length(static_cast<unsigned char>(in[at]));
    bool whole = length > 0 && at + length <= in.size();
    for (size_t k = 1; whole && k < length; ++k)
      whole = (static_cast<unsigned char>(in[at + k]) & 0xC0) == 0x80;
    if (!whole) fail(at, "bytes that are not UTF-8 in a text");
    char bytes[8];
    char* src = const_cast<char*>(in.data() + at);
    size_t src_left = length;
    char* dst = bytes;
    size_t dst_left = sizeof bytes;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1) ||
        iconv(cd, nullptr, nullptr, &dst, &dst_left) == static_cast<size_t>(-1)) {
      if (errno == EILSEQ)
        fail(at, "\"" + std::string(in.substr(at, length)) + "\" has no Shift-JIS form");
      fail(at, "bytes that are not UTF-8 in a text");
    }
    for (char* b = bytes; b < dst; ++b) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned char>(*b));
      out += escape;
    }
    at += length;
  }

  // Copies the bytes up to `end`.
  void copy_to(size_t end) {
    out.append(in.substr(at, end - at));
    at = end;
  }

  // A comment from `at`, copied as it is.
  void comment() {
    size_t end;
    if (in[at + 1] == '*') {
      end = in.find("*/", at + 2);
      end = end == std::string_view::npos ? in.size() : end + 2;
    } else {
      end = at + 2;
      // A backslash at the end of the line carries the comment on.
      while (end < in.size() && !(in[end] == '\n' && in[end - 1] != '\\' &&
                                  !(in[end - 1] == '\r' && in[end - 2] == '\\')))
        ++end;
    }
    copy_to(end);
  }

  // A quoted literal from its opening quote at `at`; it ends at its closing
  // quote or, unclosed, at the end of the line.
  void quoted(bool narrow) {
    char quote = in[at];
    out += quote;
    ++at;
    while (at < in.size()) {
      char c = in[at];
      if (c == '\n') return;
      if (c == quote) {
        out += c;
        ++at;
        return;
      }
      if (c == '\\' && at + 1 < in.size()) {
        size_t length = std::max<size_t>(1, utf8_length(static_cast<unsigned char>(in[at + 1])));
        copy_to(std::min(in.size(), at + 1 + length));
      } else if (narrow && static_cast<unsigned char>(c) >= 0x80) {
        convert_character();
      } else {
        out += c;
        ++at;
      }
    }
  }

  // A raw string from its opening quote at `at`.  A narrow one's non-ASCII
  // characters cannot be escaped inside it, so the string is cut around
  // them: R"d(a)d" "\ooo" R"d(b)d", one string once concatenated.  Returns
  // false, consuming nothing, where no raw string starts.
  bool raw(bool narrow) {
    size_t open = in.find('(', at + 1);
    if (open == std::string_view::npos || open - at - 1 > 16) return false;
    std::string_view delimiter = in.substr(at + 1, open - at - 1);
    for (char c : delimiter)
      if (c == ' ' || c == ')' || c == '\\' || c == '\t' || c == '\n' || c == '"') return false;
    std::string closing = ")" + std::string(delimiter) + "\"";
    size_t close = in.find(closing, open + 1);
    if (close == std::string_view::npos) return false;
    size_t end = close + closing.size();
    if (!narrow) {
      copy_to(end);
      return true;
    }
    copy_to(open + 1);
    while (at < close) {
      if (static_cast<unsigned char>(in[at]) < 0x80) {
        out += in[at++];
        continue;
      }
      out += closing + " \"";
      while (at < close && static_cast<unsigned char>(in[at]) >= 0x80) convert_character();
      out += "\" R\"" + std::string(delimiter) + "(";
    }
    copy_to(end);
    return true;
  }

  // An identifier, or the encoding prefix of the literal that follows it.
  void identifier() {
    size_t end = at;
    while (end < in.size() && identifier_char(in[end])) ++end;
    std::string_view word = in.substr(at, end - at);
    copy_to(end);
    if (at >= in.size() || (in[at] != '"' && in[at] != '\'')) return;
    bool is_raw = !word.empty() && word.back() == 'R' && in[at] == '"';
    std::string_view encoding = is_raw ? word.substr(0, word.size() - 1) : word;
    if (encoding != "" && encoding != "u8" && encoding != "u" && encoding != "U" &&
        encoding != "L")
      return;  // a name before a literal of its own, not its prefix
    if (is_raw)
      raw(encoding.empty());  // not a raw string after all: a plain one follows
    else
      quoted(encoding.empty());
  }

  // A number, digit separators and exponent signs included.
  void number() {
    size_t end = at + 1;
    while (end < in.size()) {
      char c = in[end];
      if (identifier_char(c) || c == '.')
        ++end;
      else if (c == '\'' && end + 1 < in.size() && identifier_char(in[end + 1]))
        end += 2;
      else if ((c == '+' || c == '-') && std::string_view("eEpP").find(in[end - 1]) !=
                                             std::string_view::npos)
        ++end;
      else
        break;
    }
    copy_to(end);
  }

  void run() {
    while (at < in.size()) {
      char c = in[at];
      char next = at + 1 < in.size() ? in[at + 1] : '\0';
      if (c == '/' && (next == '/' || next == '*'))
        comment();
      else if (identifier_start(c))
        identifier();
      else if (digit(c) || (c == '.' && digit(next)))
        number();
      else if (c == '"' || c == '\'')
        quoted(true);
      else
        copy_to(at + 1);
    }
  }
};

}  // namespace

std::string shift_jis_literals(std::string_view source) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error("iconv has no converter from UTF-8 to CP932");
  Rewriter rewriter{source, 0, {}, cd};
  try {
    rewriter.run();
  } catch (...) {
    iconv_close(cd);
    throw;
  }
  iconv_close(cd);
  return rewriter.out;
}
