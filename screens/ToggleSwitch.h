#pragma once

#include <QAbstractButton>

// An on/off switch: a capsule track in the controls' "on" colour when on and
// their outline grey when off, with a white knob at the end it is switched to.
// Clicking anywhere on it or pressing Space flips it (the toggled signal).
class ToggleSwitch : public QAbstractButton {
  Q_OBJECT

 public:
  explicit ToggleSwitch(const QString& accessibleName, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& position) const override { return rect().contains(position); }
};
