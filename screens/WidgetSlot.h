#pragma once

#include <QWidget>

class QVBoxLayout;

// A place in a layout for one widget that is swapped for a new one when its
// content changes. The old widget is hidden at once and deleted later, so a
// swap may happen inside a signal of the widget it replaces (a click that
// makes the host hand in new content). An empty slot is hidden and takes no
// room or spacing in its layout.
class WidgetSlot : public QWidget {
  Q_OBJECT

 public:
  explicit WidgetSlot(QWidget* parent = nullptr);

  // Shows `next` (which may be null) in place of the current widget.
  void set(QWidget* next);
  QWidget* widget() const { return current_; }

 private:
  QVBoxLayout* layout_;
  QWidget* current_ = nullptr;
};
