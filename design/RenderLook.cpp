#include "design/RenderLook.h"

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QStyleFactory>

namespace RenderLook {

void pin() {
  QLocale::setDefault(QLocale::c());
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QFont font;
  font.setFamilies({QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")});
  font.setPixelSize(13);
  QApplication::setFont(font);
}

}  // namespace RenderLook
