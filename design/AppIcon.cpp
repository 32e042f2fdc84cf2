#include "design/AppIcon.h"

#include <QString>

// Resources of a static library must be registered by name, outside any namespace.
static void registerAppIcon() { Q_INIT_RESOURCE(AppIcon); }

namespace AppIcon {

QIcon icon() {
  static const bool registered = (registerAppIcon(), true);
  (void)registered;
  return QIcon(QStringLiteral(":/app-icon/%1.svg").arg(QString::fromLatin1(name)));
}

}  // namespace AppIcon
