#pragma once

#include <QTimer>
#include <QWidget>

// A small indeterminate progress indicator: twelve spokes, the brightest one
// going round while it is visible.
class ActivitySpinner : public QWidget {
  Q_OBJECT

 public:
  explicit ActivitySpinner(QWidget* parent = nullptr);

  QSize sizeHint() const override { return {16, 16}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QTimer timer_;
  int step_ = 0;
};
