#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

#include "ui/foundations/program/MenuBarState.h"

// What the status item shows for a state and an optional short status: a
// monochrome image tinted in the desktop's text colour (the template tint),
// the short status drawn beside it (a tray icon has no title of its own), and
// the accessibility label, which is also the tooltip.
namespace StatusIcon {

// "MenuBarCalm", "MenuBarFinding", "MenuBarPaused".
std::string_view imageName(MenuBarState state);
// "Quillmere", "Quillmere, open findings", "Quillmere, collector not running".
std::string_view baseLabel(MenuBarState state);
// The base label, then ", about " + the title without its "≈" + " left on
// battery" when there is a title.
std::string accessibilityLabel(MenuBarState state, const std::optional<std::string>& title);

// The image of that name from the app's resources; null when it has none.
QImage image(std::string_view name);

// The icon's pixmap, `height` logical pixels high at `devicePixelRatio`: the
// image (when not null) tinted in `tint`, then one space and the title in
// 13 px semibold with monospaced digits. Without an image or a title the
// pixmap holds what remains.
QPixmap render(const QImage& image, const std::optional<std::string>& title, const QColor& tint, int height,
               qreal devicePixelRatio);

}  // namespace StatusIcon
