#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// How every window of the app comes on screen when a person asks for it (a
// menu item, a link, a shortcut): one rule for the window hosts, the tray
// menu and the link hand-off alike.
namespace WindowFront {

// The title bar's and borders' share of the screen that the window manager
// adds around a window.
inline constexpr QMargins decorations{8, 32, 8, 8};

// Moves `window` wholly onto a screen, made no larger than its available
// area: a window placed before stays where it is on the screen that holds it,
// moved just as far as needed; one never placed, or lying on no screen, is
// centred on the screen the person works on (under the cursor, else the one
// of the tray icon `trayIcon`, empty when there is none).
void place(QWidget& window, bool placedBefore, QRect trayIcon);

// Brings `window` on screen: restored from minimized (a maximized or full
// screen window stays so), placed first when it was hidden or lies on no
// screen, shown, raised and activated. The window manager restores and
// activates it a moment later; Qt may go on calling a minimized window
// visible, so nothing here trusts isVisible() alone. Writes one debug line.
void bringForward(QWidget& window, bool placedBefore, QRect trayIcon);

}  // namespace WindowFront
