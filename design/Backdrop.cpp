/*
 * Paints a RowBackground, a rounded fill and an outline drawn inside its edge, and lets a Backdrop
 * widget show one behind its children. setBackground stores the background and inset and asks for
 * a repaint; paintEvent draws into the inset rectangle and opens no painter when neither fill nor
 * border is set.
 */
#include "design/Backdrop.h"

#include <QPainter>
#include <QPainterPath>

void RowBackground::paint(QPainter& painter, const QRectF& rect) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (fill != nullptr) {
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.fillPath(shape, fill->color(fillOpacity));
  }
  // A width of zero skips the outline even when a border colour is set.
  if (border != nullptr && borderWidth > 0) {
    // Inside the edge: the pen's centre runs half its width in.
    const double half = borderWidth / 2;
    const QRectF inner = rect.adjusted(half, half, -half, -half);
    // Clamped at zero, so a radius smaller than half the border width still gives a valid
    // square-cornered outline.
    const double innerRadius = std::max(0.0, radius - half);
    painter.setPen(QPen(border->color(borderOpacity), borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(inner, innerRadius, innerRadius);
  }
  painter.restore();
}

void Backdrop::setBackground(const RowBackground& background, double horizontalInset) {
  background_ = background;
  inset_ = horizontalInset;
  update();
}

QRectF Backdrop::backgroundRect() const { return QRectF(rect()).adjusted(inset_, 0, -inset_, 0); }

void Backdrop::paintEvent(QPaintEvent*) {
  if (background_.isEmpty()) {
    return;
  }
  QPainter painter(this);
  background_.paint(painter, backgroundRect());
}
