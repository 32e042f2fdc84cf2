/*
 * Holds the current appearance, the colour tables the app paints with, and the smoothing that
 * turns points into path data. appearanceFromBestMatch maps a matched appearance name to an
 * Appearance, and setCurrentAppearance stores it in one function-local static. Every
 * DynamicColor::color(opacity) call reads that static to pick one of the colour's four cells, so a
 * change of appearance shows on the next paint without rebuilding anything. Palette members build
 * each table once and hand out references to it. smoothPath produces CurvePath data, and
 * painterPath replays that data into a QPainterPath.
 */
#include "design/DesignColor.h"

#include <algorithm>

// Each name is compared in full. No match, aqua and any name not listed all fall through to the
// final light, so every input gives some appearance.
Appearance appearanceFromBestMatch(std::optional<std::string_view> bestMatch) {
  if (!bestMatch) {
    return Appearance::light;
  }
  if (*bestMatch == AppearanceName::darkAqua) {
    return Appearance::dark;
  }
  if (*bestMatch == AppearanceName::highContrastAqua) {
    return Appearance::lightContrast;
  }
  if (*bestMatch == AppearanceName::highContrastDarkAqua) {
    return Appearance::darkContrast;
  }
  return Appearance::light;
}

namespace {
// The cell is a plain variable with no locking, which is why readers and writers must keep to the
// main thread. Keeping it inside a function means it is initialised to light the first time
// control reaches it, whatever order other statics start in.
Appearance& currentAppearanceCell() {
  static Appearance appearance = Appearance::light;
  return appearance;
}
}  // namespace

Appearance currentAppearance() { return currentAppearanceCell(); }

void setCurrentAppearance(Appearance appearance) { currentAppearanceCell() = appearance; }

// The stored name only labels the colour: resolve and both color overloads read the cells alone.
DynamicColor DynamicColor::named(std::string_view suffix, const Cells& cells) {
  return DynamicColor("quillmere." + std::string(suffix), cells);
}

DynamicColor DynamicColor::system(std::string_view name, const Cells& cells) {
  return DynamicColor(std::string(name), cells);
}

QColor DynamicColor::color(double opacity) const {
  RGBA value = resolve(currentAppearance());
  value.alpha *= opacity;
  return value.toQColor();
}

