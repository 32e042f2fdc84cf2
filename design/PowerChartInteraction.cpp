/*
 * Turns a power chart's readings, gaps and pointer events into what the interaction layer shows,
 * and paints it. Free functions find the reading nearest a date within its stretch between gaps
 * and format the time and watts text. HoverCallout and SelectedLabel measure and paint cards from
 * that text, and ChartCalloutLayout places them beside their anchor. PowerChartOverlay converts
 * layer x to plot x, keeps pointer and drag in the shared OverlayState, and writes selection and
 * range through the chart's bindings. layers() then gathers everything into an OverlayLayers
 * value, which PowerChartDrawing::paint draws in a fixed back-to-front order.
 */
#include "design/PowerChartInteraction.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/CLocale.h"
#include "base/Numeric.h"
#include "base/SignificantDecimals.h"
#include "design/DesignColor.h"
#include "design/MonospacedDigits.h"
#include "design/TextStyle.h"

namespace {

// Passes the byte count explicitly, so the conversion covers exactly the string's bytes instead of
// stopping at a terminator.
QString qText(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Clock fields, two digits each, 24-hour whatever the locale.
std::string clockText(const LocalDateTime& local, bool withSeconds) {
  // Sixteen bytes hold "HH:MM:SS" and its terminator with room to spare; snprintf truncates rather
  // than overruns if a field is ever wider than two digits.
  char buffer[16];
  if (withSeconds) {
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", local.hour, local.minute, local.second);
  } else {
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", local.hour, local.minute);
  }
  return buffer;
}

// Shared by the hover callout and the selected label, so both put the same spaced middle dot
// between time and value.
const std::string separator = " \u00B7 ";

std::string valueFor(const std::function<std::string(double)>& valueText, double watts) {
  // An empty formatter falls back to the plain watts text.
  return valueText ? valueText(watts) : PowerChartInteraction::wattsText(watts);
}

}  // namespace

namespace PowerChartInteraction {

bool gapBetween(double earlier, double later, const std::vector<InstantRange>& gaps) {
  // Strict comparisons on both sides mean a gap that only touches an end does not count. For
  // example, gap [10, 20] with earlier 20 and later 30 fails 20 > 20, so no gap is reported.
  return std::any_of(gaps.begin(), gaps.end(),
                     [&](const InstantRange& gap) { return gap.lower < later && gap.upper > earlier; });
}

std::optional<size_t> nearestIndex(double date, const std::vector<PowerPoint>& points,
                                   const std::vector<InstantRange>& gaps) {
  // The stretch of readings around the date: from the end of the gap before
  // it to the start of the gap after it.
  double from = -std::numeric_limits<double>::infinity();
  double to = std::numeric_limits<double>::infinity();
  // Gaps need not be sorted here, since max and min pick the closest ends. A date exactly on a
  // gap's end is not inside it and joins the neighbouring stretch.
  for (const InstantRange& gap : gaps) {
    if (gap.lower < date && date < gap.upper) {
      return std::nullopt;
    }
    if (gap.upper <= date) {
      from = std::max(from, gap.upper);
    } else if (gap.lower >= date) {
      to = std::min(to, gap.lower);
    }
  }
  const auto byDate = [](const PowerPoint& point, double value) { return point.date < value; };
  // Requires points sorted by date. first is the first point at or after `from`, and end is one
  // past the last point at or before `to`, so readings lying exactly on a gap's ends stay in the
  // stretch.
  const size_t first = size_t(std::lower_bound(points.begin(), points.end(), from, byDate) - points.begin());
  const size_t end = size_t(std::upper_bound(points.begin(), points.end(), to,
                                             [](double value, const PowerPoint& point) { return value < point.date; }) -
                            points.begin());
  if (first >= end) {
    return std::nullopt;
  }
  // lo is the first point in the stretch dated at or after `date`; the points to compare are lo -
  // 1 and lo.
  const size_t lo =
      size_t(std::lower_bound(points.begin() + long(first), points.begin() + long(end), date, byDate) - points.begin());
  // The date lies at or before the stretch's first reading, so that reading is nearest.
  if (lo == first) {
    return first;
  }
  // Every reading in the stretch is earlier, so the last one is nearest.
  if (lo == end) {
    return end - 1;
  }
  const double before = date - points[lo - 1].date;
  const double after = points[lo].date - date;
  // Strict > gives ties to the earlier point. For readings at 100 and 110 and a date of 105, both
  // distances are 5, so the reading at 100 wins.
  if (before > after) {
    return lo;
  }
  // Walks back over readings with the same date so the first of them is returned, never going
  // before the stretch start. lo itself needs no walk because lower_bound already lands on the
  // first of equals.
  size_t k = lo - 1;
  while (k > first && points[k - 1].date == points[k].date) {
    --k;
  }
  return k;
}

std::optional<PowerPoint> nearestPoint(double date, const std::vector<PowerPoint>& points,
                                       const std::vector<InstantRange>& gaps) {
  const std::optional<size_t> index = nearestIndex(date, points, gaps);
  return index ? std::optional(points[*index]) : std::nullopt;
}

std::string timeText(double instant, InstantRange domain, const MonthDayText& monthDay, const TimeZone& zone) {
  const double span = domain.span();
  // The instant is floored to whole units and clamped into int64 range before the zone converts
  // it.
  const LocalDateTime local = zone.localDateTime(Numeric::clampToInt64(std::floor(instant)));
  // Seconds appear only for a domain span of 600 or less. A span of 300 gives "14:05:09", while
  // 3600 gives "14:05".
  const std::string time = clockText(local, span <= 600);
  // The month and day are prefixed only when the span exceeds 86400 and a formatter is given.
  if (span > 86400 && monthDay) {
    return monthDay(local) + ", " + time;
  }
  return time;
}

std::string wattsText(double watts) {
  // The decimal count comes from significantDecimals, and the text is formatted through CLocale
  // rather than the user's locale.
  return CLocale::printed("%.*f W", Numeric::significantDecimals(watts), watts);
}

std::string calloutText(const PowerPoint& point, InstantRange domain, const MonthDayText& monthDay,
                        const TimeZone& zone) {
  return timeText(point.date, domain, monthDay, zone) + separator + wattsText(point.watts);
}

}  // namespace PowerChartInteraction

// Callouts.

namespace {

// Distance in points between the anchor and the nearest callout edge.
constexpr double calloutGap = 8;
// Margin kept between a callout and the bounds it must stay inside.
constexpr double boundsInset = 2;

QFont hoverRowFont() { return TextStyle::regular12.font(); }
// The value is set at weight 600, so it stands out against the regular time text before it.
QFont hoverValueFont() { return TextStyle::regular12.withWeight(600).font(); }
QFont hoverDetailFont() { return TextStyle::regular11.font(); }
QFont selectedLabelFont() { return TextStyle::regular11.withWeight(600).font(); }

// Callouts set every digit in the same width.
double advance(const QFont& font, const std::string& text) { return MonospacedDigits::width(qText(text), font); }

double lineHeight(const QFont& font) { return QFontMetricsF(font).height(); }

// Draws one line of text in a row of `rowHeight` starting at `topLeft`,
// centred vertically; returns the x after it.
double drawLine(QPainter& painter, QPointF topLeft, double rowHeight, const QFont& font, const QColor& color,
                const std::string& text) {
  const QFontMetricsF metrics(font);
  painter.setPen(color);
  // Centres the font's height within the row, then drops by the ascent to reach the baseline. For
  // rowHeight 20, font height 16 and ascent 12, the baseline is 2 + 12 = 14 below the top.
  const double baseline = topLeft.y() + (rowHeight - metrics.height()) / 2 + metrics.ascent();
  return MonospacedDigits::draw(painter, QPointF(topLeft.x(), baseline), qText(text), font);
}

constexpr double hoverPaddingV = 5;
constexpr double hoverPaddingH = 8;
constexpr double hoverSpacing = 2;
constexpr double labelPaddingV = 3;
constexpr double labelPaddingH = 8;

}  // namespace

QPointF ChartCalloutLayout::place(QSizeF size, QRectF placement) const {
  const double w = size.width();
  const double h = size.height();
  // Positions are worked out relative to `bounds` and only shifted by the placement origin at the
  // end.
  const QRectF allowed = bounds.adjusted(boundsInset, boundsInset, -boundsInset, -boundsInset);
  double x = anchor.x() + calloutGap;
  // Flips to the left side when the right side would overrun. For example, with allowed x 2…198,
  // anchor x 150 and width 60, 150 + 8 + 60 = 218 exceeds 198, so x becomes 150 − 8 − 60 = 82.
  if (allowed.right() < anchor.x() + calloutGap + w) {
    x = anchor.x() - calloutGap - w;
  }
  // The upper limit is never below allowed.left. A callout wider than the allowed area, such as
  // 250 in a width of 196, therefore pins to the left edge.
  x = std::min(std::max(allowed.left(), allowed.right() - w), std::max(allowed.left(), x));
  double y = anchor.y() - calloutGap - h;
  // The callout sits above the anchor and is pushed down to the allowed top when there is no room,
  // possibly covering the anchor.
  y = std::min(std::max(allowed.top(), allowed.bottom() - h), std::max(allowed.top(), y));
  return {placement.left() + x, placement.top() + y};
}

std::string HoverCallout::timePart() const {
  return PowerChartInteraction::timeText(point.date, domain, monthDay, timeZone);
}

std::string HoverCallout::valuePart() const { return valueFor(valueText, point.watts); }

std::optional<std::string> HoverCallout::detailLine() const {
  if (!detail) {
    return std::nullopt;
  }
  // The first CR or LF ends the line. Anything after it, even a lone trailing newline as in
  // "abc\n", adds the ellipsis: "abc…".
  const size_t end = detail->find_first_of("\r\n");
  if (end == std::string::npos) {
    return detail;
  }
  return detail->substr(0, end) + "\u2026";
}

QSizeF HoverCallout::size() const {
  // The width adds the time and separator in the row font to the value in the heavier font,
  // matching how paint() lays them out side by side.
  double width = advance(hoverRowFont(), timePart() + separator) + advance(hoverValueFont(), valuePart());
  double height = std::max(lineHeight(hoverRowFont()), lineHeight(hoverValueFont()));
  if (const std::optional<std::string> line = detailLine()) {
    width = std::max(width, advance(hoverDetailFont(), *line));
    height += hoverSpacing + lineHeight(hoverDetailFont());
  }
  // Width and height are rounded up before padding, so the card has whole-point content sizes.
  return {std::ceil(width) + 2 * hoverPaddingH, std::ceil(height) + 2 * hoverPaddingV};
}

void HoverCallout::paint(QPainter& painter, QPointF topLeft) const {
  const QRectF box(topLeft, size());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);

