// Rewriting a C++ source so that its narrow texts are Shift-JIS whatever
// the compiler: the build's answer to compilers that cannot recode string
// literals themselves.
#pragma once

#include <string>
#include <string_view>

/// The C++ source `source` with every non-ASCII character of its plain
/// narrow string and character literals (raw strings too) written as
/// three-digit octal escapes of its Shift-JIS (code page 932) bytes; u8, u,
/// U and L literals, comments, escapes already written and everything else
/// kept byte for byte, lines where they were.  Throws std::runtime_error
/// "LINE: what" for a character code page 932 lacks or for bytes that are
/// not UTF-8.
std::string shift_jis_literals(std::string_view source);
