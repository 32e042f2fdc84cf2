#pragma once

#include <QWidget>

#include "design/DesignColor.h"

// A vertical fill bar with a round knob at the fill's top. It takes the height
// its parent gives it; the knob may reach past the track's ends, so the widget
// is taller than the track by the overhang above and below. Hidden from
// assistive tools.
class VerticalGauge : public QWidget {
  Q_OBJECT

 public:
  struct Geometry {
    // The fill's height from the bottom of the track.
    double fillHeight = 0;
    // The knob's centre above the bottom of the track.
    double knobCentre = 0;

    friend bool operator==(const Geometry&, const Geometry&) = default;
  };

  static constexpr double knobBorder = 3;

  // For a track `height` high and `width` wide: the fill never shorter than the
  // track is wide (an empty gauge still shows a round cap), at most the whole
  // height; a fraction that is not a number fills the whole height. The knob
  // sits on the centre of the fill's rounded top.
  static Geometry geometry(double fraction, double height, double width);
  // How far the knob may reach past the track's ends.
  static double overhang(double width, double knob);

  VerticalGauge(double fraction, const DynamicColor& color, double width, double knob, QWidget* parent = nullptr);

  // Sets the widget's height so the track is `trackHeight` high.
  void setTrackHeight(double trackHeight);
  double trackHeight() const;
  double fraction() const { return fraction_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double fraction_;
  const DynamicColor* color_;
  double width_;
  double knob_;
};
