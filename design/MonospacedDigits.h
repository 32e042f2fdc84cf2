#pragma once

#include <QFont>
#include <QPointF>
#include <QString>

class QPainter;

// Text whose digits all take the width of the widest one, so figures that
// change in place (a time, a value following the pointer) do not jitter. The
// app's fonts have proportional digits and Qt offers no switch to their
// tabular forms, so each digit is set centred in a cell of that width.
namespace MonospacedDigits {

// The advance of the text so set.
double width(const QString& text, const QFont& font);

// Draws the text on one line, its left end at `origin.x()` and its baseline
// at `origin.y()`, in the painter's pen; returns the x after it.
double draw(QPainter& painter, QPointF origin, const QString& text, const QFont& font);

}  // namespace MonospacedDigits
