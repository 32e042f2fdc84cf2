/*
 * Draws the switch itself: a fixed 34 by 20 capsule track coloured by the checked state, a white
 * knob inset 2 from the edges at the checked end, and a focus ring while it has focus. The checked
 * state, toggling and click handling come from QAbstractButton.
 */
#include "screens/ToggleSwitch.h"

#include <QPainter>

#include "design/Buttons.h"
#include "design/DesignColor.h"
#include "design/DesignStyle.h"

namespace {
constexpr int switchWidth = 34;
constexpr int switchHeight = 20;
constexpr double knobInset = 2;
}  // namespace

ToggleSwitch::ToggleSwitch(const QString& accessibleName, QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setAccessibleName(accessibleName);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const { return {switchWidth, switchHeight}; }

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A disabled switch is drawn at 40% opacity: track, knob and ring alike.
  painter.setOpacity(isEnabled() ? 1.0 : 0.4);
  const QRectF track(0.5, 0.5, switchWidth - 1, switchHeight - 1);
  // The tracks are the controls' own colours, which reach 3:1 on the card and
  // the window, so an off switch does not vanish into its card.
  drawCapsule(painter, track, (isChecked() ? ControlColor::on() : ControlColor::outline()).color());
  // The knob is 20 - 2 × 2 = 16 across. When on it sits at x = 34 - 2 - 16 = 16, and when off at x
  // = 2.
  const double knob = switchHeight - 2 * knobInset;
  const double x = isChecked() ? switchWidth - knobInset - knob : knobInset;
  painter.setPen(QPen(Palette::separator().color(), 0.5));
  painter.setBrush(QColor(Qt::white));
  painter.drawEllipse(QRectF(x, knobInset, knob, knob));
  if (hasFocus()) {
    painter.setPen(QPen(Palette::button().color(0.5), 2));
    painter.setBrush(Qt::NoBrush);
    // The ring is the track grown back by half a pixel on each side and rounded by half the
    // height, so it follows the capsule.
    painter.drawRoundedRect(track.adjusted(-0.5, -0.5, 0.5, 0.5), switchHeight / 2.0, switchHeight / 2.0);
  }
}
