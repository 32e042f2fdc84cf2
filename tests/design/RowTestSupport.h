#pragma once

#include <QImage>
#include <QLayout>
#include <QWidget>

#include <cmath>
#include <vector>

#include "design/DesignColor.h"
#include "design/LineText.h"

// Helpers of the row and tile tests.
namespace RowTest {

// Lays the widget out at a width (its preferred height unless given). The
// widget is shown, without reaching a screen, so that every layout inside it
// follows each resize at once.
inline void layOut(QWidget& widget, int width, int height = -1) {
  widget.setAttribute(Qt::WA_DontShowOnScreen);
  widget.show();
  if (widget.layout() != nullptr) {
    widget.layout()->activate();
  }
  const int h = height >= 0 ? height
                            : (widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height());
  widget.resize(width, h);
  if (widget.layout() != nullptr) {
    widget.layout()->activate();
  }
}

// The line text of the widget tree showing exactly that text.
inline const LineText* lineText(const QWidget& root, const QString& text) {
  for (const LineText* found : root.findChildren<const LineText*>()) {
    if (found->text() == text) {
      return found;
    }
  }
  return nullptr;
}

// The widget drawn over white in the light appearance.
inline QImage overWhite(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// A colour of opacity a laid over white.
inline QColor blendOverWhite(const QColor& colour, double opacity = 1) {
  const double a = colour.alphaF() * opacity;
  auto mix = [a](double c) { return int(std::lround((c * a + (1 - a)) * 255)); };
  return QColor(mix(colour.redF()), mix(colour.greenF()), mix(colour.blueF()));
}

inline bool near(const QColor& pixel, const QColor& expected, int tolerance = 3) {
  return std::abs(pixel.red() - expected.red()) <= tolerance &&
         std::abs(pixel.green() - expected.green()) <= tolerance &&
         std::abs(pixel.blue() - expected.blue()) <= tolerance;
}

// The position of a child widget in the root's coordinates.
inline QRect geometryIn(const QWidget& root, const QWidget& child) {
  return QRect(child.mapTo(&root, QPoint(0, 0)), child.size());
}

}  // namespace RowTest
