#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Text that must be shown exactly, on one line: a query cell, a path in a log
// or status line, a JSON document for a terminal. Invalid UTF-8 is read as
// U+FFFD, so every result is valid UTF-8.
namespace LineEscapes {

// Whether a scalar would take a terminal off the line it writes or reorder
// what follows it: a line break (U+000A to U+000D, U+0085, U+2028, U+2029), a
// tab or another control character (C0, DEL, C1, U+FFFE, U+FFFF), or a
// bidirectional embedding, override or isolate control (U+202A to U+202E,
// U+2066 to U+2069).
bool movesOffLine(char32_t scalar);

// The text on one line that reads back exactly: a backslash is doubled and
// each scalar that `movesOffLine` is written as an escape ("\t", "\n", "\r",
// "\x1b" below U+0080, "\u0085", "\u202e" above); everything else is kept.
std::string escaped(std::string_view text);

// The text with each scalar for which `escape` gives a text written as that
// text, the others kept.
std::string withEscapes(std::string_view text, const std::function<std::optional<std::string>(char32_t)>& escape);

}  // namespace LineEscapes
