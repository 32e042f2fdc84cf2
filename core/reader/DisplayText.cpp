#include "core/reader/DisplayText.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include <utf8proc.h>

#include "core/common/Numeric.h"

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

constexpr std::array<Range, 15> kInvisible{{
    {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5}, {0x180E, 0x180E},
    {0x200B, 0x200B}, {0x200E, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164}, {0xFEFF, 0xFEFF},
    {0xFFA0, 0xFFA0}, {0xFFF9, 0xFFFB}, {0xE0000, 0xE007F},
}};

// The Unicode White_Space property, which utf8proc does not carry.
constexpr std::array<Range, 10> kWhiteSpace{{
    {0x0009, 0x000D},
    {0x0020, 0x0020},
    {0x0085, 0x0085},
    {0x00A0, 0x00A0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x2028, 0x2029},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
}};

template <size_t N>
bool inRanges(const std::array<Range, N>& ranges, char32_t scalar) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [scalar](const Range& range) { return scalar >= range.first && scalar <= range.last; });
}

bool isWhiteSpace(char32_t scalar) { return inRanges(kWhiteSpace, scalar); }

void append(std::string& out, char32_t scalar) {
  utf8proc_uint8_t buffer[4];
  const auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(scalar), buffer);
  out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
}

std::string encode(const std::vector<char32_t>& scalars, size_t count) {
  std::string out;
  out.reserve(count);
  for (size_t index = 0; index < count; ++index) {
    append(out, scalars[index]);
  }
  return out;
}

// The number of scalars in each grapheme cluster, in order.
std::vector<size_t> clusterSizes(const std::vector<char32_t>& scalars) {
  std::vector<size_t> sizes;
  utf8proc_int32_t state = 0;
  for (size_t index = 0; index < scalars.size(); ++index) {
    if (index == 0 || utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(scalars[index - 1]),
                                                       static_cast<utf8proc_int32_t>(scalars[index]), &state)) {
      sizes.push_back(1);
    } else {
      ++sizes.back();
    }
  }
  return sizes;
}

bool isKeycapBase(char32_t scalar) { return (scalar >= U'0' && scalar <= U'9') || scalar == U'#' || scalar == U'*'; }

// Cuts a scalar sequence to the limit; see `truncated`.
std::vector<char32_t> truncatedScalars(std::vector<char32_t> scalars, int64_t maxCharacters) {
  const uint64_t limit = static_cast<uint64_t>(std::max<int64_t>(maxCharacters, 1));
  const uint64_t scalarLimit = Numeric::saturatingMultiply(4, limit);
  const std::vector<size_t> sizes = clusterSizes(scalars);
  if (sizes.size() <= limit && scalars.size() <= scalarLimit) {
    return scalars;
  }
  size_t keptScalars = 0;
  uint64_t keptCharacters = 0;
  for (size_t size : sizes) {
    if (keptCharacters + 1 > limit - 1 || keptScalars + size > scalarLimit - 1) {
      break;
    }
    keptScalars += size;
    ++keptCharacters;
  }
  scalars.resize(keptScalars);
  scalars.push_back(0x2026);
  return scalars;
}

