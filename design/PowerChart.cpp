/*
 * Turns the chart's fields into positioned marks, paints them, and runs the widget that feeds
 * pointer input to an interaction overlay. ChartScale maps instants and watts to plot coordinates
 * and gives nothing for NaN. marks() uses it to build point runs split at gaps, the band, the
 * reference level with its label box and the end dot, and paint() draws these in a fixed stacking
 * order. For each input event the widget builds a PowerChartOverlay from its fields, scale, clock
 * and the OverlayState it owns. That state therefore outlives setFields, while the press and drag
 * flags live in the widget itself.
 */
#include "design/PowerChart.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "design/Contrast.h"
#include "design/DesignColor.h"
#include "design/PowerChartInteraction.h"
#include "design/TextStyle.h"

namespace {

// Positions are held this far from the plot at most: far enough that the clip
// hides where a line was cut, near enough for the painter's fixed-point maths.
constexpr double coordinateLimit = 1e6;

// Infinite positions become ±1e6; x() and y() reject NaN before clamping.
double heldCoordinate(double value) { return std::clamp(value, -coordinateLimit, coordinateLimit); }

constexpr double endDotPadding = 10;
// The bottom 6 % of the plot lies below the zero line.
constexpr double belowZero = 0.06;
constexpr double referenceLabelSpacing = 2;
constexpr double referenceLabelPadding = 3;
constexpr double referenceLabelEndPadding = 18;
// The label's background lets the power line through: an opaque one would
// hide the start (or end) of the curve wherever the curve runs near the level.
constexpr double referenceLabelBackgroundOpacity = 0.6;

// The UTF-8 bytes are read by the string's length, so an embedded zero byte does not end the text.
QString qText(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

bool PowerChartFields::isInteractive() const {
  // Any one of hover, a selection binding, a preview moment or a range binding makes the chart
  // interactive.
  return showsHover || selection.has_value() || previewHover.has_value() || rangeSelection.has_value();
}

ChartScale ChartScale::forChart(QSizeF size, InstantRange domain, double maximum, bool showsEndDot) {
  // The plot fills the whole size; the end padding narrows only the date axis.
  return {QRectF(QPointF(0, 0), size), domain, maximum, showsEndDot ? endDotPadding : 0};
}

double ChartScale::top() const { return std::isfinite(maximum) && maximum > 0 ? maximum : 0; }

// NaN passes through so that y() can reject it; values below the top are left as they are.
double ChartScale::clampedToTop(double watts) const { return std::isnan(watts) ? watts : std::min(watts, top()); }

std::optional<double> ChartScale::date(double plotX) const {
  const double width = plot.width() - endPadding;
  if (!std::isfinite(plotX) || !(width > 0) || !std::isfinite(domain.lower)) {
    return std::nullopt;
  }
  const double span = domain.span();
  if (!(span > 0) || !std::isfinite(span)) {
    // A zero, negative or infinite span maps every x to the domain's start.
    return domain.lower;
  }
  return domain.lower + plotX / width * span;
}

std::optional<double> ChartScale::x(double date) const {
  if (std::isnan(date)) {
    return std::nullopt;
  }
  const double span = domain.span();
  if (!(span > 0) || !std::isfinite(span)) {
    return 0.0;
  }
  const double width = std::max(0.0, plot.width() - endPadding);
  // Example: a plot 210 wide with 10 end padding and domain 0…100 puts date 50 at x 100; dates
  // outside the domain land outside 0…200, where the plot clip hides them.
  const double x = (date - domain.lower) / span * width;
  return std::isnan(x) ? std::nullopt : std::optional(heldCoordinate(x));
}

std::optional<double> ChartScale::y(double watts) const {
  if (std::isnan(watts)) {
    return std::nullopt;
  }
  const double height = plot.height();
  const double high = top();
  if (high == 0) {
    return height;
  }
  // With top 100 and height 212, 100 W gives 0, 0 W gives 200 and −6 W gives 212.
  const double y = (high - watts) / (high * (1 + belowZero)) * height;
  return std::isnan(y) ? std::nullopt : std::optional(heldCoordinate(y));
}

namespace PowerChartDrawing {

const DynamicColor& referenceColor() {
  static const DynamicColor color = legibleOn(Palette::neutral(), {MarkSurface::card});
  return color;
}

namespace {

std::optional<QPointF> plotted(const ChartScale& scale, const PowerPoint& point) {
  const std::optional<double> x = scale.x(point.date);
  // Readings above the top are drawn on the top edge rather than off the plot.
  const std::optional<double> y = scale.y(scale.clampedToTop(point.watts));
  if (!x || !y) {
    return std::nullopt;
  }
  return scale.plot.topLeft() + QPointF(*x, *y);
}

QFont referenceFont() { return TextStyle::regular11.font(); }

}  // namespace

PowerChartMarks marks(const PowerChartFields& chart, QSizeF size) {
  const ChartScale scale = ChartScale::forChart(size, chart.domain, chart.maximum, chart.showsEndDot);
  const QRectF& plot = scale.plot;
  PowerChartMarks out;
  out.plot = plot;
  // With a positive top this is height / 1.06 below the top, 200 in a 212 plot; with top 0 it is
  // the bottom edge.
  out.zeroY = plot.top() + *scale.y(0);

  if (chart.band) {
    const std::optional<double> start = scale.x(chart.band->start);
    const std::optional<double> end = scale.x(chart.band->end);
    if (start && end) {
      // The band spans from the top of the scale down to the zero line; normalized() keeps an end
      // before the start from giving a negative width.
      out.band = QRectF(QPointF(plot.left() + *start, plot.top() + *scale.y(scale.top())),
                        QPointF(plot.left() + *end, out.zeroY))
                     .normalized();
    }
  }

  std::optional<double> previous;
  for (const PowerPoint& point : chart.points) {
    const std::optional<QPointF> at = plotted(scale, point);
    if (!at) {
      continue;
    }
    // A run starts at the first plotted point and wherever gapBetween reports a gap since the
    // previous plotted date; points that cannot be plotted are skipped without splitting a run.
    if (!previous || PowerChartInteraction::gapBetween(*previous, point.date, chart.gaps)) {
      out.lines.emplace_back();
    }
    out.lines.back().push_back(*at);
    previous = point.date;
  }

  // A level above the top of the scale is left out along with its label.
  if (chart.reference && chart.reference->watts <= scale.top()) {
    PowerChartMarks::Reference reference;
    reference.y = plot.top() + *scale.y(chart.reference->watts);
    reference.label = chart.reference->label;
    const QFontMetricsF metrics(referenceFont());
    const QSizeF box(metrics.horizontalAdvance(qText(reference.label)) + 2 * referenceLabelPadding, metrics.height());
    // The label box stands 2 pt above the level, one font height tall and 3 pt wider than the text
    // on each side.
    const double bottom = reference.y - referenceLabelSpacing;
    if (chart.reference->labelAtEnd) {
      // At the later end the box keeps 18 pt clear of the right edge while the end dot is shown.
      const double trailing = chart.showsEndDot ? referenceLabelEndPadding : 0;
      reference.labelBox = QRectF(QPointF(plot.right() - trailing - box.width(), bottom - box.height()), box);
    } else {
      reference.labelBox = QRectF(QPointF(plot.left(), bottom - box.height()), box);
    }
    out.reference = std::move(reference);
  }

  if (chart.showsEndDot && !chart.points.empty()) {
    // The dot uses the last point in the list; if that point cannot be plotted, there is no dot.
    out.endDot = plotted(scale, chart.points.back());
  }
  return out;
}

void paint(QPainter& painter, const PowerChartMarks& marks, double lineWidth) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The clip hides positions held beyond the plot and stretches outside the domain.
  painter.setClipRect(marks.plot);

  QPen zeroPen(Palette::separator().color(), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  painter.setPen(zeroPen);
  // Drawn first, so the band, fill and line cover the zero line.
  painter.drawLine(QPointF(marks.plot.left(), marks.zeroY), QPointF(marks.plot.right(), marks.zeroY));

  if (marks.band) {
    QPainterPath band;
    band.addRoundedRect(*marks.band, 12, 12);
    painter.fillPath(band, Palette::warnSoft().color(0.6));
  }

  // Every run's line, and below them one area whose fill fades from the
  // highest point down to the zero line.
  QPainterPath line;
  QPainterPath area;
  std::vector<QPointF> dots;
  for (const std::vector<QPointF>& run : marks.lines) {
    if (run.size() == 1) {
      dots.push_back(run.front());
      continue;
    }
    QPainterPath runLine(run.front());
    for (size_t index = 1; index < run.size(); ++index) {
      runLine.lineTo(run[index]);
    }
    line.addPath(runLine);
    // Each run is closed down to the zero line at its first and last x; adding every run to one
    // path lets a single gradient fill them all.
    runLine.lineTo(run.back().x(), marks.zeroY);
    runLine.lineTo(run.front().x(), marks.zeroY);
    runLine.closeSubpath();
    area.addPath(runLine);
  }
  if (!area.isEmpty()) {
    const QRectF bounds = area.boundingRect();
    // The gradient spans the bounding box of all runs together, from the highest point of any run
    // to the area's lowest edge.
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
    gradient.setColorAt(0, Palette::data().color(0.22));
    gradient.setColorAt(1, Palette::data().color(0));
    painter.fillPath(area, gradient);
  }
  // A zero, negative or non-finite line width leaves only the fill: no line and no dots.
  if (lineWidth > 0 && std::isfinite(lineWidth)) {
    painter.strokePath(line, QPen(Palette::data().color(), lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A lone reading between two gaps: a dot twice the line's width.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::data().color());
    for (const QPointF& dot : dots) {
      painter.drawEllipse(dot, lineWidth, lineWidth);
    }
  }

  if (marks.reference) {
    constexpr double width = 1.5;
    QPen dots(PowerChartDrawing::referenceColor().color(), width, Qt::CustomDashLine, Qt::RoundCap, Qt::MiterJoin);
    // A dash pattern counts in pen widths: 0.5 pt on, 4 pt off.
    dots.setDashPattern({0.5 / width, 4 / width});
    painter.setPen(dots);
    painter.drawLine(QPointF(marks.plot.left(), marks.reference->y), QPointF(marks.plot.right(), marks.reference->y));

    const QRectF& box = marks.reference->labelBox;
    QPainterPath background;
    background.addRoundedRect(box, 3, 3);
    painter.save();
    // Both fills sit at 60 % opacity, with the window card colour laid over the under-page colour.
    painter.setOpacity(referenceLabelBackgroundOpacity);
    painter.fillPath(background, Palette::underPage().color());
    painter.fillPath(background, Palette::windowCard().color());
    painter.restore();
    painter.setFont(referenceFont());
    painter.setPen(Palette::secondaryLabel().color());
    // The text is inset by the same 3 pt the box was widened by.
    painter.drawText(box.adjusted(referenceLabelPadding, 0, -referenceLabelPadding, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, qText(marks.reference->label));
  }

  if (marks.endDot) {
    // The end dot is drawn last, above every other mark.
    SelectedMarker::paint(painter, *marks.endDot);
  }
  painter.restore();
}

}  // namespace PowerChartDrawing

namespace {

// A circle of `diameter` centred at `centre` with a ring of `ring` drawn
// inside its edge, over a fill.
void ringedCircle(QPainter& painter, QPointF centre, double diameter, double ring) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::knob().color());
  painter.drawEllipse(centre, diameter / 2, diameter / 2);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Palette::data().color(), ring));
  // The stroke is centred on this radius, so it stays inside the circle: a diameter of 10 and a
  // ring of 2.5 give radius 3.75 and a stroke from 2.5 to 5.
  const double radius = (diameter - ring) / 2;
  painter.drawEllipse(centre, radius, radius);
}

}  // namespace

void SelectedMarker::paint(QPainter& painter, QPointF centre) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::data().color(0.17));
  // A translucent halo `size` across, then the 10 pt ringed knob over it.
  painter.drawEllipse(centre, size / 2, size / 2);
  ringedCircle(painter, centre, 10, 2.5);
  painter.restore();
}

