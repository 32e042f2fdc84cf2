#pragma once

#include <QPen>

#include <vector>

#include "design/DesignColor.h"

// How a path is stroked: a palette colour with an opacity, and the pen's
// geometry. Dash lengths are in logical pixels; QPen counts them in pen
// widths, so pen() divides them.
struct StrokeStyle {
  const DynamicColor* color = nullptr;
  double opacity = 1;
  double width = 1;
  Qt::PenCapStyle cap = Qt::FlatCap;
  Qt::PenJoinStyle join = Qt::MiterJoin;
  double miterLimit = 10;
  // Alternating dash and gap lengths; empty for a solid line.
  std::vector<double> dashes;
  double dashPhase = 0;

  // The pen for the current appearance.
  QPen pen() const;

  friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};
