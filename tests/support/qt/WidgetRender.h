#pragma once

#include <QImage>
#include <QString>

#include "design/DesignColor.h"

class QWidget;

// Renders widgets to PNG files under the build tree for people to look at,
// in light and in dark. The app's appearance is restored afterwards.
namespace WidgetRender {

struct LightAndDark {
  QImage light;
  QImage dark;
};

// The folder the renders go to (created on first use).
QString directory();

// The widget as drawn in that appearance; a widget without a size gets its
// preferred size first.
QImage render(QWidget& widget, Appearance appearance);

// Renders the widget in light and dark and writes <name>-light.png and
// <name>-dark.png to directory().
LightAndDark renderLightAndDark(QWidget& widget, const QString& name);

}  // namespace WidgetRender
