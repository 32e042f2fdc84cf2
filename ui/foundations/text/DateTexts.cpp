/*
 * Builds date texts by asking the time zone for local fields at the date's whole second and
 * assembling them from fixed English name tables and hand-written digits. localFields is the
 * single step that turns a Date into clock fields, so every text here reads the same second.
 */
#include "ui/foundations/text/DateTexts.h"

#include <array>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 7> weekdayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> monthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Integers are written digit by digit: no locale can change them.
std::string twoDigits(int32_t value) {
  // Negative input becomes 0 and larger input keeps its last two digits: 9 gives "09", 123 gives
  // "23".
  const int32_t clamped = value < 0 ? 0 : value % 100;
  return {static_cast<char>('0' + clamped / 10), static_cast<char>('0' + clamped % 10)};
}

LocalDateTime localFields(Date date, const TimeZone& zone) { return zone.localDateTime(wholeUnixSeconds(date)); }

std::string monthDayText(const LocalDateTime& local) {
  // month is 1-based, so January (1) picks index 0; at() throws rather than reading past the table
  // for a month outside 1 to 12.
  return std::string(monthNames.at(static_cast<size_t>(local.month - 1))) + " " + std::to_string(local.day);
}

}  // namespace

std::string clockTimeText(Date date, const TimeZone& zone) {
  const LocalDateTime local = localFields(date, zone);
  return twoDigits(local.hour) + ":" + twoDigits(local.minute);
}

namespace DateTexts {

std::string weekdayMonthDay(Date date, const TimeZone& zone) {
  const LocalDateTime local = localFields(date, zone);
  // weekday 0 picks "Sun", the first entry of the table.
  return std::string(weekdayNames.at(static_cast<size_t>(local.weekday))) + ", " + monthDayText(local);
}

std::string monthDay(Date date, const TimeZone& zone) { return monthDayText(localFields(date, zone)); }

}  // namespace DateTexts
