/*
 * Checks that CLocale's helpers, the Format and Decimals texts, JSON, SQLite and the collector's
 * log lines all write and read numbers with "." and no digit grouping. The first two tests run
 * under the process's default locale. The CommaLocaleTest fixture switches the process to a locale
 * whose decimal point is a comma and, in SetUp, proves that switch took effect before any of its
 * tests run. parseDouble either reads a whole text as a number or gives nothing, while
 * leadingDouble reads a number from the front of a text and reports how many characters it used.
 */
#include "base/CLocale.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

#include "collector/MaintenanceSummaryText.h"
#include "core/collector-support/CollectorLog.h"
#include "core/findings/Decimals.h"
#include "core/reader/Format.h"
#include "core/storage/Connection.h"
#include "core/storage/Statement.h"
#include "tests/support/ProcessLocale.h"

namespace c_locale_test {

// parseDouble gives a value only when the number spans the entire text. Whitespace on either side,
// a trailing unit, a comma point, a lone "." or an empty text all give nullopt. Signs, exponents,
// hex floats and a point at either end are accepted.
TEST(CLocaleTest, ParseDoubleReadsTheWholeTextOrNothing) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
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
  // The view holds an embedded NUL, so the parse must use the view's full length and reject the
  // "2" after the NUL rather than stop at the NUL as a C-string read would.
  EXPECT_EQ(CLocale::parseDouble(std::string_view("1\0" "2", 3)), std::nullopt);

  const auto leading = CLocale::leadingDouble("12.75 avg");
  EXPECT_EQ(leading.value, 12.75);
  // The length is the count of characters read: "12.75" is 5, and the value is read from those
  // characters alone.
  EXPECT_EQ(leading.length, 5u);
  // Text with no number at its front reads nothing, so its length is 0.
  EXPECT_EQ(CLocale::leadingDouble("x").length, 0u);
}

