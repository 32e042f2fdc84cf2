#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/TimeZone.h"
#include "design/PowerChart.h"

class QPainter;
class QWidget;

namespace PowerChartInteraction {

// Whether one of the gaps (ascending, as PowerChartFields holds them) lies
// between the dates `earlier` and `later`, even in part.
bool gapBetween(double earlier, double later, const std::vector<InstantRange>& gaps);

// The index of the point nearest to `date` among points in ascending date
// order, found by binary search; a tie goes to the earlier point, and of points
// with equal dates to the first. Only the points of the stretch of readings
// `date` lies in count: none inside a gap (its ends are no part of it), nor
// for no points there.
std::optional<size_t> nearestIndex(double date, const std::vector<PowerPoint>& points,
                                   const std::vector<InstantRange>& gaps = {});
std::optional<PowerPoint> nearestPoint(double date, const std::vector<PowerPoint>& points,
                                       const std::vector<InstantRange>& gaps = {});

// The clock time of `instant` in `zone`, always 24-hour: with seconds for a
// domain of up to 10 minutes, and after the month and day for one longer than
// a day ("Mar 5, 14:05"; the time alone without `monthDay`).
std::string timeText(double instant, InstantRange domain, const MonthDayText& monthDay, const TimeZone& zone);
// Watts with the decimals the figure needs: "12 W", "3.5 W", "0.050 W".
std::string wattsText(double watts);
// "14:05 · 12 W".
std::string calloutText(const PowerPoint& point, InstantRange domain, const MonthDayText& monthDay,
                        const TimeZone& zone);

}  // namespace PowerChartInteraction

// Puts a callout beside the point it belongs to: 8 pt right of and above the
// anchor, on the left when it would leave the bounds on the right, and always
// held 2 pt inside them (pinned to the left or top when it does not fit).
struct ChartCalloutLayout {
  QPointF anchor;
  QRectF bounds;

  // The top-left corner of a callout of `size` in the layout's rectangle `placement`.
  QPointF place(QSizeF size, QRectF placement) const;
};

// The hovered point's callout: "time · value" and an optional detail line on a
// small card.
struct HoverCallout {
  PowerPoint point;
  InstantRange domain;
  std::optional<std::string> detail;
  std::function<std::string(double)> valueText;
  MonthDayText monthDay;
  TimeZone timeZone = TimeZone::utc();

  std::string timePart() const;
  std::string valuePart() const;
  // The detail as drawn: its first line only, cut with "…" when more follows.
  std::optional<std::string> detailLine() const;

  // Its own size: it never wraps or shrinks.
  QSizeF size() const;
  void paint(QPainter& painter, QPointF topLeft) const;
};

// The selected point's capsule: "time · value".
struct SelectedLabel {
  PowerPoint point;
  InstantRange domain;
  std::function<std::string(double)> valueText;
  MonthDayText monthDay;
  TimeZone timeZone = TimeZone::utc();

  std::string text() const;

  QSizeF size() const;
  void paint(QPainter& painter, QPointF topLeft) const;
};

// The interaction layer's own state, kept while the chart stays on screen.
struct OverlayState {
  using Instant = std::chrono::steady_clock::time_point;

  struct Drag {
    double start = 0;  // plot x where the drag began
    double end = 0;    // plot x where it is now

    friend bool operator==(const Drag&, const Drag&) = default;
  };

  std::optional<double> pointerX;  // plot x of the pointer (or of a drag)
  std::optional<Drag> dragX;       // present only while a drag is in progress
  Instant lastDragEnd = Instant::min();  // the distant past until the first drag ends

  friend bool operator==(const OverlayState&, const OverlayState&) = default;
};

// What the interaction layer shows, in the layer's coordinates.
struct OverlayLayers {
  struct Callout {
    PowerPoint point;
    QPointF anchor;
    std::optional<std::string> detail;  // the hover callout's extra line

    friend bool operator==(const Callout&, const Callout&) = default;
  };

  QRectF plot;
  std::optional<std::pair<double, double>> band;  // leading and trailing x of the range band
  std::optional<QPointF> hover;                   // the hover line and marker
  std::optional<QPointF> selected;                // the selected line and marker
  std::optional<Callout> selectedLabel;
  std::optional<Callout> hoverCallout;

  friend bool operator==(const OverlayLayers&, const OverlayLayers&) = default;
};

// The interaction layer of an interactive chart as rules over its fields, its
// scale and its state: which point is hovered and selected, what a click or a
// drag does, and what the layer shows. It holds no selection or range of its
// own; those go through the chart's bindings. The chart and the state must
// outlive it.
class PowerChartOverlay {
 public:
  using Clock = std::function<OverlayState::Instant()>;

  PowerChartOverlay(const PowerChartFields& chart, ChartScale scale, OverlayState& state, Clock clock);

  // Whether the layer takes pointer input at all: a chart interactive only
  // through a previewed moment draws it and ignores the pointer.
  bool takesInput() const;
  // The pointing hand while something can be selected.
  bool showsPointingHand() const;

  std::optional<PowerPoint> hoveredPoint() const;
  std::optional<PowerPoint> selectedPoint() const;
  // A marker's position in layer coordinates, its watts held within 0 … maximum.
  std::optional<QPointF> position(const PowerPoint& point, const QRectF& plot) const;
  // The plot x extent of the shaded range: the live drag, else the stored range.
  std::optional<std::pair<double, double>> rangeSpan() const;

  // A click at a plot x: selects the nearest point's date, or clears it when
  // that date is already selected.
  void select(double plotX);
  // A drag's end between two plot x positions: selects the stretch when it
  // spans at least a minute of the domain.
  void commitRange(double fromX, double toX);

  // Pointer events in layer coordinates. A hover without a location has ended.
  void hover(std::optional<double> layerX);
  void click(double layerX);
  void dragChanged(double startLayerX, double currentLayerX);
  void dragEnded(double startLayerX, double endLayerX);

  OverlayLayers layers() const;

 private:
  const PowerChartFields& chart_;
  ChartScale scale_;
  OverlayState& state_;
  Clock clock_;
};

namespace PowerChartDrawing {

// Paints the interaction layer; callouts stay
// inside the layer's rectangle.
void paint(QPainter& painter, const OverlayLayers& layers, const PowerChartFields& chart, QSizeF layerSize);

}  // namespace PowerChartDrawing
