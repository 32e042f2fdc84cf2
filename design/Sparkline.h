#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <optional>
#include <vector>

#include "design/StrokeStyle.h"

// The small trend line of an app row: the samples as a smooth line over a
// fixed number of slots, the newest always in the last slot, and an optional
// dotted line at the app's usual level.
struct Sparkline {
  // Oldest first, in the unit of maximum.
  std::vector<double> values;
  // The horizontal positions the line is laid over ("slots", a word Qt keeps
  // for itself).
  int slotCount = 0;
  // The value drawn at the top edge; 0 or less counts as 1.
  double maximum = 1;
  // Drawn as a dotted line across the whole width when present.
  std::optional<double> usual;
  // Of the value line, 0 to 1.
  double opacity = 1;
  double lineWidth = 2;

  friend bool operator==(const Sparkline&, const Sparkline&) = default;
};

// One stroked line of a sparkline: the points it passes through, its path and
// its pen.
struct SparklineStroke {
  enum class Line { usual, value };

  Line line = Line::value;
  std::vector<QPointF> points;
  QPainterPath path;
  StrokeStyle style;
};

namespace SparklineGeometry {
// The lines drawn into a canvas of that size, in drawing order: the usual line
// (when there is a usual level), then the value line (only with six values or
// more, too few to show a trend otherwise).
std::vector<SparklineStroke> strokes(const Sparkline& sparkline, const QSizeF& canvas);
// The usual level's dots: `neutral` on the card, which reaches only 1.6:1
// (2.8:1 with increased contrast) there; where it falls short of 3:1 it takes
// the nearest lightness of its hue that reaches it.
const DynamicColor& usualColor();
}  // namespace SparklineGeometry

// Paints a sparkline over its whole rectangle; it has no size of its own and is
// hidden from assistive tools.
class SparklineView : public QWidget {
  Q_OBJECT

 public:
  explicit SparklineView(QWidget* parent = nullptr);

  void setSparkline(Sparkline sparkline);
  const Sparkline& sparkline() const { return sparkline_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Sparkline sparkline_;
};
