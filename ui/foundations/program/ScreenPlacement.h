#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

// Where the app's popup and windows go on a screen, as plain rectangles in
// screen coordinates: every result lies within the screen's available area
// (the screen without its panels).
namespace ScreenPlacement {

// The gap between the tray icon and the popover.
inline constexpr int popoverGap = 2;

// The popover's frame for content of `size`, against the tray icon's
// geometry `anchor` in `available`. It opens on the side of the icon with
// more room (below an icon at the top of the screen, above one at the
// bottom), centred on the icon and moved sideways to stay on the screen; its
// edge at the icon stays put, so a taller content grows toward the free side
// and never over the icon. A content taller than that side's room gets the
// room's height (the popover scrolls). Without an icon geometry (an empty
// `anchor`) it opens at the cursor, within the available area.
QRect popover(QSize size, QRect anchor, QPoint cursor, QRect available);

// A pop-up's frame for content of `size` that belongs to the control at
// `anchor` (a link, a button): below it, `gap` apart, where it fits there,
// else above it where it fits there, else on the side with more room; moved
// sideways to stay on the screen. A content taller than the room on that side
// gets the room's height (the pop-up scrolls).
QRect dropDown(QSize size, QRect anchor, int gap, QRect available);

// A window's frame of `size` on a screen: centred in `available` when it was
// never placed (`placed` empty), else `placed` moved just as far as needed
// to lie wholly inside it. A window larger than the area is made as large as
// the area.
QRect window(QSize size, QRect placed, QRect available);

// The screen a window opens on, as an index into `screens` (their whole
// areas): for a window placed before (`placed` not empty) that lies at least
// partly on a screen, the screen holding most of it; else the screen the
// person works on: the one under `cursor`, else the one holding the centre of
// the tray icon `trayIcon` (empty when there is none), else the first (the
// primary). -1 without screens.
int screen(QRect placed, const std::vector<QRect>& screens, QPoint cursor, QRect trayIcon);

}  // namespace ScreenPlacement
