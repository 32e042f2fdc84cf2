/*
 * Sets the default locale, then installs the style, then sets the application font, so tests and
 * gallery pictures all start from these three.
 */
#include "design/RenderLook.h"

#include <QApplication>
#include <QFont>
#include <QLocale>

#include "design/DesignStyle.h"

namespace RenderLook {

void pin() {
  QLocale::setDefault(QLocale::c());
  DesignStyle::install();
  QFont font;
  font.setFamilies({QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")});
  font.setPixelSize(13);
  QApplication::setFont(font);
}

}  // namespace RenderLook
