/*
 * Checks that the Now texts (rates, multiples, chart values and the usual-times label) keep a
 * decimal point while the process runs under a comma-decimal C locale, which a ProcessLocale holds
 * for the whole test.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/ProcessLocale.h"
#include "ui/foundations/content/NowChartMetric.h"
#include "ui/features/popover/PopoverNowPresentation.h"
#include "ui/foundations/text/RateFormat.h"
#include "ui/foundations/live/UsualBaseline.h"

namespace now_comma_locale_test {

// The app runs under the user's locale; with a German one the C library's
// decimal point is ",", yet every Now text keeps ".".
TEST(NowCommaLocaleTest, NowTextsKeepTheDecimalPoint) {
  const testing_support::ProcessLocale locale(testing_support::commaDecimalLocale);
  ASSERT_TRUE(locale.active()) << "scripts/setup generates " << testing_support::commaDecimalLocale;
  char check[16];
  // This proves the C library really formats with a comma here, so the expectations below exercise
  // the locale instead of passing by default.
  std::snprintf(check, sizeof check, "%.1f", 2.5);
  ASSERT_STREQ(check, "2,5");

  EXPECT_EQ(RateFormat::watts().valueText(2.46), "2.5 W");
  // Two against 50, as a percent, gives the 4 here, written with one decimal.
  EXPECT_EQ(RateFormat(50.0).valueText(2), "4.0%/h");
  EXPECT_EQ(RateFormat(50.0).spokenText(2), "4.0 percent of the battery per hour");
  EXPECT_EQ(RateFormat::watts().spokenText(3.5), "3.5 W");
  EXPECT_EQ(PopoverNowPresentation::multipleText(2.94), "2.9\u00D7");
  EXPECT_EQ(PopoverNowPresentation::multipleText(2.0), "2\u00D7");
  EXPECT_EQ(NowChartMetrics::format(NowChartMetric::power, 3.5), "3.5 W");
  EXPECT_EQ(NowChartMetrics::format(NowChartMetric::cpu, 1.26), "1.3 cores");
  EXPECT_EQ(NowChartMetrics::format(NowChartMetric::memory, 2.0), "2.0 GB");
  EXPECT_EQ(UsualBaseline::windowLabel(dateFromUnixSeconds(1794822000), TimeZone::utc(), "en_US_POSIX"),
            "Mondays at 09:00");
}

}  // namespace now_comma_locale_test
