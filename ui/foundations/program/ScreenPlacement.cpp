/*
 * Computes frames for the popover, drop-downs and windows, and picks the screen a window opens on.
 * Two helpers do the shared clamping: `within` slides one axis into a range, and `inside` shrinks
 * a size to the area and slides its corner in. `popover` and `dropDown` pick a side of their
 * anchor and clamp the height to that side's room. `window` and the popover without an anchor go
 * through `inside`.
 */
#include "ui/foundations/program/ScreenPlacement.h"

#include <algorithm>

namespace ScreenPlacement {

namespace {

// `start` moved so that [start, start + length) lies within [low, high).
int within(int start, int length, int low, int high) { return std::clamp(start, low, std::max(low, high - length)); }

QSize bounded(QSize size, QRect available) {
  return QSize(std::clamp(size.width(), 0, available.width()), std::clamp(size.height(), 0, available.height()));
}

// A frame of `size` (no larger than the area) with its top left corner as
// near `at` as the area allows.
QRect inside(QPoint at, QSize size, QRect available) {
  const QSize fitted = bounded(size, available);
  // `within` slides the corner back only as far as needed. For an x of 900 with width 200 in [0,
  // 1000), the upper bound is 800, so x becomes 800. A frame as wide as the area lands at the
  // area's left edge.
  return QRect(QPoint(within(at.x(), fitted.width(), available.left(), available.left() + available.width()),
                      within(at.y(), fitted.height(), available.top(), available.top() + available.height())),
               fitted);
}

}  // namespace

QRect popover(QSize size, QRect anchor, QPoint cursor, QRect available) {
  const int left = available.left();
  const int top = available.top();
  const int right = left + available.width();
  const int bottom = top + available.height();
  if (anchor.isEmpty()) {
    return inside(cursor, size, available);
  }
  const int width = std::min(size.width(), available.width());
  // The frame is centred on the icon, then slid onto the screen. An icon centred at x 990 with a
  // width of 200 gives 890, which clamps to 800 in a 1000-wide area starting at 0.
  const int x = within(anchor.center().x() - width / 2, width, left, right);
  // Take an icon 24 high at the top of a 1000-high area. The room below is 1000 - 26 = 974 and the
  // room above is -2, so the popover opens below. Ties also open below.
  const int roomBelow = bottom - (anchor.top() + anchor.height() + popoverGap);
  const int roomAbove = anchor.top() - popoverGap - top;
  if (roomBelow >= roomAbove) {
    const int y = std::max(top, anchor.top() + anchor.height() + popoverGap);
    return QRect(x, y, width, std::clamp(size.height(), 0, bottom - y));
  }
  // The bottom edge stays one gap above the icon, capped at the area's bottom. The height grows
  // upward from there and is clamped so the top stays in the area.
  const int end = std::min(bottom, anchor.top() - popoverGap);
  const int height = std::clamp(size.height(), 0, end - top);
  return QRect(x, end - height, width, height);
}

QRect dropDown(QSize size, QRect anchor, int gap, QRect available) {
  const int top = available.top();
  const int bottom = top + available.height();
  const int width = std::min(size.width(), available.width());
  const int x = within(anchor.left(), width, available.left(), available.left() + available.width());
  const int below = anchor.top() + anchor.height() + gap;
  const int roomBelow = bottom - below;
  const int roomAbove = anchor.top() - gap - top;
  // The frame goes below when it fits there, else above when it fits there, else on the side with
  // more room, with ties going below. For example, a height of 300 with 200 below and 500 above
  // opens above.
  if (size.height() <= roomBelow || (size.height() > roomAbove && roomBelow >= roomAbove)) {
    const int y = std::max(top, below);
    return QRect(x, y, width, std::clamp(size.height(), 0, bottom - y));
  }
  const int end = std::min(bottom, anchor.top() - gap);
  const int height = std::clamp(size.height(), 0, end - top);
  return QRect(x, end - height, width, height);
}

QRect window(QSize size, QRect placed, QRect available) {
  if (placed.isNull()) {
    const QSize fitted = bounded(size, available);
    // A 400x300 window in a 1000x800 area at the origin gets its corner at (300, 250). Fitting the
    // size first keeps that corner inside the area.
    const QPoint centred(available.left() + (available.width() - fitted.width()) / 2,
                         available.top() + (available.height() - fitted.height()) / 2);
    return inside(centred, fitted, available);
  }
  return inside(placed.topLeft(), size, available);
}

int screen(QRect placed, const std::vector<QRect>& screens, QPoint cursor, QRect trayIcon) {
  if (screens.empty()) {
    return -1;
  }
  if (!placed.isEmpty()) {
    int best = -1;
    qint64 bestArea = 0;
    for (int index = 0; index < int(screens.size()); ++index) {
      const QRect shared = screens[size_t(index)].intersected(placed);
      // The overlap's area is computed in 64 bits. The strict comparison keeps the earlier screen
      // on a tie. When nothing overlaps, `best` stays -1 and the later checks decide.
      const qint64 area = qint64(shared.width()) * shared.height();
      if (area > bestArea) {
        best = index;
        bestArea = area;
      }
    }
    if (best >= 0) {
      return best;
    }
  }
  const auto holding = [&](QPoint point) {
    for (int index = 0; index < int(screens.size()); ++index) {
      if (screens[size_t(index)].contains(point)) {
        return index;
      }
    }
    return -1;
  };
  if (const int under = holding(cursor); under >= 0) {
    return under;
  }
  if (!trayIcon.isEmpty()) {
    if (const int tray = holding(trayIcon.center()); tray >= 0) {
      return tray;
    }
  }
  // When neither the cursor nor the tray icon lies on any screen, the first screen is used.
  return 0;
}

}  // namespace ScreenPlacement
