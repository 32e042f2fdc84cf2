#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The four looks the app draws in: the desktop's light or dark mode, each with
// or without increased contrast. The order is that of a colour's cells.
enum class Appearance { light, dark, lightContrast, darkContrast };

// The appearance names a desktop look is matched against, in the order of the
// match. DesktopAppearance turns the desktop's settings into one of them.
namespace AppearanceName {
inline constexpr std::string_view aqua = "aqua";
inline constexpr std::string_view darkAqua = "darkAqua";
inline constexpr std::string_view highContrastAqua = "accessibilityHighContrastAqua";
inline constexpr std::string_view highContrastDarkAqua = "accessibilityHighContrastDarkAqua";
inline constexpr std::array<std::string_view, 4> all{aqua, darkAqua, highContrastAqua, highContrastDarkAqua};
}  // namespace AppearanceName

// The appearance for the best-matching name; "aqua", any other name and no
// match at all give light.
Appearance appearanceFromBestMatch(std::optional<std::string_view> bestMatch);

// The appearance colours resolve to while painting. It starts light (as tests
// and renders expect); DesktopAppearance keeps it in step with the desktop.
// Main thread only.
Appearance currentAppearance();
void setCurrentAppearance(Appearance appearance);

// An sRGB colour with components in 0...1, kept as the exact numbers of the
// colour tables; it becomes a QColor only when painting.
struct RGBA {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  QColor toQColor() const { return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha)); }

  friend bool operator==(const RGBA&, const RGBA&) = default;
};

// A colour with its own value for each appearance, resolved for the appearance
// being drawn each time it is asked, so one colour follows the desktop's mode
// without any widget being rebuilt.
class DynamicColor {
 public:
  // Cells in the order of Appearance: light, dark, lightContrast, darkContrast.
  using Cells = std::array<RGBA, 4>;

  // A named colour of the design system, called "quillmere." + suffix.
  static DynamicColor named(std::string_view suffix, const Cells& cells);
  // A colour of the desktop's own set (text, separators, backgrounds).
  static DynamicColor system(std::string_view name, const Cells& cells);

  const std::string& name() const { return name_; }
  RGBA resolve(Appearance appearance) const { return cells_[static_cast<size_t>(appearance)]; }
  QColor color(Appearance appearance) const { return resolve(appearance).toQColor(); }
  // The colour for the current appearance, with its alpha multiplied by opacity.
  QColor color(double opacity = 1.0) const;

 private:
  DynamicColor(std::string name, const Cells& cells) : name_(std::move(name)), cells_(cells) {}

  std::string name_;
  Cells cells_;
};

// Every colour the app draws with. Each member is created on first use, once
// per process, and every reader gets that same object.
namespace Palette {
const DynamicColor& button();
const DynamicColor& buttonLabel();
const DynamicColor& card();
const DynamicColor& data();
const DynamicColor& dataInk();
const DynamicColor& dataSoft();
const DynamicColor& knob();
const DynamicColor& neutral();
const DynamicColor& open();
const DynamicColor& skeleton();
const DynamicColor& track();
const DynamicColor& trackOnGlass();
const DynamicColor& warn();
const DynamicColor& warnDot();
const DynamicColor& warnSoft();
const DynamicColor& windowCard();

// The desktop's colours for text, separators, the window background and red.
const DynamicColor& label();
const DynamicColor& secondaryLabel();
const DynamicColor& separator();
const DynamicColor& underPage();
const DynamicColor& red();

// The sliding knob of the range control: no shared member, made where the knob
// is drawn.
DynamicColor makeRangeKnob();
}  // namespace Palette

// One cubic Bézier segment of a path: two control points and the end point.
struct CubicSegment {
  QPointF control1;
  QPointF control2;
  QPointF end;

  friend bool operator==(const CubicSegment&, const CubicSegment&) = default;
};

// A path as data: where it starts and the curves that follow. No points give
// no start; one point gives a start without segments.
struct CurvePath {
  std::optional<QPointF> start;
  std::vector<CubicSegment> segments;

  QPainterPath painterPath() const;

  friend bool operator==(const CurvePath&, const CurvePath&) = default;
};

namespace Curve {
// A smooth line through the points (Catmull-Rom with a sixth of the neighbour
// difference) that never leaves a segment's range: each control point is
// clamped between the segment's two ends, in y and in x, so that the line
// never turns back in time.
CurvePath smoothPath(std::span<const QPointF> points);
}  // namespace Curve
