#include "app/shell/WindowFront.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <string>
#include <vector>

#include "app/shell/X11Activation.h"
#include "ui/foundations/program/DebugLog.h"
#include "ui/foundations/program/ScreenPlacement.h"

namespace WindowFront {

namespace {

bool onSomeScreen(const QWidget& window) {
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen->geometry().intersects(window.frameGeometry())) {
      return true;
    }
  }
  return false;
}

}  // namespace

void place(QWidget& window, bool placedBefore, QRect trayIcon) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  std::vector<QRect> areas;
  for (const QScreen* screen : screens) {
    areas.push_back(screen->geometry());
  }
  const QRect placed = placedBefore ? window.frameGeometry() : QRect();
  const int index = ScreenPlacement::screen(placed, areas, QCursor::pos(), trayIcon);
  if (index < 0) {
    return;
  }
  if (!window.testAttribute(Qt::WA_Resized)) {
    window.adjustSize();
  }
  const bool keepsPlace = placedBefore && areas[size_t(index)].intersects(window.frameGeometry());
  // Room for the title bar and borders that the window manager adds.
  const QRect available = screens[index]->availableGeometry().marginsRemoved(decorations);
  window.setGeometry(ScreenPlacement::window(window.size(), keepsPlace ? window.geometry() : QRect(), available));
}

void bringForward(QWidget& window, bool placedBefore, QRect trayIcon) {
  const Qt::WindowStates state = window.windowState();
  const bool minimized = state.testFlag(Qt::WindowMinimized);
  const bool hidden = !window.isVisible();
  const bool sized = state.testAnyFlags(Qt::WindowMaximized | Qt::WindowFullScreen);
  if (hidden || (!sized && !onSomeScreen(window))) {
    place(window, placedBefore, trayIcon);
  }
  if (minimized) {
    window.setWindowState(state & ~Qt::WindowMinimized);
  }
  window.show();
  window.raise();
  // Asks the window manager to activate it (_NET_ACTIVE_WINDOW on X11), which
  // also brings back a window it iconified; Qt sends it once the window is
  // mapped again.
  window.activateWindow();
  // A window left on a virtual desktop the person has left stays mapped for
  // Qt, and the window manager turns down Qt's own request for it.
  if (!hidden && !minimized) {
    if (QWindow* handle = window.windowHandle()) {
      X11Activation::request(*handle);
    }
  }
  DebugLog::log([&] {
    return "window: bringing \"" + window.windowTitle().toStdString() + "\" forward" +
           (minimized ? ", restored from minimized" : hidden ? ", shown" : "");
  });
}

}  // namespace WindowFront
