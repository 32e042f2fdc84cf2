/*
 * Builds the QPen for a StrokeStyle, dividing dash lengths and phase by the pen width because QPen
 * counts them in widths. At width 1.5, dashes {0.5, 3.5} become {0.33, 2.33}.
 */
#include "design/StrokeStyle.h"

QPen StrokeStyle::pen() const {
  QPen pen(color != nullptr ? color->color(opacity) : QColor(Qt::transparent));
  pen.setWidthF(width);
  pen.setCapStyle(cap);
  pen.setJoinStyle(join);
  pen.setMiterLimit(miterLimit);
  // A zero width would divide by zero, so such a pen stays solid.
  if (!dashes.empty() && width > 0) {
    QList<qreal> pattern;
    pattern.reserve(qsizetype(dashes.size()));
    for (double length : dashes) {
      pattern.append(length / width);
    }
    pen.setDashPattern(pattern);
    pen.setDashOffset(dashPhase / width);
  }
  return pen;
}
