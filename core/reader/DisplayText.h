#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/LineEscapes.h"

// Names of processes, apps, simulator devices and files, and the notes users
// type, come from outside and can hold anything: line breaks, control and
// bidirectional-override characters, invisible characters, stray joiners,
// thousands of combining marks, or nothing visible at all. These functions
// turn such text into something safe to show, with fixed marks for what was
// removed or cut and a readable placeholder where a name would show as
// nothing. Input that is not valid UTF-8 is read with U+FFFD in place of each
// bad sequence, so every result is valid UTF-8.
namespace DisplayText {

// Shown in place of line breaks in one-line text: U+00A0, U+23CE, U+00A0.
inline constexpr std::string_view lineBreakMark = "\u00A0\u23CE\u00A0";
// The name of an empty name.
inline constexpr std::string_view noName = "\u27E8no name\u27E9";
// Appended where text was cut.
inline constexpr std::string_view ellipsis = "\u2026";

enum class ScalarClass { lineBreak, tab, control, invisible, joiner, variationSelector, ordinary };

// The class of one Unicode scalar; the first class that matches wins.
ScalarClass scalarClass(char32_t scalar);

// Whether a scalar would take a terminal off the line, reorder what follows
// it or show as nothing; `sanitized` replaces or drops each of them. Where a
// value must be shown exactly, such as a query cell, `escaped` writes them as
// escapes.
using LineEscapes::escaped;
using LineEscapes::escapes;
using LineEscapes::withEscapes;

// The text's Unicode scalars in order (U+FFFD for each invalid UTF-8 sequence).
std::u32string scalars(std::string_view text);

// True when some scalar lacks the White_Space property; false for empty text.
bool hasVisibleScalar(std::string_view text);

// The text with control characters replaced, invisible ones dropped, tabs as
// spaces, joiners and variation selectors kept only where they join or
// select something, and line breaks kept as "\n" or shown as one
// `lineBreakMark` per run between visible text.
std::string sanitized(std::string_view text, bool keepingLineBreaks);

// At most `maxCharacters` characters (grapheme clusters, the limit raised to
// at least 1) and 4 × that many scalars; a cut text ends in "…". No limit:
// the text unchanged.
std::string truncated(std::string_view text, std::optional<int64_t> maxCharacters);

std::string cleaned(std::string_view text, std::optional<int64_t> maxCharacters, bool keepingLineBreaks);

std::string singleLine(std::string_view text, std::optional<int64_t> maxCharacters = std::nullopt);

// The form for names: one line, cut to the limit, never blank. A name with
// nothing visible becomes `noName` or a list of its scalars such as
// "⟨U+0020 U+0020⟩"; a real name that looks like such a placeholder is put in
// curly double quotes.
std::string name(std::string_view text, std::optional<int64_t> maxCharacters = std::nullopt);

struct Lines {
  std::string text;
  bool truncated = false;

  friend bool operator==(const Lines&, const Lines&) = default;
};

// The form for multi-line text such as notes: at most `maxLines` lines of at
// most `maxLineCharacters` characters each; `truncated` tells whether
// anything was cut.
Lines lines(std::string_view text, int64_t maxLines, int64_t maxLineCharacters);

}  // namespace DisplayText
