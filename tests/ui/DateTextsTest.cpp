#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "ui/foundations/text/DateTexts.h"

namespace date_texts_test {

// Friday 13 November 2026, 12:00 UTC.
constexpr double reference = 1794571200;

TimeZone zone(const char* identifier) { return TimeZone::named(identifier).value(); }

TEST(DateTextsTest, ClockTimeIsTwoDigitHourAndMinuteOnTheLocalClock) {
  struct Case {
    double date;
    const char* zone;
    std::string text;
  };
  const std::vector<Case> cases{
      {reference - 12 * 3600 + 9 * 3600 + 5 * 60, "UTC", "09:05"},
      {reference - 12 * 3600, "UTC", "00:00"},
      {reference + 59.9, "UTC", "12:00"},  // a fraction of a minute never rounds up
      {reference - 0.5, "UTC", "11:59"},   // the whole second at or before the date
      {reference, "Asia/Kolkata", "17:30"},
      {reference, "America/Los_Angeles", "04:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clockTimeText(dateFromUnixSeconds(c.date), zone(c.zone)), c.text) << c.zone << " " << c.date;
  }
}

TEST(DateTextsTest, DayTextsUseFixedEnglishNamesInTheZone) {
  struct Case {
    double date;
    const char* zone;
    std::string weekdayMonthDay;
    std::string monthDay;
  };
  const std::vector<Case> cases{
      {reference, "UTC", "Fri, Nov 13", "Nov 13"},
      {reference + 12 * 3600, "UTC", "Sat, Nov 14", "Nov 14"},
      {reference + 12 * 3600 - 1, "UTC", "Fri, Nov 13", "Nov 13"},
      // 23:00 UTC is already the next day east of it.
      {reference + 11 * 3600, "Europe/Berlin", "Sat, Nov 14", "Nov 14"},
      {1772582400, "UTC", "Wed, Mar 4", "Mar 4"},
      {1767225600, "UTC", "Thu, Jan 1", "Jan 1"},
      {1767225599, "UTC", "Wed, Dec 31", "Dec 31"},
      {1783036800, "UTC", "Fri, Jul 3", "Jul 3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateTexts::weekdayMonthDay(dateFromUnixSeconds(c.date), zone(c.zone)), c.weekdayMonthDay) << c.date;
    EXPECT_EQ(DateTexts::monthDay(dateFromUnixSeconds(c.date), zone(c.zone)), c.monthDay) << c.date;
  }
}

TEST(DateTextsTest, TextsIgnoreTheProcessLocale) {
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  // Any installed locale with other day names will do; without one the
  // texts are checked in the "C" locale only.
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8"}) {
    if (std::setlocale(LC_ALL, name)) {
      break;
    }
  }
  EXPECT_EQ(DateTexts::weekdayMonthDay(dateFromUnixSeconds(reference), TimeZone::utc()), "Fri, Nov 13");
  EXPECT_EQ(clockTimeText(dateFromUnixSeconds(reference), TimeZone::utc()), "12:00");
  std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace date_texts_test
