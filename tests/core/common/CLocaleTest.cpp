/*
 * Pins the locale-independent number helpers. parseDouble accepts only text that is a number from
 * its first character to its last. leadingDouble gives the number at the start of a text and how
 * many characters it used, and printed and decimal write numbers with a dot and no digit grouping.
 */
#include "core/common/CLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(CLocaleTest, ParseDoubleReadsTheWholeTextOrNothing) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // Hex floats are accepted, 0x1p1 being 1 times 2 to the 1st, 2.0; leading or trailing space, a
  // unit or a comma separator makes the whole text fail.
  const Case cases[] = {
      {"2.5", 2.5},       {"0", 0.0},        {"1e3", 1000.0},         {"0x1p1", 2.0},   {"+4", 4.0},
      {"-1.25", -1.25},   {".5", 0.5},       {"5.", 5.0},             {"", std::nullopt},
      {" 2", std::nullopt}, {"\t2", std::nullopt}, {"2 ", std::nullopt}, {"5s", std::nullopt},
      {"2,5", std::nullopt}, {"abc", std::nullopt}, {".", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CLocale::parseDouble(c.text), c.value) << c.text;
  }
  EXPECT_TRUE(std::isinf(CLocale::parseDouble("inf").value_or(0)));
  EXPECT_TRUE(std::isnan(CLocale::parseDouble("nan").value_or(0)));
  // The view is three characters with a NUL in the middle; a parser that stopped at the NUL would
  // accept 1 and ignore the 2.
  EXPECT_EQ(CLocale::parseDouble(std::string_view("1\0" "2", 3)), std::nullopt);

  const auto leading = CLocale::leadingDouble("12.75 avg");
  EXPECT_EQ(leading.value, 12.75);
  EXPECT_EQ(leading.length, 5u);
  EXPECT_EQ(CLocale::leadingDouble("x").length, 0u);
}

TEST(CLocaleTest, PrintedAndDecimalWritePlainAsciiNumbers) {
  // 3.45 is stored slightly above 3.45 in binary, so rounding to one decimal gives 3.5.
  EXPECT_EQ(CLocale::printed("%.1f W", 3.45), "3.5 W");
  EXPECT_EQ(CLocale::printed("%.6g", 1e-7), "1e-07");
  EXPECT_EQ(CLocale::printed("%d items", 1234567), "1234567 items");
  // Longer than the inline buffer.
  EXPECT_EQ(CLocale::printed("%.0f", 1e80).size(), 81u);
  EXPECT_EQ(CLocale::decimal(0), "0");
  EXPECT_EQ(CLocale::decimal(-1234567), "-1234567");
  // The int64 minimum has no positive int64 counterpart, which makes it the edge case for the
  // sign.
  EXPECT_EQ(CLocale::decimal(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
}

}  // namespace