  // A soft shadow one point below the card.
  for (const double spread : {0.75, 0.0}) {
    QPainterPath shadow;
    shadow.addRoundedRect(box.translated(0, 1).adjusted(-spread, -spread, spread, spread), 8 + spread, 8 + spread);
    painter.fillPath(shadow, QColor::fromRgbF(0, 0, 0, 0.05f));
  }
  QPainterPath card;
  card.addRoundedRect(box, 8, 8);
  painter.fillPath(card, Palette::card().color());
  painter.setPen(QPen(Palette::separator().color(), 0.5));
  painter.setBrush(Qt::NoBrush);
  // A 0.5 pen centred 0.25 inside the box keeps the hairline wholly within the filled card, with
  // the radius reduced to match.
  painter.drawRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), 7.75, 7.75);

  const double rowHeight = std::max(lineHeight(hoverRowFont()), lineHeight(hoverValueFont()));
  const QPointF row = topLeft + QPointF(hoverPaddingH, hoverPaddingV);
  // drawLine returns the x where the time text ended, so the value starts right after it on the
  // same row.
  const double valueX =
      drawLine(painter, row, rowHeight, hoverRowFont(), Palette::secondaryLabel().color(), timePart() + separator);
  drawLine(painter, QPointF(valueX, row.y()), rowHeight, hoverValueFont(), Palette::label().color(), valuePart());
  if (const std::optional<std::string> line = detailLine()) {
    // The detail row sits one row height plus spacing below and is centred in its own line height.
    drawLine(painter, row + QPointF(0, rowHeight + hoverSpacing), lineHeight(hoverDetailFont()), hoverDetailFont(),
             Palette::secondaryLabel().color(), *line);
  }
  painter.restore();
}

