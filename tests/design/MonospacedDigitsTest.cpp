/*
 * Checks that MonospacedDigits measures and draws text with every digit in one shared cell width
 * while other characters keep their own advance. It also checks that drawing paints the text and
 * returns the x where the text ends.
 */
#include "design/MonospacedDigits.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "design/TextStyle.h"

namespace monospaced_digits_test {

TEST(MonospacedDigits, EveryDigitTakesTheWidestDigitsWidth) {
  const QFont font = TextStyle::regular12.font();
  const QFontMetricsF metrics(font);
  // The app's font has proportional digits, which is why this exists.
  ASSERT_LT(metrics.horizontalAdvance(QStringLiteral("1")), metrics.horizontalAdvance(QStringLiteral("4")));

  // Any one digit can serve as the cell, because every digit is expected to come out equal to it.
  const double cell = MonospacedDigits::width(QStringLiteral("0"), font);
  for (const char* digits : {"1", "4", "7", "8"}) {
    EXPECT_DOUBLE_EQ(MonospacedDigits::width(QString::fromLatin1(digits), font), cell) << digits;
  }
  EXPECT_DOUBLE_EQ(MonospacedDigits::width(QStringLiteral("11:11"), font),
                   MonospacedDigits::width(QStringLiteral("40:08"), font));
  // Here "W " keeps its own advance and only the two digits take the cell, so non-digits are not
  // padded.
  EXPECT_DOUBLE_EQ(MonospacedDigits::width(QStringLiteral("W 12"), font),
                   metrics.horizontalAdvance(QStringLiteral("W ")) + 2 * cell);
  EXPECT_EQ(MonospacedDigits::width(QString(), font), 0);
}

TEST(MonospacedDigits, DrawsTheTextAndReturnsItsEnd) {
  const QFont font = TextStyle::regular12.font();
  QImage image(120, 20, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(Qt::black);
  const double end = MonospacedDigits::draw(painter, QPointF(4, 15), QStringLiteral("10:05 W"), font);
  painter.end();
  // The returned end is the start x plus the measured width, so draw and width must agree.
  EXPECT_DOUBLE_EQ(end, 4 + MonospacedDigits::width(QStringLiteral("10:05 W"), font));
  int inked = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      inked += image.pixelColor(x, y) != QColor(Qt::white) ? 1 : 0;
    }
  }
  // More than 30 non-white pixels only shows that text was inked, not its shape.
  EXPECT_GT(inked, 30);
}

}  // namespace monospaced_digits_test
