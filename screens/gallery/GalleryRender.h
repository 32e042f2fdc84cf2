#pragma once

#include <QImage>
#include <QString>

#include <ostream>
#include <string>
#include <vector>

#include "design/DesignColor.h"
#include "screens/gallery/GalleryEntry.h"

// Draws gallery entries to PNG files with a manifest.
namespace GalleryRender {

// The entry's screen built and laid out in the appearance, at its width and
// height (its own where the entry gives none), once a measured width has
// settled.
QImage render(const GalleryEntry& entry, Appearance appearance);

// Writes <name>-light.png and <name>-dark.png of every entry and
// manifest.tsv (file, width, height) into the folder. Returns false, naming
// the causes on `errors`, when a file cannot be written or a screen drew a
// symbol the symbol table lacks.
bool writeAll(const GalleryEntries& entries, const QString& folder, std::ostream& errors);

}  // namespace GalleryRender