std::string SelectedLabel::text() const {
  // Formats like calloutText, but honours the chart's value formatter when one is set.
  return PowerChartInteraction::timeText(point.date, domain, monthDay, timeZone) + separator +
         valueFor(valueText, point.watts);
}

QSizeF SelectedLabel::size() const {
  return {std::ceil(advance(selectedLabelFont(), text())) + 2 * labelPaddingH,
          std::ceil(lineHeight(selectedLabelFont())) + 2 * labelPaddingV};
}

void SelectedLabel::paint(QPainter& painter, QPointF topLeft) const {
  const QRectF box(topLeft, size());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath capsule;
  // Radii of half the height turn the rounded rectangle into a capsule.
  capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
  painter.fillPath(capsule, Palette::button().color());
  drawLine(painter, topLeft + QPointF(labelPaddingH, labelPaddingV), box.height() - 2 * labelPaddingV,
           selectedLabelFont(), Palette::buttonLabel().color(), text());
  painter.restore();
}

// The overlay.

namespace {

// A click this soon after a drag ended is the drag's own release.
constexpr std::chrono::milliseconds clickGuard{300};
// A dragged stretch shorter than this selects nothing.
constexpr double shortestRange = 60;

}  // namespace

// Keeps references to the chart fields and the state, so both must outlive the overlay. The scale
// is held by value.
PowerChartOverlay::PowerChartOverlay(const PowerChartFields& chart, ChartScale scale, OverlayState& state, Clock clock)
    : chart_(chart), scale_(scale), state_(state), clock_(std::move(clock)) {}

