#pragma once

#include <QAbstractButton>

// An on/off switch: a capsule track in the button colour when on, the quiet
// track colour when off, with a round knob at the end it is switched to.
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