std::vector<char32_t> sanitizedScalars(const std::vector<char32_t>& input, bool keepingLineBreaks) {
  std::vector<char32_t> out;
  out.reserve(input.size());
  char32_t last = 0;
  bool pendingBreak = false;
  bool atLineStart = true;
  const auto emit = [&](char32_t scalar) {
    if (pendingBreak && !out.empty()) {
      out.insert(out.end(), {0x00A0, 0x23CE, 0x00A0});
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
          if (scalar == kCarriageReturn && index + 1 < input.size() && input[index + 1] == kLineFeed) {
            ++index;
          }
        } else {
          pendingBreak = true;
        }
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

// The first and the last grapheme cluster of a text are exactly `first` and `last`.
bool isEnclosedIn(const std::vector<char32_t>& scalars, char32_t first, char32_t last) {
  if (scalars.size() < 2 || scalars.front() != first || scalars.back() != last) {
    return false;
  }
  const std::vector<size_t> sizes = clusterSizes(scalars);
  return sizes.size() >= 2 && sizes.front() == 1 && sizes.back() == 1;
}

std::string describedScalars(const std::vector<char32_t>& scalars) {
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

std::vector<char32_t> scalars(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t remaining = static_cast<utf8proc_ssize_t>(text.size());
  while (remaining > 0) {
    utf8proc_int32_t scalar = 0;
    const utf8proc_ssize_t length = utf8proc_iterate(bytes, remaining, &scalar);
    if (length <= 0 || !utf8proc_codepoint_valid(scalar)) {
      // One bad byte at a time: the rest is read again from the next byte.
      out.push_back(kReplacement);
      ++bytes;
      --remaining;
      continue;
    }
    out.push_back(static_cast<char32_t>(scalar));
    bytes += length;
    remaining -= length;
  }
  return out;
}

bool hasVisibleScalar(std::string_view text) {
  const std::vector<char32_t> all = scalars(text);
  return std::any_of(all.begin(), all.end(), [](char32_t scalar) { return !isWhiteSpace(scalar); });
}

std::string sanitized(std::string_view text, bool keepingLineBreaks) {
  const std::vector<char32_t> out = sanitizedScalars(scalars(text), keepingLineBreaks);
  return encode(out, out.size());
}

std::string truncated(std::string_view text, std::optional<int64_t> maxCharacters) {
  std::vector<char32_t> all = scalars(text);
  if (maxCharacters) {
    all = truncatedScalars(std::move(all), *maxCharacters);
  }
  return encode(all, all.size());
}

std::string cleaned(std::string_view text, std::optional<int64_t> maxCharacters, bool keepingLineBreaks) {
  std::vector<char32_t> out = sanitizedScalars(scalars(text), keepingLineBreaks);
  if (maxCharacters) {
    out = truncatedScalars(std::move(out), *maxCharacters);
  }
  return encode(out, out.size());
}

std::string singleLine(std::string_view text, std::optional<int64_t> maxCharacters) {
  return cleaned(text, maxCharacters, false);
}

std::string name(std::string_view text, std::optional<int64_t> maxCharacters) {
  const std::vector<char32_t> given = scalars(text);
  std::vector<char32_t> shown = sanitizedScalars(given, false);
  if (maxCharacters) {
    shown = truncatedScalars(std::move(shown), *maxCharacters);
  }
  if (std::any_of(shown.begin(), shown.end(), [](char32_t scalar) { return !isWhiteSpace(scalar); })) {
    if (isEnclosedIn(shown, 0x27E8, 0x27E9)) {
      shown.insert(shown.begin(), 0x201C);
      shown.push_back(0x201D);
    }
    return encode(shown, shown.size());
  }
  if (given.empty()) {
    return std::string(noName);
  }
  return describedScalars(given);
}

Lines lines(std::string_view text, int64_t maxLines, int64_t maxLineCharacters) {
  const std::vector<char32_t> all = sanitizedScalars(scalars(text), true);
  std::vector<std::vector<char32_t>> split(1);
  for (char32_t scalar : all) {
    if (scalar == kLineFeed) {
      split.emplace_back();
    } else {
      split.back().push_back(scalar);
    }
  }
  Lines result;
  const uint64_t keptLines = static_cast<uint64_t>(std::max<int64_t>(maxLines, 0));
  if (split.size() > keptLines) {
    result.truncated = true;
    split.resize(static_cast<size_t>(keptLines));
  }
  const uint64_t lineLimit = static_cast<uint64_t>(std::max<int64_t>(maxLineCharacters, 0));
  for (size_t index = 0; index < split.size(); ++index) {
    std::vector<char32_t>& line = split[index];
    const std::vector<size_t> sizes = clusterSizes(line);
    if (sizes.size() > lineLimit) {
      const uint64_t keep = lineLimit == 0 ? 0 : lineLimit - 1;
      size_t keptScalars = 0;
      for (uint64_t cluster = 0; cluster < keep; ++cluster) {
        keptScalars += sizes[static_cast<size_t>(cluster)];
      }
      line.resize(keptScalars);
      line.push_back(0x2026);
      result.truncated = true;
    }
    if (index > 0) {
      result.text += '\n';
    }
    result.text += encode(line, line.size());
  }
  return result;
}

}  // namespace DisplayText
