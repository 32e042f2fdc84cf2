/*
 * Makes arbitrary text safe to display. Each scalar is classified, invisible ones are dropped and
 * controls are replaced. Joiners and variation selectors are kept only next to non-ASCII scalars.
 * Line breaks become either a line feed or one visible marker. Results are then cut by grapheme
 * characters and scalar count, ending in `ellipsis`. `name` adds placeholders for empty or blank
 * names, and `lines` caps both the line count and each line's length.
 */
#include "core/reader/DisplayText.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>

#include "base/Numeric.h"
#include "base/UnicodeText.h"

namespace DisplayText {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kLineFeed = 0x0A;
constexpr char32_t kCarriageReturn = 0x0D;

// Inclusive ranges of scalars.
struct Range {
  char32_t first;
  char32_t last;
};

// These are tested after the line-break and control checks in `scalarClass`, so sanitizing drops
// them silently.
constexpr std::array<Range, 15> kInvisible{{
    {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
    {0x180E, 0x180E}, {0x200B, 0x200B}, {0x200E, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x206F},
    {0x3164, 0x3164}, {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF9, 0xFFFB}, {0xE0000, 0xE007F},
}};

template <size_t N>
bool inRanges(const std::array<Range, N>& ranges, char32_t scalar) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [scalar](const Range& range) { return scalar >= range.first && scalar <= range.last; });
}

// Returns false for an empty view or one that is all whitespace.
bool hasVisible(std::u32string_view scalars) {
  return std::any_of(scalars.begin(), scalars.end(), [](char32_t scalar) { return !UnicodeText::isWhiteSpace(scalar); });
}

// Lets a variation selector survive after these ASCII scalars, as well as after non-ASCII ones.
bool isKeycapBase(char32_t scalar) { return (scalar >= U'0' && scalar <= U'9') || scalar == U'#' || scalar == U'*'; }

