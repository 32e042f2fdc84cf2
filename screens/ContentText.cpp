/*
 * Creates the labels screens use for content texts: TextLabel-based ones that copy their text into
 * the accessible name, and a private QLabel subclass for selectable text. SelectableLabel holds a
 * pointer to a DynamicColor and reapplies that colour on each paint. Its ideal width is its
 * longest line, capped at about 80 average characters.
 */
#include "screens/ContentText.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "design/AccessibleElement.h"
#include "design/PlainText.h"
#include "design/TextLabel.h"

namespace ContentText {
namespace {

class SelectableLabel : public QLabel {
 public:
  SelectableLabel(const QString& text, const DynamicColor& color, QWidget* parent)
      : QLabel(parent), color_(&color) {
    // The format is set before the text, so the text is never parsed as rich text.
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    applyColor();
  }

  // A short text keeps one line while there is room for it: QLabel's own
  // ideal size for a wrapping text folds even a few words into narrow lines.
  QSize sizeHint() const override {
    const QFontMetricsF metrics(font());
    double longest = 0;
    for (const QString& line : text().split(QLatin1Char('\n'))) {
      longest = std::max(longest, metrics.horizontalAdvance(line));
    }
    const QMargins margins = contentsMargins();
    // Example: a 300 px line with 7 px average characters gives min(300, 560) = 300, plus 1 and
    // the margins; a longer text caps at 560 and wraps.
    const int width = int(std::ceil(std::min(longest, metrics.averageCharWidth() * 80))) + 1 + 2 * margin() +
                      margins.left() + margins.right();
    // The height is QLabel's wrapped height at that width.
    return {width, heightForWidth(width)};
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The colour resolves for the appearance being drawn.
    applyColor();
    QLabel::paintEvent(event);
  }

 private:
  void applyColor() {
    const QColor color = color_->color();
    // The palette is set only on a changed colour: setPalette triggers a repaint, and doing it on
    // every paint would request paints without end.
    if (palette().color(QPalette::WindowText) != color) {
      QPalette changed = palette();
      changed.setColor(QPalette::WindowText, color);
      changed.setColor(QPalette::Text, color);
      setPalette(changed);
    }
  }

  const DynamicColor* color_;
};

}  // namespace

QString text(const std::string& text) { return QString::fromStdString(text); }

TextLabel* label(const std::string& text, const TextStyle& style, const DynamicColor& color, QWidget* parent) {
  auto* label = new TextLabel(ContentText::text(text), style, color, parent);
  AccessibleElement::text(*label);
  // The accessible name is copied here once; setText keeps it in step for later texts.
  label->setAccessibleName(label->text());
  return label;
}

void setText(TextLabel& label, const std::string& text) {
  label.setText(ContentText::text(text));
  label.setAccessibleName(label.text());
}

TextLabel* secondaryLabel(const std::string& text, const TextStyle& style) {
  TextLabel* secondary = label(text, style, Palette::secondaryLabel());
  secondary->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return secondary;
}

QLabel* selectableLabel(const std::string& text, const TextStyle& style, const DynamicColor& color, QWidget* parent) {
  auto* label = new SelectableLabel(ContentText::text(text), color, parent);
  applyTextStyle(*label, style);
  return label;
}

void setToolTip(QWidget& widget, const std::string& text) {
  widget.setToolTip(PlainText::forToolTip(ContentText::text(text)));
}

}  // namespace ContentText
