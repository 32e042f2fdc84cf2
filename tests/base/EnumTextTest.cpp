/*
 * Checks EnumText's lookups over a fixed table of value–text pairs. text() gives a value's text,
 * or the fallback's text when the value is not in the table. value() maps an exact text back to
 * its value. parse() matches a text only against the cases it is given, using their toString. Both
 * text() and value() are also checked in static_asserts.
 */
#include "base/EnumText.h"

#include <gtest/gtest.h>

#include <string>

namespace enum_text_test {

enum class Light { red, amber, green };

constexpr EnumText::Table<Light, 3> lightTexts{{
    {Light::red, "red"},
    {Light::amber, "amber-light"},
    {Light::green, "green"},
}};

// parse over a list of cases compares the text with the result of this function, declared beside
// Light. A value missing from the table shows as amber's text.
std::string_view toString(Light light) { return EnumText::text(lightTexts, light, Light::amber); }

// Checked while compiling: the tables serve constant expressions too.
static_assert(EnumText::text(lightTexts, Light::green, Light::red) == "green");
static_assert(EnumText::value(lightTexts, "amber-light") == Light::amber);

TEST(EnumTextTest, EveryValueRoundTripsThroughItsText) {
  for (const auto& [value, text] : lightTexts) {
    EXPECT_EQ(EnumText::text(lightTexts, value, Light::red), text);
    EXPECT_EQ(EnumText::value(lightTexts, text), value) << text;
  }
}

TEST(EnumTextTest, OnlyTheExactTextParses) {
  // Matching is exact: case, surrounding spaces, a prefix of a text or a text with extra
  // characters all fail.
  for (const std::string text : {"", "Red", "red ", " red", "amber", "amber-light-", "blue"}) {
    EXPECT_FALSE(EnumText::value(lightTexts, text).has_value()) << '"' << text << '"';
    EXPECT_FALSE(EnumText::parse(std::array{Light::red, Light::amber, Light::green}, text).has_value())
        << '"' << text << '"';
  }
}

TEST(EnumTextTest, AValueOutsideTheTableGivesTheFallbacksText) {
  // Seven is the value of none of Light's enumerators, so the table cannot hold it.
  const auto outside = static_cast<Light>(7);
  EXPECT_EQ(EnumText::text(lightTexts, outside, Light::amber), "amber-light");
  EXPECT_EQ(EnumText::text(lightTexts, outside, Light::green), "green");
  // A fallback that is itself outside the table has no text.
  EXPECT_EQ(EnumText::text(lightTexts, outside, outside), "");
}

TEST(EnumTextTest, ParseOverCasesUsesTheirToStringAndOnlyThoseCases) {
  EXPECT_EQ(EnumText::parse(std::array{Light::red, Light::green}, "green"), Light::green);
  EXPECT_EQ(EnumText::parse(std::array{Light::red, Light::green}, "red"), Light::red);
  // Amber has a text, but it is not among the cases given.
  EXPECT_FALSE(EnumText::parse(std::array{Light::red, Light::green}, "amber-light").has_value());
}

}  // namespace enum_text_test
