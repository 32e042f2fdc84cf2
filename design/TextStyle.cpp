/*
 * Turns the app's type presets into Qt fonts and lays styled text out with QTextLayout.
 * StyledText::size and StyledText::draw both go through layOut, so the height measured for a width
 * is the height drawn at that width. Line spacing comes from the position given to each line, not
 * from the font.
 */
#include "design/TextStyle.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

QFont::Weight toQFontWeight(FontWeight weight) {
  switch (weight) {
    case FontWeight::light:
      return QFont::Light;
    case FontWeight::regular:
      return QFont::Normal;
    case FontWeight::medium:
      return QFont::Medium;
    case FontWeight::semibold:
      return QFont::DemiBold;
    case FontWeight::bold:
      return QFont::Bold;
    case FontWeight::heavy:
      return QFont::ExtraBold;
  }
  // Reached only for a value outside the enumerators, such as one cast from an int.
  return QFont::Normal;
}

FontWeight TextStyle::fontWeight() const {
  // Each band ends at 49 past a hundred, so a weight goes to its nearest step: 449 is regular, 450
  // medium, 750 heavy.
  if (weight <= 349) {
    return FontWeight::light;
  }
  if (weight <= 449) {
    return FontWeight::regular;
  }
  if (weight <= 549) {
    return FontWeight::medium;
  }
  if (weight <= 649) {
    return FontWeight::semibold;
  }
  if (weight <= 749) {
    return FontWeight::bold;
  }
  return FontWeight::heavy;
}

double TextStyle::lineSpacing() const {
  // The negated test also sends NaN to zero. Only the part above 1.2 times the size is added:
  // regular14 at 1.5 gives 14 × 0.3 = 4.2 px, and rounded38 at 1.0 gives none.
  if (!(lineHeight > 0)) {
    return 0;
  }
  return std::max(0.0, size * (lineHeight - 1.2));
}

QFont TextStyle::font() const {
  QFont font;
  font.setFamilies({QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setWeight(toQFontWeight(fontWeight()));
  // A whole size such as 13 is set in pixels. A size of zero or less sets no size, which leaves
  // QFont's default.
  if (size > 0 && size == std::floor(size)) {
    font.setPixelSize(int(size));
  } else if (size > 0) {
    // Pixel sizes are whole numbers; the half sizes go through points at the
    // screen's logical resolution, which comes out at the same pixels.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
    // At 96 dpi, 10.5 px becomes 7.875 pt.
    font.setPointSizeF(size * 72.0 / dpi);
  }
  font.setLetterSpacing(QFont::AbsoluteSpacing, trackingPixels());
  return font;
}

TextStyle TextStyle::withWeight(int newWeight) const {
  TextStyle copy = *this;
  copy.weight = newWeight;
  return copy;
}

TextStyle TextStyle::withSize(double newSize) const {
  TextStyle copy = *this;
  copy.size = newSize;
  return copy;
}

void applyTextStyle(QWidget& widget, const TextStyle& style) { widget.setFont(style.font()); }

namespace StyledText {
namespace {

// Lays the text out in lines of at most width (unbounded when width < 0), the
// style's line spacing between them, and returns the size they take.
QSizeF layOut(QTextLayout& layout, const TextStyle& style, double width, Qt::Alignment alignment) {
  QString text = layout.text();
  // Newlines become Unicode line separators, and the layout breaks lines at them.
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  layout.setText(text);
  layout.setFont(style.font());
  QTextOption option(alignment & Qt::AlignHorizontal_Mask);
  option.setWrapMode(width < 0 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  const double lineWidth = width < 0 ? 1e7 : width;
  double y = 0;
  double widest = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // Spacing goes only between lines: three 17 px lines at 4.2 take 51 + 2 × 4.2 = 59.4 px.
    if (line.lineNumber() > 0) {
      y += style.lineSpacing();
    }
    line.setLineWidth(lineWidth);
    line.setPosition(QPointF(0, y));
    y += line.height();
    // The widest line's natural width is reported, not lineWidth, so an unwrapped text reports its
    // own length.
    widest = std::max(widest, line.naturalTextWidth());
  }
  layout.endLayout();
  return {widest, y};
}

}  // namespace

QSizeF size(const QString& text, const TextStyle& style, double width) {
  QTextLayout layout(text);
  return layOut(layout, style, width, Qt::AlignLeft);
}

void draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text,
          const TextStyle& style) {
  QTextLayout layout(text);
  const QSizeF taken = layOut(layout, style, rect.width(), alignment);
  double top = rect.top();
  // Bottom wins when both vertical bits are set, and with neither the text starts at the top. A
  // centred text taller than rect overflows equally above and below.
  if (alignment & Qt::AlignBottom) {
    top = rect.bottom() - taken.height();
  } else if (alignment & Qt::AlignVCenter) {
    top = rect.top() + (rect.height() - taken.height()) / 2;
  }
  layout.draw(&painter, QPointF(rect.left(), top));
}

}  // namespace StyledText
