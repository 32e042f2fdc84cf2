#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Text that must be shown exactly, on one line: a query cell, a path in a log
// or status line, a JSON document for a terminal. Invalid UTF-8 is read as
// U+FFFD, so every result is valid UTF-8.
namespace LineEscapes {

// Whether a scalar is written as an escape: it would take a terminal off the
// line it writes or reorder what follows it, or it shows as nothing. That is a
// line break (U+000A to U+000D, U+0085, U+2028, U+2029), a tab or another
// control character (C0, DEL, C1, U+FFFE, U+FFFF), or an invisible format
// character (general category Cf: the bidirectional marks, embeddings,
// overrides and isolates, U+200B, U+2060, U+FEFF, U+00AD, the tag characters
// and the like) other than the two joiners U+200C and U+200D, which shape the
// letters and emoji around them.
bool escapes(char32_t scalar);

// The text on one line that reads back exactly: a backslash is doubled and
// each scalar that `escapes` is written as an escape ("\t", "\n", "\r",
// "\x1b" below U+0080, "\u202e" up to U+FFFF, "\U000e0001" above);
// everything else is kept.
std::string escaped(std::string_view text);

// The text with each scalar for which `escape` gives a text written as that
// text, the others kept.
std::string withEscapes(std::string_view text, const std::function<std::optional<std::string>(char32_t)>& escape);

}  // namespace LineEscapes