bool PowerChartOverlay::takesInput() const {
  return chart_.showsHover || chart_.selection.has_value() || chart_.rangeSelection.has_value();
}

bool PowerChartOverlay::showsPointingHand() const { return chart_.selection.has_value(); }

std::optional<PowerPoint> PowerChartOverlay::hoveredPoint() const {
  // A previewed moment takes precedence over the real pointer.
  std::optional<double> probe = chart_.previewHover;
  if (!probe && state_.pointerX) {
    probe = scale_.date(*state_.pointerX);
  }
  if (!probe) {
    return std::nullopt;
  }
  return PowerChartInteraction::nearestPoint(*probe, chart_.points, chart_.gaps);
}

std::optional<PowerPoint> PowerChartOverlay::selectedPoint() const {
  if (!chart_.selection) {
    return std::nullopt;
  }
  const std::optional<double> selected = chart_.selection->get();
  // A stored selection outside the domain shows nothing. Inside it, the stored date snaps to its
  // nearest reading, so a date between readings still marks one.
  if (!selected || !chart_.domain.contains(*selected)) {
    return std::nullopt;
  }
  return PowerChartInteraction::nearestPoint(*selected, chart_.points, chart_.gaps);
}

std::optional<QPointF> PowerChartOverlay::position(const PowerPoint& point, const QRectF& plot) const {
  const std::optional<double> x = scale_.x(point.date);
  // Watts are clamped to 0…top before mapping, so negative readings sit on the baseline and
  // readings above the top stay at the top edge.
  const std::optional<double> y = scale_.y(std::min(std::max(point.watts, 0.0), scale_.top()));
  if (!x || !y) {
    return std::nullopt;
  }
  return QPointF(plot.left() + *x, plot.top() + *y);
}

