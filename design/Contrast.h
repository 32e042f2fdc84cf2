#pragma once

#include <initializer_list>
#include <span>

#include "design/DesignColor.h"

// Contrast of what is drawn against what it is drawn on, as the non-text rule
// of the accessibility guidelines measures it: marks that carry data and the
// outlines of controls need 3:1 against their surface.
namespace Contrast {

inline constexpr double nonText = 3.0;

// `top` laid over `below` by its alpha; the result is as opaque as `below`.
RGBA over(const RGBA& top, const RGBA& below);

// The relative luminance of an opaque sRGB colour (0 black, 1 white).
double luminance(const RGBA& color);

// (lighter + 0.05) / (darker + 0.05) of the mark laid over the opaque surface.
double ratio(const RGBA& mark, const RGBA& surface);

// The mark itself when it reaches `minimum` against every surface; else the
// opaque colour of the mark's hue and saturation whose lightness is nearest to
// the mark's (as laid over the first surface) and reaches it on all of them.
RGBA nearestLegible(const RGBA& mark, std::span<const RGBA> surfaces, double minimum = nonText);

}  // namespace Contrast

// The two surfaces marks and controls sit on: the window's own background
// (`underPage`) and a card on it (`windowCard` over `underPage`).
enum class MarkSurface { window, card };

RGBA surfaceColor(MarkSurface surface, Appearance appearance);

// A palette colour as drawn on the surfaces: in each appearance its own value
// where it reaches 3:1 against each of them, else the nearest value of its hue
// that does. Made once by whoever pairs the colour with the surface.
DynamicColor legibleOn(const DynamicColor& color, std::initializer_list<MarkSurface> surfaces);
