/*
 * Paints a wrapped, styled text and reports its size to layouts from two caches that every change
 * of text or style empties. sizeHint, minimumSizeHint and heightForWidth lay the text out through
 * StyledText only when their cache misses. paintEvent lays it out again at the widget's current
 * width on each paint.
 */
#include "design/TextLabel.h"

#include <QPainter>

#include <cmath>

namespace {
// Rounding up rather than truncating means a text 40.2 px wide asks for 41 px, so its last letter
// is not clipped.
QSize roundedUp(const QSizeF& size) { return {int(std::ceil(size.width())), int(std::ceil(size.height()))}; }
}  // namespace

TextLabel::TextLabel(const QString& text, const TextStyle& style, const DynamicColor& color, QWidget* parent)
    : QWidget(parent), text_(text), style_(style), color_(&color) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  applyTextStyle(*this, style_);
}

void TextLabel::setText(const QString& text) {
  // An unchanged text keeps both caches and causes no relayout.
  if (text != text_) {
    text_ = text;
    changed();
  }
}

void TextLabel::setTextStyle(const TextStyle& style) {
  if (style != style_) {
    style_ = style;
    applyTextStyle(*this, style_);
    changed();
  }
}

void TextLabel::setColor(const DynamicColor& color) {
  // Only the pen colour changes, so the cached sizes stay valid and a repaint is enough.
  color_ = &color;
  update();
}

void TextLabel::setAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

void TextLabel::changed() {
  sizes_.clear();
  firstLetterSizes_.clear();
  updateGeometry();
  update();
}

QSize TextLabel::sizeHint() const {
  // The unwrapped size is measured once and then served from sizes_ until changed() clears it.
  return sizes_.sizeHint([&] { return roundedUp(StyledText::size(text_, style_)); });
}

QSize TextLabel::minimumSizeHint() const {
  // Any width, since the text wraps; at least one line high.
  return {0, firstLetterSizes_.sizeHint([&] { return roundedUp(StyledText::size(text_.left(1), style_)); }).height()};
}

int TextLabel::heightForWidth(int width) const {
  return sizes_.heightForWidth(width, [&](int at) { return roundedUp(StyledText::size(text_, style_, at)).height(); });
}

void TextLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(color_->color());
  StyledText::draw(painter, QRectF(rect()), alignment_, text_, style_);
}
