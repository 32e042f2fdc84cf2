/*
 * Draws a capsule-shaped button whose label row is an optional dot or leading symbol, the title
 * and an optional trailing symbol. sizeHint measures that row and paintEvent centres it using the
 * same widths. markWidth and trailingWidth hold the spacing rules both of them share, so changing
 * the drawing means keeping those in step.
 */
#include "screens/CapsuleButton.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "design/Buttons.h"
#include "design/PlainText.h"
#include "design/Symbols.h"

CapsuleButton::CapsuleButton(const QString& title, Look look, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), title_(title), look_(std::move(look)) {
  setText(PlainText::forMnemonicText(title_));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  if (action) {
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
  }
}

double CapsuleButton::markWidth() const {
  if (look_.leadingDot) {
    // A dot takes precedence over a leading symbol, and the drawing likewise draws only the dot
    // when both are set.
    return dotSize + look_.spacing;
  }
  return look_.leadingSymbol ? look_.symbolSize + look_.spacing : 0;
}

double CapsuleButton::trailingWidth() const { return look_.trailingSymbol ? look_.spacing + look_.symbolSize : 0; }

QSize CapsuleButton::sizeHint() const {
  const QFontMetricsF metrics(look_.text.font());
  const double width = 2 * look_.horizontalPadding + markWidth() + metrics.horizontalAdvance(title_) + trailingWidth();
  const double height = 2 * look_.verticalPadding + std::max(metrics.height(), look_.symbolSize);
  return {int(std::ceil(width)), int(std::ceil(height))};
}

void CapsuleButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setOpacity(isDown() ? 0.75 : 1.0);
  const QRectF bounds(rect());
  drawCapsule(painter, bounds, SurfaceFill::trackOnGlass().color());

  const QColor ink = look_.ink->color();
  const double middle = bounds.center().y();
  // The label row is centred in the capsule.
  const double labelWidth = sizeHint().width() - 2 * look_.horizontalPadding;
  // Example: a size hint 60 wide with padding 6 leaves a label 48 wide, which starts at x = 11 in
  // a button 70 wide. In a button narrower than its label, the label starts at 0.
  double x = std::max(0.0, (bounds.width() - labelWidth) / 2);
  if (look_.leadingDot) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::data().color());
    painter.drawEllipse(QRectF(x, middle - dotSize / 2, dotSize, dotSize));
  } else if (look_.leadingSymbol) {
    Symbols::draw(painter, QRectF(x, middle - look_.symbolSize / 2, look_.symbolSize, look_.symbolSize),
                  *look_.leadingSymbol, look_.symbolSize, ink, FontWeight::bold);
  }
  x += markWidth();
  const QFont font = look_.text.font();
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  painter.setPen(ink);
  // The text line is centred vertically: its top sits half a line height above the middle, and its
  // baseline one ascent below that top.
  painter.drawText(QPointF(x, middle - metrics.height() / 2 + metrics.ascent()), title_);
  x += metrics.horizontalAdvance(title_);
  if (look_.trailingSymbol) {
    x += look_.spacing;
    Symbols::draw(painter, QRectF(x, middle - look_.symbolSize / 2, look_.symbolSize, look_.symbolSize),
                  *look_.trailingSymbol, look_.symbolSize, ink, FontWeight::bold);
  }
}