void HoverMarker::paint(QPainter& painter, QPointF centre) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  ringedCircle(painter, centre, size, 2);
  painter.restore();
}

// The widget.

namespace {

// A press that moves this far from where it began is a drag, not a click.
constexpr double dragDistance = 6;

}  // namespace

PowerChart::PowerChart(PowerChartFields fields, QWidget* parent)
    : QWidget(parent),
      fields_(std::move(fields)),
      clock_([] { return std::chrono::steady_clock::now(); }),
      state_(std::make_unique<OverlayState>()) {
  applyInputSurface();
}

PowerChart::~PowerChart() = default;

void PowerChart::setFields(PowerChartFields fields) {
  fields_ = std::move(fields);
  // The input surface is worked out from the new fields, so the assignment must come first.
  applyInputSurface();
  update();
}

void PowerChart::setClock(Clock clock) { clock_ = std::move(clock); }

ChartScale PowerChart::scale() const {
  return ChartScale::forChart(size(), fields_.domain, fields_.maximum, fields_.showsEndDot);
}

void PowerChart::applyInputSurface() {
  const PowerChartOverlay overlay(fields_, scale(), *state_, clock_);
  const bool input = isInteractive() && overlay.takesInput();
  // Without input, mouse events pass through to whatever lies beneath, movement is not tracked and
  // any press in progress is dropped.
  setAttribute(Qt::WA_TransparentForMouseEvents, !input);
  setMouseTracking(input);
  if (input && overlay.showsPointingHand()) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
  if (!input) {
    pressAt_.reset();
    dragging_ = false;
  }
}

