/*
 * Checks three text formatters of the now views against tables of inputs and expected texts: the
 * battery time left (given in hours), the time a sleep blocker has been held (given in seconds),
 * and a pace multiple. Each table also covers the rounding boundaries and zero, negative, NaN and
 * infinite inputs.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ui/features/popover/PopoverNowPresentation.h"
#include "ui/foundations/text/TimeLeftText.h"

namespace now_texts_test {

// Non-finite inputs that the tables feed to each formatter; a formatter should answer them with an
// ordinary text.
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// All rows of a table share one test, so the value is streamed after the expectation to name the
// failing row.
template <typename Function>
void expectTexts(Function function, const std::vector<std::pair<double, std::string>>& cases) {
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(function(value), text) << value;
  }
}

// Hours round up to the next ten minutes: 0.05 h (3 min) and 1/12 h (5 min) show 10m, 0.75 h (45
// min) shows 50m, and 0.99 h (59.4 min) shows 1h. From 20 h on the text is 20h+. Zero, negatives,
// NaN and both infinities show 0m, yet 1e300 shows 20h+.
TEST(NowTextsTest, TimeLeftInStepsOfTenMinutes) {
  expectTexts(timeLeftText, {
                                {0.05, "10m"},   {0.75, "50m"},     {0.99, "1h"},     {1.5, "1h 30m"},
                                {19.99, "20h"},  {20, "20h+"},      {1e300, "20h+"},  {0.0001, "10m"},
                                {1.0 / 12, "10m"}, {0.25, "20m"},   {2.0 + 5.0 / 60, "2h 10m"},
                                {0, "0m"},       {-1, "0m"},        {nan, "0m"},      {infinity, "0m"},
                                {-infinity, "0m"},
                            });
}

// Seconds round down and never go below 1 min: 119.9 s shows 1 min and 3599 s shows 59 min. From
// 3600 s the text is in whole hours, also rounded down, so 7199 s shows 1 h. An infinite hold
// reaches the largest 64-bit integer.
TEST(NowTextsTest, HeldTextInWholeMinutesOrHours) {
  expectTexts(PopoverNowPresentation::heldText, {
                                                    {900, "15 min"},
                                                    {59, "1 min"},
                                                    {0, "1 min"},
                                                    {-30, "1 min"},
                                                    {119.9, "1 min"},
                                                    {3599, "59 min"},
                                                    {3600, "1 h"},
                                                    {7199, "1 h"},
                                                    {7200, "2 h"},
                                                    {nan, "1 min"},
                                                    {infinity, "9223372036854775807 h"},
                                                    {-infinity, "1 min"},
                                                });
}

// From 3 on the multiple rounds to a whole number (3.5 shows 4). Below 3 it keeps one decimal, and
// a trailing .0 is dropped: 2.96 rounds to 3.0 and shows 3, while 2.94 shows 2.9.
TEST(NowTextsTest, MultipleTextRoundsFromThreeAndDropsATrailingPointZero) {
  expectTexts(PopoverNowPresentation::multipleText, {
                                                        {3.5, "4\u00D7"},
                                                        {3, "3\u00D7"},
                                                        {2.96, "3\u00D7"},
                                                        {2.94, "2.9\u00D7"},
                                                        {2.0, "2\u00D7"},
                                                        {2.5, "2.5\u00D7"},
                                                        {0.04, "0\u00D7"},
                                                        {1e30, "9223372036854775807\u00D7"},
                                                    });
}

}  // namespace now_texts_test
