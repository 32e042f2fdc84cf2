#pragma once

#include <QMargins>

#include <array>
#include <optional>
#include <string_view>

#include "design/DesignColor.h"

class QWidget;

// Fixed corner radii and spacings, in logical pixels. Components and screens
// write the values they need where they use them; these name the set.
namespace Radius {
inline constexpr double chip = 7;
inline constexpr double control = 12;
inline constexpr double bar = 4;
inline constexpr double card = 18;
inline constexpr double tile = 12;
inline constexpr double dot = 5;
inline constexpr double row = 14;
inline constexpr double panel = 16;
inline constexpr double sheet = 24;
}  // namespace Radius

namespace Spacing {
inline constexpr double cardVertical = 14;
inline constexpr double cardHorizontal = 16;
inline constexpr double section = 14;
inline constexpr double screenHorizontal = 16;
inline constexpr double heroHeight = 52;
inline constexpr double hero = 18;
inline constexpr double block = 16;
inline constexpr double row = 14;
inline constexpr double item = 8;
inline constexpr double windowHorizontal = 24;
inline constexpr double windowVertical = 24;
inline constexpr double popoverWidth = 352;
inline constexpr double chipHorizontal = 10;
inline constexpr double icon = 8;
inline constexpr double list = 14;
inline constexpr double group = 16;
inline constexpr double emptyStateTop = 40;
inline constexpr double sectionTop = 24;
inline constexpr double caption = 12;
}  // namespace Spacing

// Every radius and spacing, radii first, in the order they are declared.
inline constexpr std::array<double, 28> layoutConstants{
    Radius::chip,           Radius::control,       Radius::bar,
    Radius::card,           Radius::tile,          Radius::dot,
    Radius::row,            Radius::panel,         Radius::sheet,
    Spacing::cardVertical,  Spacing::cardHorizontal, Spacing::section,
    Spacing::screenHorizontal, Spacing::heroHeight, Spacing::hero,
    Spacing::block,         Spacing::row,          Spacing::item,
    Spacing::windowHorizontal, Spacing::windowVertical, Spacing::popoverWidth,
    Spacing::chipHorizontal, Spacing::icon,        Spacing::list,
    Spacing::group,         Spacing::emptyStateTop, Spacing::sectionTop,
    Spacing::caption};

// Inner padding of a container: top, leading, bottom, trailing.
struct EdgeInsets {
  double top = 0;
  double leading = 0;
  double bottom = 0;
  double trailing = 0;

  // Top and bottom of vertical, leading and trailing of horizontal.
  static constexpr EdgeInsets symmetric(double vertical, double horizontal) {
    return {vertical, horizontal, vertical, horizontal};
  }
  QMargins toMargins() const;

  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// The surface a card sits on; components pick their fills from it.
enum class CardSurface { window };

namespace CardSurfaces {
inline constexpr std::array<CardSurface, 1> all{CardSurface::window};
std::string_view toString(CardSurface surface);
// The surface of exactly that raw text ("window"), else nothing.
std::optional<CardSurface> parse(std::string_view text);
}  // namespace CardSurfaces

// Values a widget hands down to every widget below it: each widget reads the
// one set on its nearest ancestor (itself included), else the default.
namespace SurfaceEnvironment {
// The surface the content is drawn on; window by default.
void setCardSurface(QWidget& widget, CardSurface surface);
CardSurface cardSurface(const QWidget& widget);
// Whether buttons may draw the glass look; true by default.
void setDrawsGlass(QWidget& widget, bool drawsGlass);
bool drawsGlass(const QWidget& widget);
}  // namespace SurfaceEnvironment

// The fills chosen by the surface: the same shared colours as the Palette's
// members of those names.
namespace SurfaceFill {
// Tracks and quiet fills.
const DynamicColor& trackOnGlass();
// Card fills.
const DynamicColor& windowCard();
// Knobs.
const DynamicColor& knob();
}  // namespace SurfaceFill