TEST(CLocaleTest, PrintedAndDecimalWritePlainAsciiNumbers) {
  EXPECT_EQ(CLocale::printed("%.1f W", 3.45), "3.5 W");
  EXPECT_EQ(CLocale::printed("%.6g", 1e-7), "1e-07");
  EXPECT_EQ(CLocale::printed("%d items", 1234567), "1234567 items");
  // Longer than the inline buffer.
  EXPECT_EQ(CLocale::printed("%.0f", 1e80).size(), 81u);
  EXPECT_EQ(CLocale::decimal(0), "0");
  EXPECT_EQ(CLocale::decimal(-1234567), "-1234567");
  // The int64_t minimum has no positive counterpart within int64_t, so this case checks that its
  // digits come out whole with the sign.
  EXPECT_EQ(CLocale::decimal(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
}

// The process runs under a locale with "," as its decimal point, as the app
// does when the user's locale is German: every number must still be written
// and read with ".".
class CommaLocaleTest : public testing::Test {
 protected:
  void SetUp() override {
    // An absent locale fails the test at once instead of letting it pass under a locale where a
    // comma point could never appear.
    ASSERT_TRUE(locale_.active()) << testing_support::commaDecimalLocale
                                  << " is missing: scripts/setup generates it";
    // The locale really bites: the C library's own printf writes a comma.
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 3.5);
    ASSERT_STREQ(text, "3,5");
  }

  // As a member, the locale is set when the fixture is constructed, so it is already in effect
  // when SetUp and the test body run.
  testing_support::ProcessLocale locale_{testing_support::commaDecimalLocale};
};

TEST_F(CommaLocaleTest, TheHelpersKeepThePoint) {
  EXPECT_EQ(CLocale::printed("%.2f", 0.25), "0.25");
  EXPECT_EQ(CLocale::printed("%.6g", 1234567.0), "1.23457e+06");
  // The ' flag asks printf for the locale's digit grouping, yet printed writes the digits
  // ungrouped.
  EXPECT_EQ(CLocale::printed("%'d", 1234567), "1234567");
  EXPECT_EQ(CLocale::parseDouble("2.5"), 2.5);
  // A comma point is rejected even though the current locale uses one.
  EXPECT_EQ(CLocale::parseDouble("2,5"), std::nullopt);
  EXPECT_EQ(CLocale::leadingDouble("12.75 avg").length, 5u);
  EXPECT_EQ(CLocale::decimal(1234567), "1234567");
}

TEST_F(CommaLocaleTest, FormatTextsKeepThePoint) {
  struct Case {
    std::string text;
    const char* expected;
  };
  // Under the comma locale these cases run through rounding, unit changes and padding. In the
  // count case, Format itself writes the "," as a thousands separator, not as a decimal point. In
  // the Decimals cases, 2.25 is an exact binary tie and gives "2.2", while -0.05 lies just beyond
  // the half in binary and gives "-0.1".
  const Case cases[] = {
      {Format::watts(3.5), "3.5 W"},
      {Format::watts(0.456), "0.46 W"},
      {Format::alignedWatts({12, 0.5})[1], "0.50 W"},
      {Format::energy(5), "5.0 J"},
      {Format::energy(3600), "1.00 Wh"},
      {Format::energy(100, Format::EnergyUnit::wattHours), "0.028 Wh"},
      {Format::duration(9.9), "9.9s"},
      {Format::ago(105, 100), "in 5.0s"},
      {Format::number(1234.5), "1234.5"},
      {Format::number(1e-7), "1e-07"},
      {Format::share(0.125), "12.5%"},
      {Format::share(0.0004), "<0.1%"},
      {Format::fileBytes(3'400'000), "3.4 MB"},
      {Format::fileBytes(1'250'000'000), "1.25 GB"},
      // 999,999 bytes round to "1000 KB" and move up a unit: read back with ".".
      {Format::fileBytes(999'999), "1 MB"},
      {Format::fileBytes(999'960'000), "1 GB"},
      {Format::memoryBytes(1'610'612'736), "1.5 GB"},
      {Format::count(1234567), "1,234,567"},
      {Format::value(2.5, "cores", ""), "2.50 cores"},
      {Format::value(1.5, "ratio", ""), "1.50\u00D7"},
      {Format::value(0.75, "W", ""), "0.75 W"},
      {Decimals::oneDecimal(2.25), "2.2"},
      {Decimals::oneDecimal(-0.05), "-0.1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, c.expected);
  }
}

TEST_F(CommaLocaleTest, JsonSqlAndLogLinesKeepThePoint) {
  // JSON forms: written and read back.
  const nlohmann::ordered_json written{{"watts", 3.5}, {"share", 0.125}};
  // ordered_json keeps the insertion order, so the dumped text can be compared as a whole.
  EXPECT_EQ(written.dump(), R"({"watts":3.5,"share":0.125})");
  EXPECT_EQ(nlohmann::ordered_json::parse(R"({"watts":3.5})").at("watts").get<double>(), 3.5);

  // SQLite's texts of real numbers, and numbers in SQL texts.
  const auto connection = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  // The query covers SQLite's text form of a bound real, its own printf, arithmetic on a real
  // literal in SQL, and a text cast back to a real. Parameter ?1 is used twice.
  Statement statement = connection->prepare("SELECT CAST(?1 AS TEXT), printf('%.2f', ?1), 1.5 * 2, CAST('2.25' AS REAL)");
  // Index 1 binds ?1, so both of its uses see 0.75.
  statement.bindDouble(0.75, 1);
  ASSERT_TRUE(statement.step());
  EXPECT_EQ(statement.text(0), "0.75");
  EXPECT_EQ(statement.text(1), "0.75");
  EXPECT_EQ(statement.real(2), 3.0);
  EXPECT_EQ(statement.real(3), 2.25);

  // The collector's log lines.
  EXPECT_EQ(CollectorLog::line("started", 1711846800, 7200), "2024-03-31 03:00:00 +0200 quillmered: started\n");
  MaintenanceSummary summary;
  summary.steps = 2;
  summary.longestStepSeconds = 1.2345;
  // The longest step is written in whole milliseconds, so 1.2345 s shows as 1234 ms.
  EXPECT_EQ(maintenanceSummaryText(summary), "nothing old enough to roll up (2 step(s), longest 1234 ms)");
}

}  // namespace c_locale_test