namespace Palette {

// Each member is a function-local static: created on the first call, once, even
// when two threads ask at the same time.
const DynamicColor& button() {
  static const DynamicColor color = DynamicColor::named("button", {{
        {0.3569, 0.3569, 0.8392, 1},
        {0.3569, 0.3569, 0.8392, 1},
        {0.2926, 0.2926, 0.6882, 1},
        {0.4726, 0.4726, 0.8682, 1}}});
  return color;
}

const DynamicColor& buttonLabel() {
  static const DynamicColor color = DynamicColor::named("buttonLabel", {{
        {1, 1, 1, 1},
        {1, 1, 1, 1},
        {1, 1, 1, 1},
        {1, 1, 1, 1}}});
  return color;
}

const DynamicColor& card() {
  static const DynamicColor color = DynamicColor::named("card", {{
        {1, 1, 1, 1},
        {0.1098, 0.1098, 0.1294, 1},
        {1, 1, 1, 1},
        {0.1098, 0.1098, 0.1294, 1}}});
  return color;
}

const DynamicColor& data() {
  static const DynamicColor color = DynamicColor::named("data", {{
        {0.3569, 0.3569, 0.8392, 1},
        {0.5451, 0.5451, 1, 1},
        {0.2926, 0.2926, 0.6882, 1},
        {0.627, 0.627, 1, 1}}});
  return color;
}

const DynamicColor& dataInk() {
  static const DynamicColor color = DynamicColor::named("dataInk", {{
        {0.2941, 0.2941, 0.7686, 1},
        {0.6471, 0.6471, 1, 1},
        {0.2412, 0.2412, 0.6303, 1},
        {0.7106, 0.7106, 1, 1}}});
  return color;
}

const DynamicColor& dataSoft() {
  static const DynamicColor color = DynamicColor::named("dataSoft", {{
        {0.3569, 0.3569, 0.8392, 0.12},
        {0.5451, 0.5451, 1, 0.16},
        {0.3569, 0.3569, 0.8392, 0.192},
        {0.5451, 0.5451, 1, 0.256}}});
  return color;
}

const DynamicColor& knob() {
  static const DynamicColor color = DynamicColor::named("knob", {{
        {1, 1, 1, 1},
        {0.11, 0.11, 0.13, 1},
        {1, 1, 1, 1},
        {0.11, 0.11, 0.13, 1}}});
  return color;
}

const DynamicColor& neutral() {
  static const DynamicColor color = DynamicColor::named("neutral", {{
        {0.7882, 0.7922, 0.8235, 1},
        {0.2902, 0.2902, 0.3255, 1},
        {0.6148, 0.6179, 0.6424, 1},
        {0.4464, 0.4464, 0.4739, 1}}});
  return color;
}

// Several members, such as this one, dataSoft, warnSoft and trackOnGlass, have alpha below 1 in
// every cell. They tint whatever is painted beneath them rather than covering it.
const DynamicColor& open() {
  static const DynamicColor color = DynamicColor::named("open", {{
        {0.3569, 0.3569, 0.8392, 0.06},
        {0.5451, 0.5451, 1, 0.08},
        {0.3569, 0.3569, 0.8392, 0.096},
        {0.5451, 0.5451, 1, 0.128}}});
  return color;
}

// Unlike the other members, this builds and returns a new DynamicColor by value on every call, and
// nothing is cached.
DynamicColor makeRangeKnob() {
  return DynamicColor::named("rangeKnob", {{
      {1, 1, 1, 1},
        {1, 1, 1, 0.17},
        {1, 1, 1, 1},
        {1, 1, 1, 0.3}}});
}

const DynamicColor& skeleton() {
  static const DynamicColor color = DynamicColor::named("skeleton", {{
        {0.8902, 0.8941, 0.9176, 1},
        {0.1725, 0.1725, 0.2, 1},
        {0.6944, 0.6974, 0.7158, 1},
        {0.3546, 0.3546, 0.376, 1}}});
  return color;
}

const DynamicColor& track() {
  static const DynamicColor color = DynamicColor::named("track", {{
        {0.9255, 0.9294, 0.9451, 1},
        {0.1647, 0.1647, 0.1922, 1},
        {0.7219, 0.7249, 0.7372, 1},
        {0.3485, 0.3485, 0.3699, 1}}});
  return color;
}

const DynamicColor& trackOnGlass() {
  static const DynamicColor color = DynamicColor::named("trackOnGlass", {{
        {0, 0, 0, 0.06},
        {1, 1, 1, 0.09},
        {0, 0, 0, 0.14},
        {1, 1, 1, 0.2}}});
  return color;
}

const DynamicColor& warn() {
  static const DynamicColor color = DynamicColor::named("warn", {{
        {0.7059, 0.3725, 0.0235, 1},
        {0.9686, 0.7059, 0.2902, 1},
        {0.5788, 0.3055, 0.0193, 1},
        {0.9743, 0.7588, 0.418, 1}}});
  return color;
}

const DynamicColor& warnDot() {
  static const DynamicColor color = DynamicColor::named("warnDot", {{
        {0.9412, 0.5882, 0.0549, 1},
        {0.9608, 0.6471, 0.1412, 1},
        {0.7718, 0.4824, 0.045, 1},
        {0.9678, 0.7106, 0.2958, 1}}});
  return color;
}

const DynamicColor& warnSoft() {
  static const DynamicColor color = DynamicColor::named("warnSoft", {{
        {0.9412, 0.5882, 0.0549, 0.14},
        {0.9608, 0.6471, 0.1412, 0.16},
        {0.9412, 0.5882, 0.0549, 0.224},
        {0.9608, 0.6471, 0.1412, 0.256}}});
  return color;
}

// In the dark appearances the card is white at low alpha, so what it looks like depends on what
// lies beneath. Contrast's surfaceColor measures it laid over underPage.
const DynamicColor& windowCard() {
  static const DynamicColor color = DynamicColor::named("windowCard", {{
        {1, 1, 1, 1},
        {1, 1, 1, 0.07},
        {1, 1, 1, 1},
        {1, 1, 1, 0.14}}});
  return color;
}

// The desktop's own colours. This desktop has no source for them, so they are a
// fixed table of ours: text black or white at 85 % (secondary text at about half)
// and at full strength or close to it with increased contrast.

const DynamicColor& label() {
  static const DynamicColor color = DynamicColor::system("label", {{
        {0, 0, 0, 0.85},
        {1, 1, 1, 0.85},
        {0, 0, 0, 1},
        {1, 1, 1, 1}}});
  return color;
}

const DynamicColor& secondaryLabel() {
  static const DynamicColor color = DynamicColor::system("secondaryLabel", {{
        {0, 0, 0, 0.5},
        {1, 1, 1, 0.55},
        {0, 0, 0, 0.7},
        {1, 1, 1, 0.75}}});
  return color;
}

const DynamicColor& separator() {
  static const DynamicColor color = DynamicColor::system("separator", {{
        {0, 0, 0, 0.1},
        {1, 1, 1, 0.1},
        {0, 0, 0, 0.3},
        {1, 1, 1, 0.3}}});
  return color;
}

// Opaque in every appearance: this is the base the translucent windowCard is laid over when
// contrast is measured.
const DynamicColor& underPage() {
  static const DynamicColor color = DynamicColor::system("underPage", {{
        {0.9412, 0.9412, 0.949, 1},
        {0.1176, 0.1176, 0.1255, 1},
        {0.8824, 0.8824, 0.898, 1},
        {0.051, 0.051, 0.0588, 1}}});
  return color;
}

const DynamicColor& red() {
  static const DynamicColor color = DynamicColor::system("red", {{
        {1, 0.2314, 0.1882, 1},
        {1, 0.2706, 0.2275, 1},
        {0.8431, 0, 0.0824, 1},
        {1, 0.4118, 0.3804, 1}}});
  return color;
}
}  // namespace Palette

