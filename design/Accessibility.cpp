/*
 * Marks widgets with a dynamic property and, on first use, installs an accessibility factory that
 * answers for marked widgets with an element reporting no role, no text, the invisible state and
 * no focus. For unmarked widgets the factory returns nullptr, leaving them to Qt's other
 * factories.
 */
#include "design/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace Accessibility {
namespace {

constexpr const char* hiddenProperty = "quillmereAccessibilityHidden";

class HiddenElement : public QAccessibleWidget {
 public:
  explicit HiddenElement(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.invisible = true;
    state.focusable = false;
    return state;
  }
  // Every text kind, name and description alike, comes back empty.
  QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface* hiddenElementFactory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget != nullptr && isHidden(*widget)) {
    return new HiddenElement(widget);
  }
  return nullptr;
}

}  // namespace

void hide(QWidget& widget) {
  // The factory is installed once per process, on the first hide call; the marking itself happens
  // on every call.
  static const bool installed = [] {
    QAccessible::installFactory(hiddenElementFactory);
    return true;
  }();
  (void)installed;
  widget.setProperty(hiddenProperty, true);
}

bool isHidden(const QWidget& widget) { return widget.property(hiddenProperty).toBool(); }

}  // namespace Accessibility
