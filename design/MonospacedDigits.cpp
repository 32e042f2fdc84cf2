/*
 * Measures and draws one line of text in which each run of the digits 0 to 9 takes fixed cells as
 * wide as the font's widest digit, while other characters keep their own advance. width and draw
 * split the text with the same run helper and add the same advances, so the x that draw returns
 * lies width() past the origin.
 */
#include "design/MonospacedDigits.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace MonospacedDigits {

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Only the ten ASCII digits are measured; the cell is the largest of their advances in this font.
double digitCell(const QFontMetricsF& metrics) {
  double widest = 0;
  for (char digit = '0'; digit <= '9'; ++digit) {
    widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(digit)));
  }
  return widest;
}

// Calls run(text, isDigit) for each stretch of digits and of other characters.
template <typename Run>
void forEachRun(const QString& text, Run run) {
  qsizetype start = 0;
  // Each pass takes the longest stretch from `start` whose characters share the first one's
  // digit-ness; an empty text makes no call.
  while (start < text.size()) {
    const bool digits = isDigit(text[start]);
    qsizetype end = start + 1;
    while (end < text.size() && isDigit(text[end]) == digits) {
      ++end;
    }
    run(text.mid(start, end - start), digits);
    start = end;
  }
}

}  // namespace

double width(const QString& text, const QFont& font) {
  const QFontMetricsF metrics(font);
  const double cell = digitCell(metrics);
  double total = 0;
  forEachRun(text, [&](const QString& run, bool digits) {
    // With a cell of 7, "12:30" splits into "12", ":" and "30" and measures 14 + the colon's own
    // advance + 14.
    total += digits ? cell * double(run.size()) : metrics.horizontalAdvance(run);
  });
  return total;
}

double draw(QPainter& painter, QPointF origin, const QString& text, const QFont& font) {
  const QFontMetricsF metrics(font);
  const double cell = digitCell(metrics);
  painter.save();
  painter.setFont(font);
  double x = origin.x();
  forEachRun(text, [&](const QString& run, bool digits) {
    if (!digits) {
      painter.drawText(QPointF(x, origin.y()), run);
      x += metrics.horizontalAdvance(run);
      return;
    }
    for (const QChar digit : run) {
      // A narrower digit sits in the middle of its cell: a "1" of advance 5 in a 7-wide cell is
      // drawn 1 right of the cell's edge.
      painter.drawText(QPointF(x + (cell - metrics.horizontalAdvance(digit)) / 2, origin.y()), QString(digit));
      x += cell;
    }
  });
  painter.restore();
  return x;
}

}  // namespace MonospacedDigits