std::optional<std::pair<double, double>> PowerChartOverlay::rangeSpan() const {
  if (state_.dragX) {
    // A live drag's x values are already plot coordinates and are only ordered here.
    return std::pair(std::min(state_.dragX->start, state_.dragX->end), std::max(state_.dragX->start, state_.dragX->end));
  }
  if (!chart_.rangeSelection) {
    return std::nullopt;
  }
  const std::optional<InstantRange> range = chart_.rangeSelection->get();
  if (!range) {
    return std::nullopt;
  }
  // The stored range is cut to the domain first, so the band never reaches past the plot's ends.
  const std::optional<double> x1 = scale_.x(std::max(chart_.domain.lower, range->lower));
  const std::optional<double> x2 = scale_.x(std::min(chart_.domain.upper, range->upper));
  if (!x1 || !x2) {
    return std::nullopt;
  }
  return std::pair(*x1, *x2);
}

void PowerChartOverlay::select(double plotX) {
  // A click within 300 ms of a drag's end is taken as that drag's release and ignored. So is any
  // click when the chart has no selection binding.
  if (clock_() <= state_.lastDragEnd + clickGuard || !chart_.selection) {
    return;
  }
  const std::optional<double> date = scale_.date(plotX);
  if (!date) {
    return;
  }
  const std::optional<PowerPoint> nearest = PowerChartInteraction::nearestPoint(*date, chart_.points, chart_.gaps);
  if (!nearest) {
    return;
  }
  // Clicking the selected point's reading again clears the selection.
  if (chart_.selection->get() == nearest->date) {
    chart_.selection->set(std::nullopt);
  } else {
    chart_.selection->set(nearest->date);
  }
}

void PowerChartOverlay::commitRange(double fromX, double toX) {
  // The timestamp is stamped before the binding check, so even a chart without range selection
  // swallows the release click.
  state_.lastDragEnd = clock_();
  if (!chart_.rangeSelection) {
    return;
  }
  const std::optional<double> lo = scale_.date(std::min(fromX, toX));
  const std::optional<double> hi = scale_.date(std::max(fromX, toX));
  if (!lo || !hi) {
    return;
  }
  const double start = std::max(chart_.domain.lower, *lo);
  const double end = std::min(chart_.domain.upper, *hi);
  // Too short a stretch leaves any existing range untouched. For example, a drag covering 45
  // domain units sets nothing.
  if (end - start >= shortestRange) {
    chart_.rangeSelection->set(InstantRange{start, end});
  }
}

void PowerChartOverlay::hover(std::optional<double> layerX) {
  if (!layerX || !chart_.showsHover) {
    // Clearing pointerX ends the hover marker and callout on the next layers() call.
    state_.pointerX.reset();
  } else {
    // Event x values arrive in layer coordinates; subtracting the plot's left edge gives the plot
    // x that the scale maps.
    state_.pointerX = *layerX - scale_.plot.left();
  }
}

void PowerChartOverlay::click(double layerX) { select(layerX - scale_.plot.left()); }

void PowerChartOverlay::dragChanged(double startLayerX, double currentLayerX) {
  const double left = scale_.plot.left();
  // The pointer follows the drag's moving end, so the hover marker tracks it while the band grows.
  state_.dragX = OverlayState::Drag{startLayerX - left, currentLayerX - left};
  state_.pointerX = currentLayerX - left;
}

void PowerChartOverlay::dragEnded(double startLayerX, double endLayerX) {
  const double left = scale_.plot.left();
  commitRange(startLayerX - left, endLayerX - left);
  // Cleared only after committing, so until then rangeSpan shows the drag; afterwards it falls
  // back to the stored range.
  state_.dragX.reset();
}

