#include "screens/ContentText.h"

#include <QWidget>

#include "design/AccessibleElement.h"
#include "design/PlainText.h"
#include "design/TextLabel.h"

namespace ContentText {

QString text(const std::string& text) { return QString::fromStdString(text); }

TextLabel* label(const std::string& text, const TextStyle& style, const DynamicColor& color, QWidget* parent) {
  auto* label = new TextLabel(ContentText::text(text), style, color, parent);
  AccessibleElement::text(*label);
  label->setAccessibleName(label->text());
  return label;
}

void setToolTip(QWidget& widget, const std::string& text) {
  widget.setToolTip(PlainText::forToolTip(ContentText::text(text)));
}

}  // namespace ContentText
