#pragma once

class QWidget;

namespace Accessibility {
// Keeps a purely visual widget (an icon, a sparkline, a bar) out of what
// assistive tools read: it reports no role, no text and the invisible state,
// and the row around it carries the spoken text. Call before the widget is
// first shown.
void hide(QWidget& widget);
bool isHidden(const QWidget& widget);
}  // namespace Accessibility
