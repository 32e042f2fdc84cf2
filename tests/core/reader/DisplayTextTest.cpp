/*
 * Checks DisplayText, which turns arbitrary bytes into displayable UTF-8: sanitizing by scalar
 * class, cutting to a number of characters with an ellipsis, names that are never blank, bounded
 * line lists, and which scalars get escaped. Fixed tables pin down single rules. A scan of every
 * code point ties escapes to scalarClass. A seeded random test feeds mixed bytes and chosen
 * scalars to cleaned, name and lines, and checks the output with a strict UTF-8 decoder and
 * utf8proc grapheme breaks of its own.
 */
#include "core/reader/DisplayText.h"

#include <gtest/gtest.h>

#include <ios>
#include <random>
#include <string>
#include <vector>

#include <utf8proc.h>

#include "base/UnicodeText.h"

namespace display_text_test {

// The text that replaces a run of breaks when breaks are not kept; expected strings are built from
// it.
const std::string kMark(DisplayText::lineBreakMark);

struct SanitizeCase {
  const char* what;
  std::string input;
  bool keepingLineBreaks;
  std::string expected;
};

// Without kept breaks, leading and trailing breaks vanish and any run of them, CR LF included,
// becomes one mark. With kept breaks, CR LF is one line feed and each other break scalar becomes
// one. Joiners survive only between emoji, looking past dropped invisible scalars. Variation
// selectors survive only after an emoji or a keycap base.
TEST(DisplayTextTest, SanitizingFollowsTheScalarClasses) {
  const std::vector<SanitizeCase> cases{
      {"line feed becomes one mark", "a\nb", false, "a" + kMark + "b"},
      {"breaks before text leave nothing", "\n\na", false, "a"},
      {"breaks after text leave nothing", "a\r\n", false, "a"},
      {"a run of breaks is one mark", "a\r\n\r\nb", false, "a" + kMark + "b"},
      {"every break scalar counts", "a\u2028b\u2029c\u0085d\x0b" "e\x0c" "f", false,
       "a" + kMark + "b" + kMark + "c" + kMark + "d" + kMark + "e" + kMark + "f"},
      {"CR LF kept as one break", "a\r\nb", true, "a\nb"},
      {"two CRs are two breaks", "a\r\rb", true, "a\n\nb"},
      {"separators kept as breaks", "a\u2028b\u0085", true, "a\nb\n"},
      {"tab becomes a space", "a\tb", false, "a b"},
      {"control becomes replacement", "a\x07" "b\x7f\u0090", false, "a\uFFFDb\uFFFD\uFFFD"},
      {"noncharacters become replacement", "\uFFFE\uFFFF", false, "\uFFFD\uFFFD"},
      {"bidi override and zero-width space dropped", "a\u202Eb\u200Bc\u2066d\uFEFF", false, "abcd"},
      {"tag characters dropped", "x\U000E0041\U000E007Fy", false, "xy"},
      {"joiner between emoji kept", "\U0001F468\u200D\U0001F469", false, "\U0001F468\u200D\U0001F469"},
      {"joiner looks past invisible scalars", "\U0001F468\u200D\u200B\U0001F469", false,
       "\U0001F468\u200D\U0001F469"},
      {"joiner between ASCII letters dropped", "a\u200Db", false, "ab"},
      {"joiner at the start dropped", "\u200D\U0001F469", false, "\U0001F469"},
      {"joiner before a line break dropped", "\U0001F468\u200D\n\U0001F469", true, "\U0001F468\n\U0001F469"},
      {"joiner after a line break dropped", "\U0001F468\n\u200D\U0001F469", true, "\U0001F468\n\U0001F469"},
      {"joiner before a variation selector dropped", "\U0001F468\u200D\uFE0F", false, "\U0001F468\uFE0F"},
      {"joiner at the end dropped", "\U0001F468\u200C", false, "\U0001F468"},
      {"keycap selector kept", "1\uFE0F\u20E3", false, "1\uFE0F\u20E3"},
      {"selector after a letter dropped", "a\uFE0F", false, "a"},
      {"selector after an emoji kept", "\u2764\uFE0F", false, "\u2764\uFE0F"},
      {"selector at the start dropped", "\uFE0F\u2764", false, "\u2764"},
      {"selector at a line start dropped", "\u2764\n\uFE0Fx", true, "\u2764\nx"},
      {"invalid UTF-8 becomes replacement", "a\xff\xc3z", false, "a\uFFFD\uFFFDz"},
  };
  for (const SanitizeCase& test : cases) {
    EXPECT_EQ(DisplayText::sanitized(test.input, test.keepingLineBreaks), test.expected) << test.what;
  }
}

// Text within the limit is kept whole; longer text keeps limit − 1 characters plus U+2026. A limit
// of zero or below acts as 1. Characters are grapheme clusters, and each may take at most four
// scalars.
TEST(DisplayTextTest, TruncatingCountsCharactersAndScalars) {
  struct Case {
    const char* what;
    std::string input;
    std::optional<int64_t> limit;
    std::string expected;
  };
  const std::string decomposed = "e\u0301";
  std::string stacked = "a";
  for (int index = 0; index < 10; ++index) {
    stacked += "\u0301";
  }
  // Scalar bound: `stacked` is 1 letter plus 10 marks, 11 scalars. Limit 2 allows 8 scalars, so it
  // becomes only the ellipsis. "b" + stacked is 12 scalars, cut to "b…" at limit 2 and kept whole
  // at limit 3, which allows 12.
  const std::vector<Case> cases{
      {"no limit", "abcdef", std::nullopt, "abcdef"},
      {"exactly the limit", "abc", 3, "abc"},
      {"one past the limit", "abcd", 3, "ab\u2026"},
      {"limit 1 over two characters", "ab", 1, "\u2026"},
      {"limit 0 behaves like 1", "a", 0, "a"},
      {"negative limit behaves like 1", "ab", -5, "\u2026"},
      {"a combining mark is part of its character", decomposed + decomposed, 2, decomposed + decomposed},
      {"cut between whole characters", decomposed + decomposed + decomposed, 2, decomposed + "\u2026"},
      {"emoji sequence is one character", "\U0001F468\u200D\U0001F469\u200D\U0001F467x", 2,
       "\U0001F468\u200D\U0001F469\u200D\U0001F467x"},
      {"scalar bound cuts few characters with many marks", stacked, 2, "\u2026"},
      {"scalar bound keeps what fits", "b" + stacked, 2, "b\u2026"},
      {"scalar bound allows four per character", "b" + stacked, 3, "b" + stacked},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(DisplayText::truncated(test.input, test.limit), test.expected) << test.what;
  }
  // The line break becomes U+00A0, and the limit of 5 keeps four characters plus the ellipsis.
  EXPECT_EQ(DisplayText::singleLine("abc\ndef", 5), "abc\u00A0\u2026");
  // A kept line feed counts as one of the four characters.
  EXPECT_EQ(DisplayText::cleaned("ab\ncd", 4, true), "ab\n\u2026");
}

// Empty input becomes the "no name" placeholder. A name with no visible scalar is described by its
// code points from the raw input, at most eight, then an ellipsis. A real name that starts and
// ends with the placeholder brackets is wrapped in curly quotes unless the cut removed its closing
// bracket.
TEST(DisplayTextTest, NamesAreNeverBlankNorLookLikePlaceholders) {
  struct Case {
    const char* what;
    std::string input;
    std::optional<int64_t> limit;
    std::string expected;
  };
  std::string tenZeroWidth;
  for (int index = 0; index < 10; ++index) {
    tenZeroWidth += "\u200B";
  }
  const std::vector<Case> cases{
      {"empty", "", std::nullopt, "\u27E8no name\u27E9"},
      {"two spaces", "  ", std::nullopt, "\u27E8U+0020 U+0020\u27E9"},
      {"three spaces", "   ", std::nullopt, "\u27E8U+0020 U+0020 U+0020\u27E9"},
      {"more than eight scalars", tenZeroWidth, std::nullopt,
       "\u27E8U+200B U+200B U+200B U+200B U+200B U+200B U+200B U+200B \u2026\u27E9"},
      {"breaks and invisible scalars are described from the given text", "\n \U000E0001", std::nullopt,
       "\u27E8U+000A U+0020 U+E0001\u27E9"},
      {"a control character shows as the replacement", "\x01", std::nullopt, "\uFFFD"},
      {"a real name that looks like a placeholder is quoted", "\u27E8x\u27E9", std::nullopt,
       "\u201C\u27E8x\u27E9\u201D"},
      {"the placeholder text itself is quoted", "\u27E8no name\u27E9", std::nullopt,
       "\u201C\u27E8no name\u27E9\u201D"},
      {"a cut name is never quoted", "\u27E8abcdef\u27E9", 4, "\u27E8ab\u2026"},
      {"a bracket with a mark is not a bracket", "\u27E8x\u27E9\u0301", std::nullopt, "\u27E8x\u27E9\u0301"},
      {"a name is one line", "Mail\nHelper", std::nullopt, "Mail" + kMark + "Helper"},
      {"an ordinary name is kept", "Safari", 20, "Safari"},
  };
  // The limit is passed through, so cutting applies before the quoting rule.
  for (const Case& test : cases) {
    EXPECT_EQ(DisplayText::name(test.input, test.limit), test.expected) << test.what;
  }
}

TEST(DisplayTextTest, LinesKeepAtMostTheGivenLinesAndCharacters) {
  struct Case {
    const char* what;
    std::string input;
    int64_t maxLines;
    int64_t maxLineCharacters;
    DisplayText::Lines expected;
  };
  // The flag is true when a line was dropped or cut. Trailing empty lines are kept and count
  // toward maxLines. Zero lines gives empty text, flagged. A limit of zero characters still leaves
  // the ellipsis.
  const std::vector<Case> cases{
      {"three lines cut to two", "a\nb\nc", 2, 10, {"a\nb", true}},
      {"as many lines as allowed", "a\r\nb", 2, 10, {"a\nb", false}},
      {"empty lines count", "a\n\n", 3, 10, {"a\n\n", false}},
      {"a line of exactly the limit stays", "abcd\nxy", 5, 4, {"abcd\nxy", false}},
      {"a longer line is cut", "abcde\nxy", 5, 4, {"abc\u2026\nxy", true}},
      {"a limit of zero characters keeps the mark", "ab", 1, 0, {"\u2026", true}},
      {"zero lines", "ab", 0, 5, {"", true}},
      {"lines are sanitized", "a\tb\u202E", 1, 10, {"a b", false}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(DisplayText::lines(test.input, test.maxLines, test.maxLineCharacters), test.expected) << test.what;
  }
}

TEST(DisplayTextTest, VisibleScalarsLackWhiteSpace) {
  EXPECT_FALSE(DisplayText::hasVisibleScalar(""));
  // No-break, ideographic and mathematical spaces and the line separator all count as white space.
  EXPECT_FALSE(DisplayText::hasVisibleScalar(" \t\u00A0\u3000\u2028\u205F"));
  EXPECT_TRUE(DisplayText::hasVisibleScalar(" x "));
  // Invisible is not white space: a zero-width space counts as a scalar with a glyph slot.
  EXPECT_TRUE(DisplayText::hasVisibleScalar("\u200B"));
}

// Strict UTF-8 decoding for the checks below: no overlong forms, no surrogates.
bool decodeStrict(const std::string& text, std::vector<char32_t>& out) {
  out.clear();
  size_t index = 0;
  while (index < text.size()) {
    const auto byte = static_cast<unsigned char>(text[index]);
    size_t length = 0;
    char32_t scalar = 0;
    char32_t minimum = 0;
    // The lead byte's high bits give the sequence length, its payload bits, and the smallest
    // scalar that length may encode.
    if (byte < 0x80) {
      length = 1;
      scalar = byte;
    } else if ((byte & 0xE0) == 0xC0) {
      length = 2;
      scalar = byte & 0x1F;
      minimum = 0x80;
    } else if ((byte & 0xF0) == 0xE0) {
      length = 3;
      scalar = byte & 0x0F;
      minimum = 0x800;
    } else if ((byte & 0xF8) == 0xF0) {
      length = 4;
      scalar = byte & 0x07;
      minimum = 0x10000;
    } else {
      // A stray continuation byte, or a lead byte of five bytes or more, fails.
      return false;
    }
    // A sequence cut off by the end of the text fails.
    if (index + length > text.size()) {
      return false;
    }
    for (size_t next = 1; next < length; ++next) {
      const auto continuation = static_cast<unsigned char>(text[index + next]);
      if ((continuation & 0xC0) != 0x80) {
        return false;
      }
      // Each continuation byte adds 6 payload bits.
      scalar = (scalar << 6) | (continuation & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below the two-byte minimum 0x80), values past
    // U+10FFFF, and surrogates.
    if (scalar < minimum || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) {
      return false;
    }
    out.push_back(scalar);
    index += length;
  }
  return true;
}

// Counts grapheme clusters: the first scalar always opens one, and each later scalar opens one
// when utf8proc reports a break from its predecessor. `state` starts at 0 for each string and
// carries across the pairs.
size_t characterCount(const std::vector<char32_t>& scalars) {
  size_t count = 0;
  utf8proc_int32_t state = 0;
  for (size_t index = 0; index < scalars.size(); ++index) {
    if (index == 0 || utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(scalars[index - 1]),
                                                       static_cast<utf8proc_int32_t>(scalars[index]), &state)) {
      ++count;
    }
  }
  return count;
}

// Random inputs mixing raw bytes with the scalars the rules care about.
std::string randomInput(std::mt19937& random) {
  // Breaks, controls, joiners, selectors, marks, placeholder brackets, noncharacters and malformed
  // byte runs.
  static const std::vector<std::string> pieces{
      "\n",     "\r",       "\r\n",        "\t",     "\x01",   "\x7f",   "\u0085", "\u2028", "\u202E",
      "\u200B", "\u200D",   "\u200C",      "\uFE0F", "\u0301", "\u27E8", "\u27E9", " ",      "a",
      "1",      "\U0001F468", "\U000E0001", "\uFFFF", "\u00A0", "\xff",   "\xc3",   "\xed\xa0\x80"};
  std::uniform_int_distribution<int> length(0, 40);
  // The range includes pieces.size(); that extra choice appends one random byte, often leaving
  // invalid UTF-8.
  std::uniform_int_distribution<size_t> pick(0, pieces.size());
  std::uniform_int_distribution<int> byte(0, 255);
  std::string text;
  // Between 0 and 40 pieces, so empty input occurs too.
  for (int count = length(random); count > 0; --count) {
    const size_t choice = pick(random);
    if (choice == pieces.size()) {
      text += static_cast<char>(byte(random));
    } else {
      text += pieces[choice];
    }
  }
  return text;
}

// Line feed is allowed only when breaks are kept; any other break, a control or an invisible
// scalar is always forbidden.
bool isForbiddenOutputScalar(char32_t scalar, bool lineFeedAllowed) {
  using DisplayText::ScalarClass;
  const ScalarClass kind = DisplayText::scalarClass(scalar);
  if (kind == ScalarClass::lineBreak) {
    return !(lineFeedAllowed && scalar == 0x0A);
  }
  return kind == ScalarClass::control || kind == ScalarClass::invisible;
}

// What the one-line escapes write out is what sanitizing treats as breaks and
// controls, plus the format characters (general category Cf) apart from the
// joiners that sanitizing keeps where they join.
TEST(DisplayTextTest, TheEscapedScalarsAreTheBreaksControlsAndFormatCharactersButJoiners) {
  // Every code point up to U+10FFFF, surrogates included; the ASSERT stops at the first mismatch
  // and prints it in hex.
  for (char32_t scalar = 0; scalar <= 0x10FFFF; ++scalar) {
    const DisplayText::ScalarClass kind = DisplayText::scalarClass(scalar);
    const bool format = UnicodeText::isFormat(scalar) && kind != DisplayText::ScalarClass::joiner;
    const bool expected = kind == DisplayText::ScalarClass::lineBreak || kind == DisplayText::ScalarClass::tab ||
                          kind == DisplayText::ScalarClass::control || format;
    ASSERT_EQ(DisplayText::escapes(scalar), expected) << std::hex << static_cast<unsigned>(scalar);
  }
}

TEST(DisplayTextTest, AnyInputGivesSafeValidTextWithinItsLimit) {
  // A fixed seed makes every run use the same 3000 inputs.
  std::mt19937 random(20240917);
  // Limits from −1 to 12 include the non-positive ones that act as 1.
  std::uniform_int_distribution<int64_t> limits(-1, 12);
  std::vector<char32_t> decoded;
  for (int iteration = 0; iteration < 3000; ++iteration) {
    const std::string input = randomInput(random);
    const int64_t limit = limits(random);
    // Even iterations keep line breaks and odd ones turn them into marks.
    const bool keep = iteration % 2 == 0;
    const std::string cleaned = DisplayText::cleaned(input, limit, keep);
    ASSERT_TRUE(decodeStrict(cleaned, decoded)) << "invalid UTF-8 for input #" << iteration;
    for (char32_t scalar : decoded) {
      ASSERT_FALSE(isForbiddenOutputScalar(scalar, keep)) << "U+" << std::hex << static_cast<uint32_t>(scalar) << " in #" << iteration;
    }
    // A limit of −1 or 0 gives bound 1: at most one character and four scalars.
    const uint64_t bound = static_cast<uint64_t>(std::max<int64_t>(limit, 1));
    EXPECT_LE(characterCount(decoded), bound) << "input #" << iteration;
    EXPECT_LE(decoded.size(), 4 * bound) << "input #" << iteration;

    const std::string name = DisplayText::name(input, limit);
    ASSERT_TRUE(decodeStrict(name, decoded)) << "invalid UTF-8 name for input #" << iteration;
    // Even empty or all-invisible input must name something visible, and a name may hold no line
    // feed.
    EXPECT_TRUE(DisplayText::hasVisibleScalar(name));
    for (char32_t scalar : decoded) {
      ASSERT_FALSE(isForbiddenOutputScalar(scalar, false)) << "U+" << std::hex << static_cast<uint32_t>(scalar) << " in #" << iteration;
    }

    // The same limit serves as the per-line character limit; only validity and forbidden scalars
    // are checked here, with line feeds allowed.
    const DisplayText::Lines lines = DisplayText::lines(input, 3, limit);
    ASSERT_TRUE(decodeStrict(lines.text, decoded));
    for (char32_t scalar : decoded) {
      ASSERT_FALSE(isForbiddenOutputScalar(scalar, true));
    }
  }
}

}  // namespace display_text_test
