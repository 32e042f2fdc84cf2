/*
 * Turns a Sparkline into stroke geometry for a canvas size, and paints it in a widget. strokes()
 * is pure and runs again on every paint with the widget's current size. setSparkline() only
 * triggers a repaint when the value actually changes.
 */
#include "design/Sparkline.h"

#include <QPainter>

#include <algorithm>

#include "design/Accessibility.h"
#include "design/Contrast.h"

namespace SparklineGeometry {

// The colour is computed once, on the first call.
const DynamicColor& usualColor() {
  static const DynamicColor color = legibleOn(Palette::neutral(), {MarkSurface::card});
  return color;
}
namespace {

// Fewer samples than this show no trend worth a line.
constexpr size_t minimumValues = 6;

}  // namespace

std::vector<SparklineStroke> strokes(const Sparkline& sparkline, const QSizeF& canvas) {
  // Half the line width plus 1 keeps round caps and joins inside the canvas.
  const double inset = sparkline.lineWidth / 2 + 1;
  const double band = canvas.height() - 2 * inset;
  const double scale = sparkline.maximum > 0 ? sparkline.maximum : 1;
  // At or above the maximum on the top inset line; zero, negative (and not a
  // number) on the bottom one.
  const auto yOf = [&](double value) {
    const double ratio = value / scale;
    // For a canvas 30 high and line width 2, inset is 2 and band is 26. With maximum 10, a value
    // of 5 lands at y 15, 20 lands at y 2, and 0 lands at y 28.
    return ratio > 0 ? inset + band * (1 - std::min(ratio, 1.0)) : inset + band;
  };

  std::vector<SparklineStroke> result;
  if (sparkline.usual) {
    const double y = yOf(*sparkline.usual);
    SparklineStroke usual;
    usual.line = SparklineStroke::Line::usual;
    // Unlike the value line, the usual line ignores the inset and spans the whole width.
    usual.points = {QPointF(0, y), QPointF(canvas.width(), y)};
    usual.path.moveTo(usual.points[0]);
    usual.path.lineTo(usual.points[1]);
    // Round caps turn the short dashes into dots 4 apart.
    usual.style = StrokeStyle{&usualColor(), 1, 1.5, Qt::RoundCap, Qt::MiterJoin, 10, {0.5, 3.5}, 0};
    result.push_back(std::move(usual));
  }

  const size_t count = sparkline.values.size();
  if (count >= minimumValues) {
    // A slotCount smaller than the number of values is ignored, so every value still gets a
    // position.
    const size_t positions = std::max(count, size_t(std::max(sparkline.slotCount, 0)));
    // Because count is at least 6, positions − 1 is at least 5 and never zero. For a width of 100,
    // inset 2 and 10 positions, the step is 96 / 9.
    const double step = (canvas.width() - 2 * inset) / double(positions - 1);
    SparklineStroke value;
    value.line = SparklineStroke::Line::value;
    value.points.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      // Values fill the last slots. With 10 positions and 6 values, the first value sits in slot 4
      // and the newest in slot 9.
      value.points.emplace_back(inset + step * double(positions - count + i), yOf(sparkline.values[i]));
    }
    value.path = Curve::smoothPath(value.points).painterPath();
    value.style =
        StrokeStyle{&Palette::data(), sparkline.opacity, sparkline.lineWidth, Qt::RoundCap, Qt::RoundJoin, 10, {}, 0};
    result.push_back(std::move(value));
  }
  return result;
}

}  // namespace SparklineGeometry

SparklineView::SparklineView(QWidget* parent) : QWidget(parent) {
  Accessibility::hide(*this);
}

void SparklineView::setSparkline(Sparkline sparkline) {
  // Equal values skip the repaint.
  if (sparkline == sparkline_) {
    return;
  }
  sparkline_ = std::move(sparkline);
  update();
}

void SparklineView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  for (const SparklineStroke& stroke : SparklineGeometry::strokes(sparkline_, QSizeF(size()))) {
    painter.strokePath(stroke.path, stroke.style.pen());
  }
}
