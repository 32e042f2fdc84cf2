#pragma once

#include <QTimer>
#include <QWidget>

// A small indeterminate progress indicator: twelve spokes, the brightest one
// going round while it is visible. Still spinners (the gallery's) keep the
// first spoke brightest and run no timer, so their pictures never change.
class ActivitySpinner : public QWidget {
  Q_OBJECT

 public:
  explicit ActivitySpinner(QWidget* parent = nullptr);

  QSize sizeHint() const override { return {16, 16}; }

  // Whether spinners made from now on stand still; off unless asked.
  static void setStill(bool still);
  bool isTurning() const { return timer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QTimer timer_;
  int step_ = 0;
};
