/*
 * Chip draws a one-line capsule label whose measures all come from look(kind, size): text style,
 * ink and fill, padding and an optional dot or checkmark. sizeHint and paintEvent each recompute
 * that look and lay out the same row, dot then checkmark then text, 6 px apart, so the hinted
 * width matches what is painted. Only the text, kind and size are stored.
 */
#include "design/Chip.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "design/Symbols.h"

Chip::Look Chip::look(Kind kind, Size size) {
  Look look;
  look.dot = kind == Kind::severity;
  if (kind == Kind::done) {
    // Only done chips carry a checkmark: 10 px in the popover, 11 in the window.
    look.checkmarkSize = size == Size::popover ? 10 : 11;
  }

  // Small chips are 10.5 px at either size; every other kind is 11 in the popover and 12 in the
  // window.
  const double textSize = kind == Kind::small ? 10.5 : (size == Size::popover ? 11 : 12);
  // Regular weight for units at either size and for neutral chips only in the popover; every other
  // case is semibold.
  const bool regular = kind == Kind::unit || (kind == Kind::neutral && size == Size::popover);
  look.text = TextStyle{textSize, regular ? 400 : 600};

  switch (kind) {
    case Kind::neutral:
      look.ink = &Palette::label();
      look.fill = &SurfaceFill::trackOnGlass();
      break;
    case Kind::unit:
      look.ink = &Palette::secondaryLabel();
      look.fill = &SurfaceFill::trackOnGlass();
      break;
    case Kind::done:
      look.ink = &Palette::dataInk();
      look.fill = &Palette::dataSoft();
      break;
    case Kind::severity:
    case Kind::severityPlain:
    case Kind::small:
      look.ink = &Palette::warn();
      look.fill = &Palette::warnSoft();
      break;
  }
  // Small chips take the tighter insets of the two.
  look.padding = kind == Kind::small ? EdgeInsets::symmetric(1, 7) : EdgeInsets::symmetric(3, 10);
  return look;
}

namespace {

// The width and height of the chip's row: dot, checkmark and text, 6 apart.
QSizeF rowSize(const Chip::Look& look, const QString& text) {
  const QFontMetricsF metrics(look.text.font());
  double width = metrics.horizontalAdvance(text);
  double height = metrics.height();
  if (look.dot) {
    // Example: a severity chip with 40 px of text has a row 40 + 6 + 6 = 52 px wide before
    // padding.
    width += Chip::dotSize + Chip::itemSpacing;
    height = std::max(height, Chip::dotSize);
  }
  if (look.checkmarkSize) {
    width += *look.checkmarkSize + Chip::itemSpacing;
    height = std::max(height, *look.checkmarkSize);
  }
  return {width, height};
}

}  // namespace

Chip::Chip(const QString& text, Kind kind, Size size, QWidget* parent)
    : QWidget(parent), text_(text), kind_(kind), size_(size) {
  // Its ideal size in both directions: never squeezed, never stretched.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(text);
  applyTextStyle(*this, look(kind, size).text);
}

QSize Chip::sizeHint() const {
  const Look chipLook = look(kind_, size_);
  const QSizeF row = rowSize(chipLook, text_);
  const EdgeInsets& padding = chipLook.padding;
  return {int(std::ceil(row.width() + padding.leading + padding.trailing)),
          int(std::ceil(row.height() + padding.top + padding.bottom))};
}

void Chip::paintEvent(QPaintEvent*) {
  const Look chipLook = look(kind_, size_);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);

  const QRectF bounds(rect());
  // Half the height as radius gives round ends at whatever height the layout assigns.
  const double radius = bounds.height() / 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(chipLook.fill->color());
  painter.drawRoundedRect(bounds, radius, radius);

  const QColor ink = chipLook.ink->color();
  const double middle = bounds.center().y();
  double x = chipLook.padding.leading;
  if (chipLook.dot) {
    // The dot has its own colour, apart from the ink used for the checkmark and text.
    painter.setBrush(Palette::warnDot().color());
    painter.drawEllipse(QRectF(x, middle - dotSize / 2, dotSize, dotSize));
    x += dotSize + itemSpacing;
  }
  if (chipLook.checkmarkSize) {
    const double side = *chipLook.checkmarkSize;
    Symbols::draw(painter, QRectF(x, middle - side / 2, side, side), "checkmark", side, ink, FontWeight::bold);
    x += side + itemSpacing;
  }
  const QFont font = chipLook.text.font();
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  painter.setPen(ink);
  // Centres the font's line box on the middle: its top sits half a line height above, and the
  // baseline one ascent below that top.
  const double baseline = middle - metrics.height() / 2 + metrics.ascent();
  painter.drawText(QPointF(x, baseline), text_);
}
