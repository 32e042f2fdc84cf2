/*
 * Switches a control's enabled state, tooltip and accessible description together, so a disabled
 * control tells why.
 */
#include "design/DisabledReason.h"

#include <QWidget>

namespace DisabledReason {

void apply(QWidget& control, bool enabled, const QString& reason, const QString& enabledToolTip) {
  control.setEnabled(enabled);
  control.setToolTip(enabled ? enabledToolTip : reason);
  control.setAccessibleDescription(enabled ? QString() : reason);
}

}  // namespace DisabledReason