// The scalars of valid UTF-8: every byte that does not continue a sequence.
uint64_t scalarCount(std::string_view valid) {
  // Counts lead bytes only. For example, "é" is two bytes and the second is a continuation byte,
  // so it counts as one scalar.
  return static_cast<uint64_t>(
      std::count_if(valid.begin(), valid.end(), [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

// Cuts valid UTF-8 to the limit; see `truncated`.
std::string truncatedValid(std::string valid, int64_t maxCharacters) {
  // A limit of zero or below is raised to 1, so the result is then just the ellipsis. The scalar
  // cap is four times the character limit, and the saturating multiply keeps a huge limit from
  // wrapping.
  const uint64_t limit = static_cast<uint64_t>(std::max<int64_t>(maxCharacters, 1));
  const uint64_t scalarLimit = Numeric::saturatingMultiply(4, limit);
  const std::vector<std::string_view> characters = UnicodeText::characters(valid);
  // Text that already fits is returned unchanged, with no ellipsis.
  if (characters.size() <= limit && scalarCount(valid) <= scalarLimit) {
    return valid;
  }
  size_t keptBytes = 0;
  uint64_t keptScalars = 0;
  uint64_t keptCharacters = 0;
  for (std::string_view character : characters) {
    const uint64_t scalars = scalarCount(character);
    // Stopping one below each limit leaves room for the ellipsis. With limit 5, "abcdefg" keeps
    // "abcd" and becomes "abcd…", which is five characters. The loop stops at the first character
    // that does not fit, even if a later one would.
    if (keptCharacters + 1 > limit - 1 || keptScalars + scalars > scalarLimit - 1) {
      break;
    }
    keptBytes += character.size();
    keptScalars += scalars;
    ++keptCharacters;
  }
  // Cutting at the end of a whole character keeps the UTF-8 valid.
  valid.resize(keptBytes);
  valid += ellipsis;
  return valid;
}

std::u32string sanitizedScalars(std::u32string_view input, bool keepingLineBreaks) {
  std::u32string out;
  out.reserve(input.size());
  // `last` is the previously emitted scalar and is reset to 0 at each break. `atLineStart` is true
  // at the start and after every break.
  char32_t last = 0;
  bool pendingBreak = false;
  bool atLineStart = true;
  const auto emit = [&](char32_t scalar) {
    // All breaks since the last emitted scalar produce one marker. Leading breaks produce none
    // because `out` is still empty, and trailing breaks produce none because nothing is emitted
    // after them.
    if (pendingBreak && !out.empty()) {
      out += U"\u00A0\u23CE\u00A0";
    }
    out.push_back(scalar);
    last = scalar;
    pendingBreak = false;
    atLineStart = false;
  };
  for (size_t index = 0; index < input.size(); ++index) {
    const char32_t scalar = input[index];
    switch (scalarClass(scalar)) {
      case ScalarClass::lineBreak:
        if (keepingLineBreaks) {
          out.push_back(kLineFeed);
          // CR followed by LF collapses to a single line feed.
          if (scalar == kCarriageReturn && index + 1 < input.size() && input[index + 1] == kLineFeed) {
            ++index;
          }
        } else {
          pendingBreak = true;
        }
        // Resetting these means a joiner or selector right after a break is dropped.
        last = 0;
        atLineStart = true;
        break;
      case ScalarClass::tab:
        emit(U' ');
        break;
      case ScalarClass::control:
        emit(kReplacement);
        break;
      case ScalarClass::invisible:
        break;
      case ScalarClass::joiner: {
        // A joiner is kept only between a non-ASCII previous scalar and a non-ASCII ordinary next
        // scalar, with invisible scalars skipped when looking ahead. So "a", joiner, "b" loses the
        // joiner.
        if (atLineStart || last <= 0x7F) {
          break;
        }
        size_t next = index + 1;
        while (next < input.size() && scalarClass(input[next]) == ScalarClass::invisible) {
          ++next;
        }
        if (next < input.size() && input[next] > 0x7F && scalarClass(input[next]) == ScalarClass::ordinary) {
          emit(scalar);
        }
        break;
      }
      case ScalarClass::variationSelector:
        // "1" followed by U+FE0F keeps the selector, but "a" followed by U+FE0F drops it.
        if (!atLineStart && (last > 0x7F || isKeycapBase(last))) {
          emit(scalar);
        }
        break;
      case ScalarClass::ordinary:
        emit(scalar);
        break;
    }
  }
  return out;
}

// Shows at most eight scalars as "U+XXXX", adding " …" when there are more. For example, {0x41,
// 0x42} becomes "⟨U+0041 U+0042⟩". The 16-byte buffer fits a space, "U+", up to six hex digits and
// the terminating NUL.
std::string describedScalars(std::u32string_view scalars) {
  constexpr size_t kShown = 8;
  std::string out = "\u27E8";
  for (size_t index = 0; index < std::min(scalars.size(), kShown); ++index) {
    char item[16];
    std::snprintf(item, sizeof item, "%sU+%04X", index == 0 ? "" : " ", static_cast<unsigned>(scalars[index]));
    out += item;
  }
  if (scalars.size() > kShown) {
    out += " \u2026";
  }
  out += "\u27E9";
  return out;
}

}  // namespace

ScalarClass scalarClass(char32_t scalar) {
  // Line feeds, carriage returns, the other break scalars and tab must be classified before the
  // control test, because they fall inside its ranges.
  switch (scalar) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
      return ScalarClass::lineBreak;
    case 0x09:
      return ScalarClass::tab;
    default:
      break;
  }
  if (scalar <= 0x1F || (scalar >= 0x7F && scalar <= 0x9F) || scalar == 0xFFFE || scalar == 0xFFFF) {
    return ScalarClass::control;
  }
  if (inRanges(kInvisible, scalar)) {
    return ScalarClass::invisible;
  }
  if (scalar == 0x200C || scalar == 0x200D) {
    return ScalarClass::joiner;
  }
  if ((scalar >= 0xFE00 && scalar <= 0xFE0F) || (scalar >= 0xE0100 && scalar <= 0xE01EF)) {
    return ScalarClass::variationSelector;
  }
  return ScalarClass::ordinary;
}

std::u32string scalars(std::string_view text) { return UnicodeText::scalars(text); }

bool hasVisibleScalar(std::string_view text) { return hasVisible(UnicodeText::scalars(text)); }

std::string sanitized(std::string_view text, bool keepingLineBreaks) {
  return UnicodeText::fromScalars(sanitizedScalars(UnicodeText::scalars(text), keepingLineBreaks));
}

// Only invalid UTF-8 is replaced here, with no sanitizing. Without `maxCharacters` the length is
// unlimited.
std::string truncated(std::string_view text, std::optional<int64_t> maxCharacters) {
  std::string valid = UnicodeText::replacingInvalidUtf8(text);
  return maxCharacters ? truncatedValid(std::move(valid), *maxCharacters) : valid;
}

std::string cleaned(std::string_view text, std::optional<int64_t> maxCharacters, bool keepingLineBreaks) {
  std::string out = sanitized(text, keepingLineBreaks);
  // Truncation runs after sanitizing, so line-break markers count toward the limit.
  return maxCharacters ? truncatedValid(std::move(out), *maxCharacters) : out;
}

std::string singleLine(std::string_view text, std::optional<int64_t> maxCharacters) {
  return cleaned(text, maxCharacters, false);
}

std::string name(std::string_view text, std::optional<int64_t> maxCharacters) {
  const std::u32string given = UnicodeText::scalars(text);
  const std::string shown = cleaned(text, maxCharacters, false);
  if (hasVisibleScalar(shown)) {
    // A real name must never look like one of the placeholders below.
    if (UnicodeText::hasPrefixByCharacters("\u27E8", shown) && UnicodeText::hasSuffixByCharacters("\u27E9", shown)) {
      return "\u201C" + shown + "\u201D";
    }
    return shown;
  }
  // When nothing visible remains, an empty input gives `noName`. Otherwise the original scalars,
  // before cleaning, are described.
  if (given.empty()) {
    return std::string(noName);
  }
  return describedScalars(given);
}

Lines lines(std::string_view text, int64_t maxLines, int64_t maxLineCharacters) {
  const std::string all = sanitized(text, true);
  // Every kept break is now a line feed, so splitting on "\n" finds all lines.
  std::vector<std::string_view> split = UnicodeText::splitByCharacter(all, "\n");
  Lines result;
  // A negative `maxLines` counts as 0, which sets `truncated` whenever `split` is non-empty.
  const uint64_t keptLines = static_cast<uint64_t>(std::max<int64_t>(maxLines, 0));
  if (split.size() > keptLines) {
    result.truncated = true;
    split.resize(static_cast<size_t>(keptLines));
  }
  const uint64_t lineLimit = static_cast<uint64_t>(std::max<int64_t>(maxLineCharacters, 0));
  for (size_t index = 0; index < split.size(); ++index) {
    if (index > 0) {
      result.text += '\n';
    }
    const std::string_view line = split[index];
    if (UnicodeText::characterCount(line) > lineLimit) {
      // A line longer than the limit keeps limit − 1 characters plus the ellipsis, so with limit
      // 4, "abcdef" becomes "abc…". A limit of 0 leaves only the ellipsis.
      const size_t keep = static_cast<size_t>(lineLimit == 0 ? 0 : lineLimit - 1);
      result.text += UnicodeText::prefixCharacters(line, keep);
      result.text += ellipsis;
      result.truncated = true;
    } else {
      result.text += line;
    }
  }
  return result;
}

}  // namespace DisplayText
