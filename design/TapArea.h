#pragma once

#include <QWidget>

#include <functional>

// A row's main line that takes a click anywhere in its rectangle, the gaps
// between its children included, and calls its callback once per click. Its
// children do not take the mouse.
class TapArea : public QWidget {
  Q_OBJECT

 public:
  explicit TapArea(std::function<void()> onTap, QWidget* parent = nullptr);

  // Lets the clicks on the children fall through to the area; call after the
  // children are added.
  void passClicksThroughChildren();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onTap_;
  bool pressed_ = false;
};
