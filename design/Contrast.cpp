/*
 * Measures contrast between colours and finds, for a mark colour, the nearest lightness of its hue
 * that reaches a required ratio on every given surface. A mark is composited over each surface
 * before it is measured, so a translucent colour is judged as seen. legibleOn runs that search for
 * each of the four appearances, resolving the window and card surfaces per appearance, and returns
 * a dynamic colour under the original name.
 */
#include "design/Contrast.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace Contrast {
namespace {

double linear(double channel) {
  // Undoes the sRGB transfer curve, taking a 0 to 1 channel to linear light.
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

struct HSL {
  double hue = 0;
  double saturation = 0;
  double lightness = 0;
};

HSL toHSL(const RGBA& color) {
  const double high = std::max({color.red, color.green, color.blue});
  const double low = std::min({color.red, color.green, color.blue});
  HSL hsl;
  hsl.lightness = (high + low) / 2;
  const double span = high - low;
  // Greys have no hue or saturation; returning here avoids dividing by a zero span.
  if (span <= 0) {
    return hsl;
  }
  hsl.saturation = span / (1 - std::abs(2 * hsl.lightness - 1));
  if (high == color.red) {
    // Hue runs from 0 to 6 in sixths of the circle; fmod wraps negatives, e.g. red 1, green 0,
    // blue 0.5 gives -0.5 + 6 = 5.5.
    hsl.hue = std::fmod((color.green - color.blue) / span + 6, 6);
  } else if (high == color.green) {
    hsl.hue = (color.blue - color.red) / span + 2;
  } else {
    hsl.hue = (color.red - color.green) / span + 4;
  }
  return hsl;
}

RGBA fromHSL(const HSL& hsl) {
  const double chroma = (1 - std::abs(2 * hsl.lightness - 1)) * hsl.saturation;
  const double second = chroma * (1 - std::abs(std::fmod(hsl.hue, 2) - 1));
  std::array<double, 3> rgb{};
  // The whole sextant picks which channels take the chroma and which the second component.
  switch (int(hsl.hue) % 6) {
    case 0: rgb = {chroma, second, 0}; break;
    case 1: rgb = {second, chroma, 0}; break;
    case 2: rgb = {0, chroma, second}; break;
    case 3: rgb = {0, second, chroma}; break;
    case 4: rgb = {second, 0, chroma}; break;
    default: rgb = {chroma, 0, second}; break;
  }
  const double base = hsl.lightness - chroma / 2;
  const auto channel = [base](double value) { return std::clamp(value + base, 0.0, 1.0); };
  return {channel(rgb[0]), channel(rgb[1]), channel(rgb[2]), 1};
}

// Lightness steps of a thousandth: finer than an 8-bit channel.
constexpr double lightnessStep = 0.001;

}  // namespace

RGBA over(const RGBA& top, const RGBA& below) {
  const double alpha = std::clamp(top.alpha, 0.0, 1.0);
  const auto mix = [alpha](double up, double down) { return up * alpha + down * (1 - alpha); };
  // Keeps the surface's alpha: the result is the mark as it appears on that surface.
  return {mix(top.red, below.red), mix(top.green, below.green), mix(top.blue, below.blue), below.alpha};
}

double luminance(const RGBA& color) {
  return 0.2126 * linear(color.red) + 0.7152 * linear(color.green) + 0.0722 * linear(color.blue);
}

double ratio(const RGBA& mark, const RGBA& surface) {
  const double first = luminance(over(mark, surface));
  const double second = luminance(surface);
  // Lighter over darker, each plus 0.05: black on white gives 1.05 / 0.05 = 21.
  return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

RGBA nearestLegible(const RGBA& mark, std::span<const RGBA> surfaces, double minimum) {
  const auto legible = [&](const RGBA& color) {
    return std::all_of(surfaces.begin(), surfaces.end(),
                       [&](const RGBA& surface) { return ratio(color, surface) >= minimum; });
  };
  if (surfaces.empty() || legible(mark)) {
    return mark;
  }
  // The search starts from the mark as composited on the first surface, and fromHSL returns opaque
  // colours, so a shifted result loses the original's transparency.
  const HSL start = toHSL(over(mark, surfaces.front()));
  const int steps = int(std::ceil(1 / lightnessStep));
  for (int step = 1; step <= steps; ++step) {
    // Darker before lighter at each step, so at equal distance the darker candidate wins.
    for (const double direction : {-1.0, 1.0}) {
      HSL candidate = start;
      candidate.lightness = start.lightness + direction * step * lightnessStep;
      // A step past either end is skipped, and the search goes on in the other direction alone.
      if (candidate.lightness < 0 || candidate.lightness > 1) {
        continue;
      }
      const RGBA color = fromHSL(candidate);
      if (legible(color)) {
        return color;
      }
    }
  }
  // No lightness of the hue gets there (a mid-grey surface at a high minimum):
  // the end farthest from the surface comes closest.
  return luminance(surfaces.front()) > 0.18 ? RGBA{0, 0, 0, 1} : RGBA{1, 1, 1, 1};
}

}  // namespace Contrast

RGBA surfaceColor(MarkSurface surface, Appearance appearance) {
  const RGBA window = Palette::underPage().resolve(appearance);
  // The card fill is composited over the under-page colour, so a translucent card is measured as
  // it appears.
  return surface == MarkSurface::window ? window : Contrast::over(Palette::windowCard().resolve(appearance), window);
}

DynamicColor legibleOn(const DynamicColor& color, std::initializer_list<MarkSurface> surfaces) {
  DynamicColor::Cells cells;
  for (const Appearance appearance :
       {Appearance::light, Appearance::dark, Appearance::lightContrast, Appearance::darkContrast}) {
    std::vector<RGBA> behind;
    for (const MarkSurface surface : surfaces) {
      behind.push_back(surfaceColor(surface, appearance));
    }
    // Each appearance is searched on its own: one may keep the original colour while another is
    // shifted.
    cells[size_t(appearance)] = Contrast::nearestLegible(color.resolve(appearance), behind);
  }
  return DynamicColor::system(color.name(), cells);
}
