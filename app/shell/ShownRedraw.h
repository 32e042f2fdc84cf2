#pragma once

#include "app/shell/OncePerTurn.h"

#include <QObject>

#include <functional>

class QWidget;

// Redraws a widget from the event loop: once for however many changes were
// asked for before, and only while the widget is shown. What is asked for
// while it is hidden is drawn when it shows again. Owned by the widget.
class ShownRedraw final : public QObject {
  Q_OBJECT

 public:
  ShownRedraw(QWidget* widget, std::function<void()> redraw);

  // Something the widget shows changed.
  void request();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void run();

  QWidget* widget_;
  std::function<void()> redraw_;
  // A change not drawn yet.
  bool pending_ = false;
  OncePerTurn turn_;
};
