/*
 * Runs the launch-option parser and the debug log under a locale whose decimal point is a comma,
 * and checks that both still read and write numbers with a point.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "ui/foundations/program/DebugLog.h"
#include "ui/foundations/program/LaunchOptions.h"
#include "tests/support/ProcessLocale.h"

namespace comma_locale_test {

// The app runs under the user's locale; with a German one "," is the C
// library's decimal point, yet options and log lines keep ".".
TEST(AppCommaLocaleTest, OptionsAndLogLinesReadAndWriteNumbersWithAPoint) {
  // If the locale was not generated, ASSERT stops the test, since the checks below would prove
  // nothing under a point locale.
  const testing_support::ProcessLocale locale(testing_support::commaDecimalLocale);
  ASSERT_TRUE(locale.active()) << "scripts/setup generates " << testing_support::commaDecimalLocale;
  char check[16];
  // Formatting 2.5 through the C library proves the comma locale really took effect.
  std::snprintf(check, sizeof check, "%.1f", 2.5);
  ASSERT_STREQ(check, "2,5");

  const auto seconds = [](const char* value) {
    return LaunchOptions::parse({"--debug-close-window-after", value}, "/").closeWindowAfterSeconds;
  };
  EXPECT_EQ(seconds("2.5"), 2.5);
  // Hexadecimal floats are read too: 0x1p1 is 1 × 2¹ = 2.
  EXPECT_EQ(seconds("0x1p1"), 2.0);
  // The comma form is refused rather than read the locale's way.
  EXPECT_EQ(seconds("2,5"), std::nullopt);

  EXPECT_EQ(DebugLog::durationText(DebugLog::Duration(1.5)), "1500ms");
  EXPECT_EQ(DebugLog::timeOfDayText(dateFromUnixSeconds(1714642867.25)), "09:41:07.250");

  std::vector<std::string> lines;
  // The pinned clock returns half a second past the epoch, hence 00:00:00.500 in both expected
  // lines.
  const DebugLog::OutputPin pin(DebugLog::Output{[] { return dateFromUnixSeconds(0.5); },
                                                 [&](std::string_view line) { lines.emplace_back(line); }});
  DebugLog::setEnabled(true);
  DebugLog::liveSamplingStopped(1234567);
  // 12.3456 s rounds to 12346ms, with no separator to localise.
  DebugLog::timing("findings", DebugLog::Duration(12.3456));
  DebugLog::setEnabled(false);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "[quillmere-app 00:00:00.500] live sampling stopped after 1234567 readings since launch\n",
                       "[quillmere-app 00:00:00.500] findings in 12346ms\n"}));
}

}  // namespace comma_locale_test
