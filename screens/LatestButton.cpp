/*
 * Builds the Timeline's "Now" capsule with a leading dot and a weight-600 label; the help text
 * serves as both its tooltip and its spoken name.
 */
#include "screens/LatestButton.h"

#include "design/PlainText.h"

CapsuleButton::Look LatestButton::buttonLook() {
  Look look;
  look.text = TextStyle{12, 600};
  look.ink = &Palette::label();
  look.leadingDot = true;
  look.spacing = 5;
  look.verticalPadding = 6;
  look.horizontalPadding = 11;
  return look;
}

LatestButton::LatestButton(const QString& help, std::function<void()> action, QWidget* parent)
    : CapsuleButton(QStringLiteral("Now"), buttonLook(), std::move(action), parent) {
  setToolTip(PlainText::forToolTip(help));
  setAccessibleName(help);
}
