/*
 * Draws a twelve-spoke busy indicator whose brightest spoke moves on every 80 ms while the widget
 * is shown. A process-wide flag, read each time a spinner is shown, can stop the timer from
 * starting. In that case the picture stays at step 0, with the first spoke brightest.
 */
#include "screens/ActivitySpinner.h"

#include <QPainter>

#include <cmath>

#include "design/DesignColor.h"

namespace {
constexpr int spokes = 12;

// The flag is a function-local static, so it is initialised on first use and shared by every
// spinner.
bool& stillSpinners() {
  static bool still = false;
  return still;
}
}  // namespace

void ActivitySpinner::setStill(bool still) { stillSpinners() = still; }

ActivitySpinner::ActivitySpinner(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(QStringLiteral("In progress"));
  timer_.setInterval(80);
  connect(&timer_, &QTimer::timeout, this, [this] {
    step_ = (step_ + 1) % spokes;
    update();
  });
}

void ActivitySpinner::showEvent(QShowEvent*) {
  if (!stillSpinners()) {
    timer_.start();
  }
}
void ActivitySpinner::hideEvent(QHideEvent*) { timer_.stop(); }

void ActivitySpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double side = std::min(width(), height());
  painter.translate(width() / 2.0, height() / 2.0);
  const QColor ink = Palette::secondaryLabel().color();
  for (int spoke = 0; spoke < spokes; ++spoke) {
    // The spoke at the current step is full strength; those behind it fade.
    const int behind = (step_ - spoke + spokes) % spokes;
    QColor color = ink;
    // Alpha fades linearly from the ink's own alpha down to a quarter of it. At step 3, spoke 3 is
    // at full alpha, spoke 2 is one behind, and spoke 4 is eleven behind, at 1 - 0.75 × 11/11 =
    // 0.25.
    color.setAlphaF(float(ink.alphaF() * (1.0 - 0.75 * behind / double(spokes - 1))));
    painter.save();
    painter.rotate(spoke * 360.0 / spokes);
    painter.setPen(QPen(color, side / 10.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.45));
    painter.restore();
  }
}
