#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/TimeZone.h"
#include "design/Binding.h"
#include "design/DesignColor.h"

class QPainter;

// The short month and day of a local date as the reader's locale writes them
// ("Mar 5" in English (United States), "5 Mar" in English (United Kingdom)).
using MonthDayText = std::function<std::string(const LocalDateTime&)>;

// Instants are seconds since 1970 (UTC) as doubles, so a chart can place
// moments between whole seconds.

// A closed range of instants, lower … upper.
struct InstantRange {
  double lower = 0;
  double upper = 0;

  double span() const { return upper - lower; }
  bool contains(double instant) const { return lower <= instant && instant <= upper; }

  friend bool operator==(const InstantRange&, const InstantRange&) = default;
};

// One sample of the power chart. The chart keys its marks by `date`.
struct PowerPoint {
  double date = 0;
  double watts = 0;

  friend bool operator==(const PowerPoint&, const PowerPoint&) = default;
};

// A horizontal reference level with a small label beside it.
struct ReferenceLine {
  double watts = 0;
  std::string label;
  bool labelAtEnd = false;  // the label at the later end of the line, else at the earlier one

  friend bool operator==(const ReferenceLine&, const ReferenceLine&) = default;
};

// A shaded stretch of time. The chart does not draw its label.
struct ChartBand {
  double start = 0;
  double end = 0;
  std::string label;

  friend bool operator==(const ChartBand&, const ChartBand&) = default;
};

// Everything a screen hands the power chart, in the order callers list it.
struct PowerChartFields {
  std::vector<PowerPoint> points;  // in ascending date order
  // Stretches without readings, in ascending order and apart: the line and its
  // fill stop at the last point before each and go on from the first after it,
  // and a pointer (or a moment) inside one shows no value.
  std::vector<InstantRange> gaps;
  InstantRange domain;
  double maximum = 0;  // watts at the top of the scale; a negative one counts as 0
  std::optional<ReferenceLine> reference;
  std::optional<ChartBand> band;
  double lineWidth = 2;
  bool showsEndDot = false;
  bool showsHover = false;
  // An extra line for the hover callout of a point; may be absent.
  std::function<std::optional<std::string>(const PowerPoint&)> hoverDetail;
  // The selected moment, owned by the caller; absent: nothing can be selected.
  std::optional<Binding<std::optional<double>>> selection;
  // A moment another part of the screen asks the chart to show as hovered.
  std::optional<double> previewHover;
  // Formats watts in the callouts; absent: PowerChartInteraction::wattsText.
  std::function<std::string(double)> valueText;
  // The month and day the callouts put before the time over more than a day,
  // in the reader's locale; handed in by the screens.
  MonthDayText monthDay;
  // The selected stretch, owned by the caller; absent: no range can be dragged.
  std::optional<Binding<std::optional<InstantRange>>> rangeSelection;

  // Whether the chart lays its interaction layer over itself.
  bool isInteractive() const;
};

// The chart's scales over its plot rectangle: dates run left to right over the
// plot's width less the end padding, watts bottom to top from −6 % of
// `maximum` to `maximum`. Positions are in plot coordinates ((0, 0) at the
// plot's top-left). Every position it gives is finite; where none can be
// given it gives nothing.
struct ChartScale {
  QRectF plot;  // in the chart's own coordinates
  InstantRange domain;
  double maximum = 0;
  double endPadding = 0;  // points left free at the plot's right edge

  // The scale of a chart of `size`: the plot fills it; the end dot gets 10 pt.
  static ChartScale forChart(QSizeF size, InstantRange domain, double maximum, bool showsEndDot);

  // `maximum` as drawn: 0 when negative or not finite.
  double top() const;
  // The watts value as the chart draws it: lowered to the top of the scale.
  double clampedToTop(double watts) const;

  // The date at a plot x; none when the plot has no width left to map.
  std::optional<double> date(double plotX) const;
  // The plot x of a date: on the left edge for a domain of zero length.
  std::optional<double> x(double date) const;
  // The plot y of a watts value: the bottom edge for everything when the top is 0.
  std::optional<double> y(double watts) const;

  friend bool operator==(const ChartScale&, const ChartScale&) = default;
};

// The chart's marks in its own coordinates, worked out before anything is
// painted; empty optionals and lists are marks that are left out.
struct PowerChartMarks {
  struct Reference {
    double y = 0;
    QRectF labelBox;  // the label's background
    std::string label;

    friend bool operator==(const Reference&, const Reference&) = default;
  };

  QRectF plot;
  double zeroY = 0;
  std::optional<QRectF> band;
  // The power line, one run of points for each stretch of readings; the area
  // below a run fills to the zero line, and a run of one point is a dot.
  std::vector<std::vector<QPointF>> lines;
  std::optional<Reference> reference;
  std::optional<QPointF> endDot;

  friend bool operator==(const PowerChartMarks&, const PowerChartMarks&) = default;
};

namespace PowerChartDrawing {

// The reference level's row of dots: `neutral` on the card, which reaches only
// 1.6:1 (2.8:1 with increased contrast) there; where it falls short of 3:1 it
// takes the nearest lightness of its hue that reaches it, so the level stays
// visible.
const DynamicColor& referenceColor();

// The marks of a chart of `size`.
PowerChartMarks marks(const PowerChartFields& chart, QSizeF size);

// Paints the marks, clipped to the plot.
void paint(QPainter& painter, const PowerChartMarks& marks, double lineWidth);

}  // namespace PowerChartDrawing

// The selected point's drawing, also the chart's end dot: a 20 pt halo, a
// 10 pt knob and its ring.
struct SelectedMarker {
  static constexpr double size = 20;
  static void paint(QPainter& painter, QPointF centre);
};

// The hovered point's drawing: a 9 pt knob with a ring.
struct HoverMarker {
  static constexpr double size = 9;
  static void paint(QPainter& painter, QPointF centre);
};

struct OverlayState;
struct OverlayLayers;

// Quillmere's one chart of power over time: a filled power line over a zero
// line, with an optional band, dotted reference level and end dot. An
// interactive chart follows the pointer, selects a moment with a click and a
// stretch with a drag, through the bindings of its fields. The screens give it
// its size and rebuild it with new fields; the hover and drag state stays.
class PowerChart : public QWidget {
  Q_OBJECT

 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit PowerChart(PowerChartFields fields = {}, QWidget* parent = nullptr);
  ~PowerChart() override;

  const PowerChartFields& fields() const { return fields_; }
  void setFields(PowerChartFields fields);
  bool isInteractive() const { return fields_.isInteractive(); }

  // What the interaction layer shows now; none without one.
  std::optional<OverlayLayers> overlayLayers() const;

  // The clock of the guard that keeps a drag's end from also counting as a click.
  void setClock(Clock clock);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void applyInputSurface();
  ChartScale scale() const;

  PowerChartFields fields_;
  Clock clock_;
  std::unique_ptr<OverlayState> state_;
  std::optional<QPointF> pressAt_;  // the mouse press of a click or drag in progress
  bool dragging_ = false;
};
