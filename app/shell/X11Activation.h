#pragma once

class QWindow;

// Asks the X11 window manager to move a window onto the virtual desktop the
// person is on (_NET_WM_DESKTOP) and to activate it (_NET_ACTIVE_WINDOW),
// whether or not the window is mapped: it brings back a window the window
// manager keeps unmapped on a desktop the person has left, where Qt waits for
// the window to be mapped before it asks. Sent as the person's own request,
// since one of the person's clicks or links asked for the window. Does
// nothing off X11.
namespace X11Activation {

void request(QWindow& window);

}  // namespace X11Activation
