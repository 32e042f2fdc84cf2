/*
 * Moves the keyboard focus from a form part that is about to be replaced to its counterpart in the
 * new part, matched by position among the controls that Tab reaches. markDestructive sets a
 * dynamic property on a widget, isDestructive reads it, and handOver skips widgets that carry it.
 */
#include "screens/FocusHandOver.h"

#include <QApplication>
#include <QList>
#include <QWidget>

#include <algorithm>

namespace FocusHandOver {
namespace {

// The dynamic property's name; it must stay the same for markDestructive and isDestructive.
constexpr const char* destructiveProperty = "quillmereDestructive";

// The controls under `root` that Tab reaches, in the order they were made.
QList<QWidget*> focusable(QWidget& root) {
  QList<QWidget*> controls;
  for (QWidget* child : root.findChildren<QWidget*>()) {
    // isVisibleTo(&root) judges visibility relative to root, so controls of a fresh part count
    // before that part is shown.
    if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() && child->isVisibleTo(&root)) {
      controls.append(child);
    }
  }
  return controls;
}

}  // namespace

void markDestructive(QWidget& control) { control.setProperty(destructiveProperty, true); }

bool isDestructive(const QWidget& control) { return control.property(destructiveProperty).toBool(); }

void handOver(QWidget& old, QWidget& fresh) {
  QWidget* focused = QApplication::focusWidget();
  // Does nothing unless the focus is on old or inside it.
  if (focused == nullptr || (focused != &old && !old.isAncestorOf(focused))) {
    return;
  }
  const QList<QWidget*> before = focusable(old);
  // indexOf gives -1 when old itself holds the focus, so the loop does not run and fresh takes it.
  // For example, with place 2 and two fresh controls, the search starts at index 1 and walks down
  // past destructive ones.
  const qsizetype place = before.indexOf(focused);
  const QList<QWidget*> after = focusable(fresh);
  QWidget* target = nullptr;
  for (qsizetype index = std::min(place, after.size() - 1); target == nullptr && index >= 0; --index) {
    if (!isDestructive(*after[index])) {
      target = after[index];
    }
  }
  if (target == nullptr) {
    target = &fresh;
  }
  target->setFocus(Qt::OtherFocusReason);
}

}  // namespace FocusHandOver
