#include "ui/foundations/text/LocaleMonthDay.h"

#include <QLocale>

namespace {

// Whether the locale writes the day of the month before the month, read from
// its long date pattern ("dddd, MMMM d, yyyy" puts the month first). Quoted
// literals are skipped; "ddd" and "dddd" are weekdays, not days.
bool dayComesFirst(const QLocale& locale) {
  const QString pattern = locale.dateFormat(QLocale::LongFormat);
  bool quoted = false;
  for (qsizetype index = 0; index < pattern.size();) {
    const QChar c = pattern[index];
    if (c == QLatin1Char('\'')) {
      quoted = !quoted;
      ++index;
      continue;
    }
    qsizetype run = 1;
    while (index + run < pattern.size() && pattern[index + run] == c) {
      ++run;
    }
    if (!quoted && c == QLatin1Char('M')) {
      return false;
    }
    if (!quoted && c == QLatin1Char('d') && run <= 2) {
      return true;
    }
    index += run;
  }
  return false;
}

}  // namespace

std::string localeMonthDay(const LocalDateTime& local, const QLocale& locale) {
  const QString month = locale.monthName(local.month, QLocale::ShortFormat);
  const QString day = locale.toString(local.day);
  const QString text = dayComesFirst(locale) ? day + QLatin1Char(' ') + month : month + QLatin1Char(' ') + day;
  return text.toStdString();
}
