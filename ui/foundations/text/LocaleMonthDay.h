#pragma once

#include <string>

#include "base/TimeZone.h"

class QLocale;

// The locale's short month name and the day of the month, in the locale's
// order: "Mar 5" in English (United States), "5 Mar" in English (United
// Kingdom).
std::string localeMonthDay(const LocalDateTime& local, const QLocale& locale);
