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

TEST(LineEscapesTest, WritesWhatLeavesTheLineAsEscapesAndKeepsTheRest) {
  const std::vector<EscapeCase> cases{
      {"plain text", "caf\u00e9 \u65e5\u672c", "caf\u00e9 \u65e5\u672c"},
      {"a backslash is doubled so escapes read back", "a\\nb", "a\\\\nb"},
      {"tab, line feed and carriage return by name", "a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"other C0 controls and DEL in hex", std::string("a\x1b[2Jb\x7f"), "a\\x1b[2Jb\\x7f"},
      {"C1, separators and bidi controls as \\u", "\u0085\u2028\u2029\u202e\u2066",
       "\\u0085\\u2028\\u2029\\u202e\\u2066"},
      {"invalid UTF-8 reads as U+FFFD", std::string("a\xff" "b"), "a\ufffd" "b"},
      {"invisible but harmless scalars stay", "a\u200bb\u00adc", "a\u200bb\u00adc"},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(LineEscapes::escaped(c.input), c.expected) << c.what;
  }
}

TEST(LineEscapesTest, AnEscapedTextHoldsNoScalarThatMovesOffTheLine) {
  std::u32string every;
  for (char32_t scalar = 0; scalar <= 0x10FFFF; ++scalar) {
    if (scalar < 0xD800 || scalar > 0xDFFF) {
      every += scalar;
    }
  }
  const std::u32string shown = UnicodeText::scalars(LineEscapes::escaped(UnicodeText::fromScalars(every)));
  for (const char32_t scalar : shown) {
    ASSERT_FALSE(LineEscapes::movesOffLine(scalar)) << std::hex << static_cast<unsigned>(scalar);
  }
}

}  // namespace line_escapes_test
