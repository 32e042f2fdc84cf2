#include "screens/ChartTexts.h"

#include <QLocale>

#include "ui/text/LocaleMonthDay.h"

namespace ChartTexts {

std::string monthDay(const LocalDateTime& local) { return localeMonthDay(local, QLocale()); }

}  // namespace ChartTexts