std::optional<OverlayLayers> PowerChart::overlayLayers() const {
  if (!isInteractive()) {
    return std::nullopt;
  }
  return PowerChartOverlay(fields_, scale(), *state_, clock_).layers();
}

void PowerChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PowerChartDrawing::paint(painter, PowerChartDrawing::marks(fields_, size()), fields_.lineWidth);
  // The interaction layer is painted over the chart's marks.
  if (const std::optional<OverlayLayers> layers = overlayLayers()) {
    PowerChartDrawing::paint(painter, *layers, fields_, size());
  }
}

void PowerChart::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    // Only the left button starts a click or drag; other presses go to QWidget.
    QWidget::mousePressEvent(event);
    return;
  }
  pressAt_ = event->position();
  dragging_ = false;
}

void PowerChart::mouseMoveEvent(QMouseEvent* event) {
  PowerChartOverlay overlay(fields_, scale(), *state_, clock_);
  const QPointF at = event->position();
  // A press at (10, 5) that moves to (14, 9) has gone about 5.7 and is still a click; at (16, 5)
  // it has gone 6 and becomes a drag, which lasts until release.
  if (pressAt_ && !dragging_ && QLineF(*pressAt_, at).length() >= dragDistance) {
    dragging_ = true;
  }
  if (dragging_ && fields_.rangeSelection) {
    // Without a range binding a drag only hovers, and moves with no press hover too.
    overlay.dragChanged(pressAt_->x(), at.x());
  } else {
    overlay.hover(at.x());
  }
  update();
}

void PowerChart::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressAt_) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  PowerChartOverlay overlay(fields_, scale(), *state_, clock_);
  const QPointF at = event->position();
  // The distance is checked again because a release can follow a press with no move in between.
  if (!dragging_ && QLineF(*pressAt_, at).length() >= dragDistance) {
    dragging_ = true;
  }
  if (dragging_) {
    if (fields_.rangeSelection) {
      overlay.dragEnded(pressAt_->x(), at.x());
    }
  } else if (fields_.selection) {
    overlay.click(at.x());
  }
  pressAt_.reset();
  dragging_ = false;
  update();
}

void PowerChart::leaveEvent(QEvent* event) {
  // Leaving the chart clears the hover.
  PowerChartOverlay(fields_, scale(), *state_, clock_).hover(std::nullopt);
  update();
  QWidget::leaveEvent(event);
}

void PowerChart::hideEvent(QHideEvent* event) {
  // A drag cut short by the chart going away is cancelled: nothing is selected.
  pressAt_.reset();
  dragging_ = false;
  // The shared state's dragX is cleared along with the widget's own press and drag flags.
  state_->dragX.reset();
  QWidget::hideEvent(event);
}
