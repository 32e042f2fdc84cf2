/*
 * Draws a vertical gauge: a rounded track, a rounded fill rising from its bottom, and a ringed
 * knob at the fill's top. geometry turns the fraction into a fill height and a knob centre.
 * overhang reserves room above and below the track for a knob wider than the track. trackHeight,
 * setTrackHeight and sizeHint convert between widget height and track height using that overhang.
 * paintEvent recomputes everything on each paint and uses the given colour for both the fill and
 * the knob's ring.
 */
#include "design/Gauge.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "design/Accessibility.h"
#include "design/Surface.h"

// With height 100 and width 8: fraction 0.5 gives a fill of 50 and a knob at 46, and fraction 0
// gives a fill of 8 and a knob at 4. NaN, or anything above 1, fills 100.
VerticalGauge::Geometry VerticalGauge::geometry(double fraction, double height, double width) {
  double share = 1;
  if (!std::isnan(fraction)) {
    share = std::clamp(fraction, 0.0, 1.0);
  }
  const double fill = std::max(width, height * share);
  return {fill, fill - width / 2};
}

// Width 8 with knob 16 gives 4. A knob no wider than the track gives 0.
double VerticalGauge::overhang(double width, double knob) { return std::max(0.0, (knob - width) / 2); }

VerticalGauge::VerticalGauge(double fraction, const DynamicColor& color, double width, double knob, QWidget* parent)
    : QWidget(parent), fraction_(fraction), color_(&color), width_(width), knob_(knob) {
  // As wide as the wider of the knob and the track.
  setFixedWidth(int(std::ceil(std::max(knob_, width_))));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  Accessibility::hide(*this);
}

void VerticalGauge::setTrackHeight(double trackHeight) {
  setFixedHeight(int(std::ceil(trackHeight + 2 * overhang(width_, knob_))));
}

double VerticalGauge::trackHeight() const { return std::max(0.0, height() - 2 * overhang(width_, knob_)); }

// The shortest useful gauge: a track as tall as it is wide, plus the overhang at both ends.
QSize VerticalGauge::sizeHint() const { return {width(), int(std::ceil(2 * overhang(width_, knob_) + width_))}; }

void VerticalGauge::paintEvent(QPaintEvent*) {
  const double track = trackHeight();
  // The track's bottom sits one overhang above the widget's bottom edge.
  const double bottom = overhang(width_, knob_) + track;
  const double left = (width() - width_) / 2;
  const Geometry shape = geometry(fraction_, track, width_);
  const double radius = width_ / 2;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(SurfaceFill::trackOnGlass().color());
  painter.drawRoundedRect(QRectF(left, bottom - track, width_, track), radius, radius);
  painter.setBrush(color_->color());
  painter.drawRoundedRect(QRectF(left, bottom - shape.fillHeight, width_, shape.fillHeight), radius, radius);
  const QPointF centre(width() / 2.0, bottom - shape.knobCentre);
  const double half = knob_ / 2;
  painter.setBrush(SurfaceFill::knob().color());
  painter.drawEllipse(centre, half, half);
  // The ring's radius is pulled in by half the pen width, so the stroke stays inside the knob's
  // disc.
  const double ring = half - knobBorder / 2;
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(color_->color(), knobBorder));
  painter.drawEllipse(centre, ring, ring);
}