OverlayLayers PowerChartOverlay::layers() const {
  OverlayLayers out;
  const QRectF& plot = scale_.plot;
  out.plot = plot;
  // A zero-width span gives no band.
  if (const auto span = rangeSpan(); span && span->first < span->second) {
    out.band = std::pair(plot.left() + span->first, plot.left() + span->second);
  }
  const std::optional<PowerPoint> hovered = hoveredPoint();
  const std::optional<PowerPoint> selected = selectedPoint();
  // When hovering the selected reading, only the selected marker is drawn at that spot.
  if (hovered && (!selected || hovered->date != selected->date)) {
    out.hover = position(*hovered, plot);
  }
  if (selected) {
    if (const std::optional<QPointF> at = position(*selected, plot)) {
      out.selected = at;
      // Any hover hides the selected label, leaving the hover callout as the only text.
      if (!hovered) {
        out.selectedLabel = OverlayLayers::Callout{*selected, *at, std::nullopt};
      }
    }
  }
  if (hovered) {
    if (const std::optional<QPointF> at = position(*hovered, plot)) {
      out.hoverCallout =
          OverlayLayers::Callout{*hovered, *at, chart_.hoverDetail ? chart_.hoverDetail(*hovered) : std::nullopt};
    }
  }
  return out;
}

namespace PowerChartDrawing {

void paint(QPainter& painter, const OverlayLayers& layers, const PowerChartFields& chart, QSizeF layerSize) {
  const QRectF& plot = layers.plot;
  const QRectF bounds(QPointF(0, 0), layerSize);
  // The current zone is read at each paint, so callout times follow a zone change without the
  // overlay being rebuilt.
  const TimeZone zone = TimeZone::current();
  // A vertical strip as tall as the plot, centred on x.
  const auto strip = [&](double x, double width, const QColor& color) {
    painter.fillRect(QRectF(x - width / 2, plot.top(), width, plot.height()), color);
  };

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (layers.band) {
    const auto [lo, hi] = *layers.band;
    painter.fillRect(QRectF(lo, plot.top(), hi - lo, plot.height()), Palette::data().color(0.12));
    // Edge lines are 1 wide, or the band's own width when it is narrower, so they never spill
    // outside it.
    const double edge = std::min(1.0, hi - lo);
    painter.fillRect(QRectF(lo, plot.top(), edge, plot.height()), Palette::data().color(0.5));
    painter.fillRect(QRectF(hi - edge, plot.top(), edge, plot.height()), Palette::data().color(0.5));
  }
  if (layers.hover) {
    strip(layers.hover->x(), 1, Palette::secondaryLabel().color(0.45));
    HoverMarker::paint(painter, *layers.hover);
  }
  if (layers.selected) {
    strip(layers.selected->x(), 1.5, Palette::data().color());
    SelectedMarker::paint(painter, *layers.selected);
  }
  if (layers.selectedLabel) {
    const SelectedLabel label{layers.selectedLabel->point, chart.domain, chart.valueText, chart.monthDay, zone};
    const ChartCalloutLayout layout{layers.selectedLabel->anchor, bounds};
    // The label and the callout are placed within the whole layer, not just the plot, so they may
    // overhang the axes.
    label.paint(painter, layout.place(label.size(), bounds));
  }
  // Drawn last, so the hover callout sits on top of markers and the selected label.
  if (layers.hoverCallout) {
    const HoverCallout callout{layers.hoverCallout->point, chart.domain, layers.hoverCallout->detail, chart.valueText,
                               chart.monthDay, zone};
    const ChartCalloutLayout layout{layers.hoverCallout->anchor, bounds};
    callout.paint(painter, layout.place(callout.size(), bounds));
  }
  painter.restore();
}

}  // namespace PowerChartDrawing
