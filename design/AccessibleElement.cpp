/*
 * Stores a widget's kind, traits and hint as dynamic properties and, once, installs a factory that
 * builds an Element for any widget whose kind is not none and which is not hidden through
 * Accessibility. Element reads those properties each time it is asked, so later setTraits, setHint
 * or setLabel calls show without a new interface. The role comes from the button trait, then
 * header, then kind. A combined element with no accessible name speaks combinedText, gathered from
 * its visible descendants, and only containers expose children.
 */
#include "design/AccessibleElement.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include "design/Accessibility.h"

namespace AccessibleElement {
namespace {

constexpr const char* kindProperty = "quillmereElementKind";
constexpr const char* buttonProperty = "quillmereElementButton";
constexpr const char* selectedProperty = "quillmereElementSelected";
constexpr const char* headerProperty = "quillmereElementHeader";
constexpr const char* hintProperty = "quillmereElementHint";

// Stored as an int; a widget never marked reads 0, which is none, so the factory skips it.
enum class Kind { none, combined, container, text };

Kind kindOf(const QWidget& widget) { return Kind(widget.property(kindProperty).toInt()); }

class Element : public QAccessibleWidget {
 public:
  explicit Element(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}

  // Button outranks header, and only a container is a Grouping; every other kind reads as static
  // text.
  QAccessible::Role role() const override {
    if (widget()->property(buttonProperty).toBool()) {
      return QAccessible::Button;
    }
    if (widget()->property(headerProperty).toBool()) {
      return QAccessible::Heading;
    }
    switch (kindOf(*widget())) {
      case Kind::container:
        return QAccessible::Grouping;
      case Kind::combined:
      case Kind::text:
      case Kind::none:
        break;
    }
    return QAccessible::StaticText;
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    // Selection is reported only for buttons; a selected trait on a non-button is ignored.
    if (widget()->property(buttonProperty).toBool()) {
      state.selectable = true;
      state.selected = widget()->property(selectedProperty).toBool();
    }
    return state;
  }

  QString text(QAccessible::Text kind) const override {
    switch (kind) {
      case QAccessible::Name:
        // An explicit name always wins; otherwise only combined elements build one from their
        // descendants.
        if (!widget()->accessibleName().isEmpty() || kindOf(*widget()) != Kind::combined) {
          return widget()->accessibleName();
        }
        return combinedText(*widget());
      case QAccessible::Description:
        return widget()->property(hintProperty).toString();
      default:
        return QAccessibleWidget::text(kind);
    }
  }

  // Non-containers report no children, so assistive tools treat the element as one piece.
  int childCount() const override {
    return kindOf(*widget()) == Kind::container ? QAccessibleWidget::childCount() : 0;
  }
  QAccessibleInterface* child(int index) const override {
    return kindOf(*widget()) == Kind::container ? QAccessibleWidget::child(index) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return kindOf(*widget()) == Kind::container ? QAccessibleWidget::indexOfChild(child) : -1;
  }
};

QAccessibleInterface* elementFactory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  // Returning nullptr leaves the widget to other factories, including the hidden-element one in
  // Accessibility.
  if (widget != nullptr && !Accessibility::isHidden(*widget) && kindOf(*widget) != Kind::none) {
    return new Element(widget);
  }
  return nullptr;
}

void mark(QWidget& widget, Kind kind) {
  static const bool installed = [] {
    QAccessible::installFactory(elementFactory);
    return true;
  }();
  (void)installed;
  widget.setProperty(kindProperty, int(kind));
}

// Depth-first over child widgets in children() order. A named child contributes its name and its
// own descendants are skipped, while an unnamed one is searched further. Widgets hidden on screen
// or from assistive tools are left out with everything below them. A row holding an unnamed box
// with children named "CPU" and "12%" yields "CPU, 12%".
void collect(const QWidget& widget, QStringList& texts) {
  for (const QObject* object : widget.children()) {
    const auto* child = qobject_cast<const QWidget*>(object);
    if (child == nullptr || child->isHidden() || Accessibility::isHidden(*child)) {
      continue;
    }
    if (!child->accessibleName().isEmpty()) {
      texts << child->accessibleName();
    } else {
      collect(*child, texts);
    }
  }
}

}  // namespace

void combine(QWidget& widget) { mark(widget, Kind::combined); }

void contain(QWidget& widget) { mark(widget, Kind::container); }

void text(QWidget& widget) { mark(widget, Kind::text); }

void setTraits(QWidget& widget, Traits traits) {
  widget.setProperty(buttonProperty, traits.button);
  widget.setProperty(selectedProperty, traits.selected);
  widget.setProperty(headerProperty, traits.header);
}

void setHint(QWidget& widget, const QString& hint) { widget.setProperty(hintProperty, hint); }

void setLabel(QWidget& widget, const QString& label) { widget.setAccessibleName(label); }

QString combinedText(const QWidget& widget) {
  QStringList texts;
  collect(widget, texts);
  return texts.join(QStringLiteral(", "));
}

}  // namespace AccessibleElement
