/*
 * Measures, fits and draws single-line text. LineTextFit::width measures a text in a style, going
 * through MonospacedDigits when digits must share one width. fit first shrinks the size and then
 * elides at the smallest size. LineText caches its full-size width and asks fit at its current
 * width both to paint and to decide its cut-text tooltip. It hints its full width, but allows a
 * zero minimum width when it may shrink or elide. drawLine is the shared drawing path, used here
 * and by the filter chips.
 */
#include "design/LineText.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "design/AccessibleElement.h"
#include "design/MonospacedDigits.h"

namespace LineTextFit {
namespace {

constexpr double sizeStep = 0.5;

}  // namespace

double width(const QString& text, const TextStyle& style, bool monospacedDigits) {
  const QFont font = style.font();
  return monospacedDigits ? MonospacedDigits::width(text, font) : QFontMetricsF(font).horizontalAdvance(text);
}

Fit fit(const QString& text, const LineTextLook& look, double available) {
  return fit(text, look, available, width(text, look.style, look.monospacedDigits));
}

Fit fit(const QString& text, const LineTextLook& look, double available, double fullWidth) {
  const double full = look.style.size;
  const double smallest = full * std::clamp(look.minimumScale, 0.0, 1.0);
  // At the full size this reuses the width already measured instead of measuring again.
  const auto widthAt = [&](double size) {
    return size == full ? fullWidth : width(text, look.style.withSize(size), look.monospacedDigits);
  };
  // With size 13 and minimumScale 0.6 the loop tries 13, 12.5 and so on down to 8, then 7.8 is
  // tried below.
  for (double size = full; size > smallest; size -= sizeStep) {
    if (widthAt(size) <= available) {
      return {size, text};
    }
  }
  const TextStyle style = look.style.withSize(smallest);
  const double needed = widthAt(smallest);
  // With ElideNone the text comes back whole at the smallest size, even when it is still too wide.
  if (needed <= available || look.elide == Qt::ElideNone) {
    return {smallest, text};
  }
  const QFontMetricsF metrics(style.font());
  // Monospaced digits are wider than the font's own: cut that much more.
  const double extra = needed - metrics.horizontalAdvance(text);
  // Qt elides by the font's own advance, so the budget is reduced by the extra. For example,
  // needed 100, plain 90 and available 80 give 70. The budget never goes below zero.
  return {smallest, metrics.elidedText(text, look.elide, std::max(0.0, available - extra))};
}

}  // namespace LineTextFit

void drawLine(QPainter& painter, double x, double baseline, const QString& text, const TextStyle& style,
              bool monospacedDigits) {
  const QFont font = style.font();
  if (monospacedDigits) {
    MonospacedDigits::draw(painter, QPointF(x, baseline), text, font);
    return;
  }
  // The monospaced path draws by itself. This path saves and restores so the caller's font
  // survives.
  painter.save();
  painter.setFont(font);
  painter.drawText(QPointF(x, baseline), text);
  painter.restore();
}

LineText::LineText(const QString& text, const LineTextLook& look, QWidget* parent)
    : QWidget(parent), text_(text), look_(look) {
  const bool squeezable = look_.elide != Qt::ElideNone || look_.minimumScale < 1;
  // A text that can shrink or be cut may be narrowed by layouts. Otherwise it keeps exactly its
  // hinted width.
  setSizePolicy(squeezable ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
  AccessibleElement::text(*this);
  setAccessibleName(text_);
  applyTextStyle(*this, look_.style);
}

void LineText::setText(const QString& text) {
  if (text == text_) {
    return;
  }
  text_ = text;
  // The cached width belongs to the old text.
  fullWidth_.reset();
  setAccessibleName(text_);
  updateGeometry();
  updateCutToolTip();
  update();
}

void LineText::setToolTipWhenCut(QWidget* holder) {
  toolTipHolder_ = holder;
  updateCutToolTip();
}

void LineText::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateCutToolTip();
}

void LineText::updateCutToolTip() {
  if (toolTipHolder_ != nullptr) {
    // The tooltip is cleared once the text fits again, so no stale tooltip remains.
    toolTipHolder_->setToolTip(currentFit().text != text_ ? text_ : QString());
  }
}

void LineText::setColor(const DynamicColor& color) {
  look_.color = &color;
  update();
}

void LineText::setAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

double LineText::fullWidth() const {
  if (!fullWidth_) {
    fullWidth_ = LineTextFit::width(text_, look_.style, look_.monospacedDigits);
  }
  return *fullWidth_;
}

LineTextFit::Fit LineText::currentFit() const { return LineTextFit::fit(text_, look_, width(), fullWidth()); }

QSize LineText::sizeHint() const {
  const QFontMetricsF metrics(look_.style.font());
  return {int(std::ceil(fullWidth())), int(std::ceil(metrics.height()))};
}

QSize LineText::minimumSizeHint() const {
  const QSize ideal = sizeHint();
  if (look_.elide == Qt::ElideNone && look_.minimumScale >= 1) {
    return ideal;
  }
  // A squeezable text may go down to zero width, where fit cuts it.
  return {0, ideal.height()};
}

void LineText::paintEvent(QPaintEvent*) {
  const LineTextFit::Fit fit = currentFit();
  const TextStyle style = look_.style.withSize(fit.size);
  const QFontMetricsF full(look_.style.font());
  const QFontMetricsF metrics(style.font());
  // Remeasuring is skipped when the fit is the full size and uncut.
  const double textWidth = fit.size == look_.style.size && fit.text == text_
                               ? fullWidth()
                               : LineTextFit::width(fit.text, style, look_.monospacedDigits);
  double x = 0;
  // Right alignment, or trailing in a left-to-right layout, puts the text's right end at the
  // widget's edge. Centring splits the slack. Any other alignment starts at x 0.
  if (alignment_ & Qt::AlignRight || (alignment_ & Qt::AlignTrailing && layoutDirection() == Qt::LeftToRight)) {
    x = width() - textWidth;
  } else if (alignment_ & Qt::AlignHCenter) {
    x = (width() - textWidth) / 2;
  }
  // A shrunk text keeps the full size's baseline, as neighbours align to it.
  const double baseline = (height() - full.height()) / 2 + full.ascent();
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Without a colour the text falls back to the label colour.
  painter.setPen(look_.color != nullptr ? look_.color->color() : Palette::label().color());
  drawLine(painter, x, baseline, fit.text, style, look_.monospacedDigits);
}
