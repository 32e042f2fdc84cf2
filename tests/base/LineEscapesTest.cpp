#include "base/LineEscapes.h"

#include <gtest/gtest.h>

#include <ios>

#include <string>
#include <vector>

#include "base/UnicodeText.h"

namespace line_escapes_test {

struct EscapeCase {
  const char* what;
  std::string input;
  std::string expected;
};

// Doubling the backslash keeps an input that already holds "\n" apart from an escaped line feed.
TEST(LineEscapesTest, WritesWhatLeavesTheLineAsEscapesAndKeepsTheRest) {
  const std::vector<EscapeCase> cases{
      {"plain text", "caf\u00e9 \u65e5\u672c", "caf\u00e9 \u65e5\u672c"},
      {"a backslash is doubled so escapes read back", "a\\nb", "a\\\\nb"},
      {"tab, line feed and carriage return by name", "a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"other C0 controls and DEL in hex", std::string("a\x1b[2Jb\x7f"), "a\\x1b[2Jb\\x7f"},
      {"C1, separators and bidi controls as \\u", "\u0085\u2028\u2029\u202e\u2066",
       "\\u0085\\u2028\\u2029\\u202e\\u2066"},
      {"invalid UTF-8 reads as U+FFFD", std::string("a\xff" "b"), "a\ufffd" "b"},
      {"letters, marks, emoji and their joiners stay", "\u05d0\u0301 \U0001f468\u200d\U0001f469 \u0645\u200c\u06cc",
       "\u05d0\u0301 \U0001f468\u200d\U0001f469 \u0645\u200c\u06cc"},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(LineEscapes::escaped(c.input), c.expected) << c.what;
  }
}

// Invisible format characters show as nothing, so a text holding them would
// look like another: each is written as its escape, as the bidirectional
// controls are.
TEST(LineEscapesTest, InvisibleFormatCharactersAreEscaped) {
  const std::vector<EscapeCase> cases{
      {"zero-width space", "pay\u200bpal", "pay\\u200bpal"},
      {"left-to-right and right-to-left marks", "a\u200eb\u200fc", "a\\u200eb\\u200fc"},
      {"Arabic letter mark", "\u061cx", "\\u061cx"},
      {"byte order mark, word joiner, soft hyphen", "\ufeffa\u2060b\u00adc", "\\ufeffa\\u2060b\\u00adc"},
      {"interlinear annotation and Mongolian vowel separator", "\ufff9\u180e", "\\ufff9\\u180e"},
      {"beyond U+FFFF: language tag, tag letter", "\U000e0001\U000e0041x", "\\U000e0001\\U000e0041x"},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(LineEscapes::escaped(c.input), c.expected) << c.what;
  }
}

TEST(LineEscapesTest, AnEscapedTextHoldsNoScalarThatIsEscaped) {
  std::u32string every;
  // D800–DFFF are surrogates, not scalar values, and have no UTF-8 form, so they are left out.
  for (char32_t scalar = 0; scalar <= 0x10FFFF; ++scalar) {
    if (scalar < 0xD800 || scalar > 0xDFFF) {
      every += scalar;
    }
  }
  // The whole scalar range is escaped in one text and decoded back. Neither the escape sequences
  // nor the scalars left as they were may include one that escapes() reports, so escaping needs no
  // second pass.
  const std::u32string shown = UnicodeText::scalars(LineEscapes::escaped(UnicodeText::fromScalars(every)));
  for (const char32_t scalar : shown) {
    // On failure, the offending scalar is printed in hex.
    ASSERT_FALSE(LineEscapes::escapes(scalar)) << std::hex << static_cast<unsigned>(scalar);
  }
}

}  // namespace line_escapes_test
