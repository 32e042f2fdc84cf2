/*
 * Checks UpdateAvailability's probe timing, its menu title and its equality through its public
 * calls only, with dates built from Unix seconds by the helper below.
 */
#include "ui/foundations/program/UpdateAvailability.h"

#include <gtest/gtest.h>

namespace update_availability_test {

Date at(double seconds) { return dateFromUnixSeconds(seconds); }

TEST(UpdateAvailabilityTest, ProbesFirstThenEveryHalfHourAndWhenTheClockWentBack) {
  UpdateAvailability availability;
  EXPECT_TRUE(availability.shouldProbe(at(1000)));

  availability.markProbed(at(10'000));
  struct Case {
    double now;
    bool expected;
  };
  // After a probe at 10,000 s, the next probe is due from 11,800 s (1,800 s later), and also at
  // any earlier time such as 9,999 s, when the clock went back.
  for (const Case& c : {Case{10'000, false}, Case{11'799, false}, Case{11'800, true}, Case{20'000, true},
                        Case{9'999, true}}) {
    EXPECT_EQ(availability.shouldProbe(at(c.now)), c.expected) << c.now;
  }
}

TEST(UpdateAvailabilityTest, MenuTitleFollowsTheFoundVersion) {
  UpdateAvailability availability;
  EXPECT_EQ(availability.menuTitle(), "Check for Updates\u2026");
  availability.record("0.2.0");
  EXPECT_EQ(availability.menuTitle(), "Install Quillmere 0.2.0\u2026");
  availability.clearVersion();
  EXPECT_EQ(availability.menuTitle(), "Check for Updates\u2026");
}

TEST(UpdateAvailabilityTest, EqualityCoversBothFields) {
  UpdateAvailability a;
  UpdateAvailability b;
  EXPECT_EQ(a, b);
  b.markProbed(at(5));
  EXPECT_NE(a, b);
  a.markProbed(at(5));
  // The probe times now match, but the recorded version alone still makes the two differ.
  a.record("1.0");
  EXPECT_NE(a, b);
}

}  // namespace update_availability_test
