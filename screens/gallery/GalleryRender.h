#pragma once

#include <QImage>
#include <QString>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "design/DesignColor.h"
#include "screens/gallery/GalleryEntry.h"

// Draws gallery entries to PNG files with a manifest.
namespace GalleryRender {

// The entry's screen built and laid out in the appearance, at its width and
// height (its own where the entry gives none), once a measured width has
// settled; drawn at the device pixel ratio (the image then has that many
// pixels per logical pixel).
QImage render(const GalleryEntry& entry, Appearance appearance, int pixelRatio = 1);

// The appearances the gallery draws every entry in, each with the end of its
// files' names: the desktop's light and dark, each also with increased
// contrast.
struct AppearanceFile {
  Appearance appearance;
  const char* suffix;
};
inline constexpr std::array<AppearanceFile, 4> appearanceFiles{{
    {Appearance::light, "light"},
    {Appearance::dark, "dark"},
    {Appearance::lightContrast, "light-contrast"},
    {Appearance::darkContrast, "dark-contrast"},
}};

// Writes <name>-<suffix>.png of every entry in each of appearanceFiles (with
// "@2x" before ".png" at a pixel ratio of 2) and manifest.tsv (file, width,
// height in pixels) into the folder. Returns false, naming the causes on
// `errors`, when a file cannot be written or a screen drew a symbol the
// symbol table lacks.
bool writeAll(const GalleryEntries& entries, const QString& folder, std::ostream& errors, int pixelRatio = 1);

}  // namespace GalleryRender