// With no start the result is an empty QPainterPath. Otherwise each cubic continues from the
// previous segment's end, so the segments must be kept in point order.
QPainterPath CurvePath::painterPath() const {
  QPainterPath path;
  if (!start) {
    return path;
  }
  path.moveTo(*start);
  for (const CubicSegment& segment : segments) {
    path.cubicTo(segment.control1, segment.control2, segment.end);
  }
  return path;
}

namespace Curve {

// For the segment from p1 to p2, p0 is the point before p1 and p3 the one after p2. At either end
// the missing neighbour is the end point itself, so the first control becomes p1 + (p2 - p1)/6 and
// the last becomes p2 - (p2 - p1)/6.
CurvePath smoothPath(std::span<const QPointF> points) {
  CurvePath path;
  if (points.empty()) {
    return path;
  }
  path.start = points.front();
  // There is one segment per point after the first. The empty case has already returned, so size()
  // - 1 cannot wrap around.
  path.segments.reserve(points.size() - 1);
  for (size_t i = 1; i < points.size(); ++i) {
    const QPointF p0 = points[i == 1 ? 0 : i - 2];
    const QPointF p1 = points[i - 1];
    const QPointF p2 = points[i];
    const QPointF p3 = points[i + 1 < points.size() ? i + 1 : i];
    // Take the points (0,0), (1,2), (2,2). Segment one gets controls (1/6, 1/3) and (2/3, 5/3).
    // Segment two's first control is (1,2) + (2,2)/6 = (4/3, 7/3), which rises above the flat
    // stretch until the clamp below lowers it to y 2.
    QPointF control1 = p1 + (p2 - p0) / 6.0;
    QPointF control2 = p2 - (p3 - p1) / 6.0;
    // A cubic stays inside the hull of its four points. Keeping both controls' y between the
    // segment's ends therefore stops the line from overshooting above a peak or below a dip, and a
    // level segment stays level.
    const double low = std::min(p1.y(), p2.y());
    const double high = std::max(p1.y(), p2.y());
    control1.setY(std::clamp(control1.y(), low, high));
    control2.setY(std::clamp(control2.y(), low, high));
    // Nor its horizontal range: between points unevenly far apart (a day's
    // last, shorter stretch) a control beyond the segment's end would turn
    // the line back in time. Evenly spaced points keep their sixths.
    const double left = std::min(p1.x(), p2.x());
    const double right = std::max(p1.x(), p2.x());
    control1.setX(std::clamp(control1.x(), left, right));
    control2.setX(std::clamp(control2.x(), left, right));
    // Each segment ends exactly on the next input point, so the curve passes through every point
    // given.
    path.segments.push_back({control1, control2, p2});
  }
  return path;
}

}  // namespace Curve
