#pragma once

#include <QString>

class QWidget;

// A control that cannot be used says why: `reason` becomes its tooltip and
// its accessible description while it is disabled. Enabled, it keeps
// `enabledToolTip` (none when empty) and no description.
namespace DisabledReason {

void apply(QWidget& control, bool enabled, const QString& reason, const QString& enabledToolTip = {});

}  // namespace DisabledReason
