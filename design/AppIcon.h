#pragma once

#include <QIcon>

// The app's own icon: the SVG that the desktop file names with Icon=, drawn
// at any size (Qt's SVG icon engine, libqt6svg6). The app sets it as the
// application's window icon, which the first-run header shows.
namespace AppIcon {

// The theme name of the icon, as Icon= and the hicolor theme use it.
inline constexpr const char* name = "app.quillmere.Quillmere";

QIcon icon();

}  // namespace AppIcon
