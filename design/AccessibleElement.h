#pragma once

#include <QString>

class QWidget;

// How a row or tile appears to assistive tools.
namespace AccessibleElement {

struct Traits {
  bool button = false;
  bool selected = false;
  // A section's title, which assistive tools offer for jumping between parts.
  bool header = false;

  friend bool operator==(const Traits&, const Traits&) = default;
};

// Each of these is called first in a widget's constructor: Qt keeps the
// first accessible form it makes of a widget, and setting a widget's text or
// name may make it.
//
// Makes the widget one element that names the texts below it, in order, and
// exposes none of its children. A label set with setLabel takes the place of
// the texts.
void combine(QWidget& widget);
// Makes the widget an element whose children stay elements of their own.
void contain(QWidget& widget);
// Makes the widget a plain text element (its accessible name is its text).
void text(QWidget& widget);

void setTraits(QWidget& widget, Traits traits);
// What the element does when activated, read after its name.
void setHint(QWidget& widget, const QString& hint);
// The spoken name of a combined element, in place of its texts.
void setLabel(QWidget& widget, const QString& label);

// The texts a combined element names: the accessible names of the visible
// widgets below it, in the order they were added, parts hidden from
// assistive tools left out, joined with ", ".
QString combinedText(const QWidget& widget);

}  // namespace AccessibleElement
