/*
 * Draws the live or paused indicator from a Look chosen by the flag: the dot colour, an optional
 * halo, the word and the spoken label. The size hint and the paint both lay out padding, halo,
 * spacing and word in the same order, so they stay in step.
 */
#include "screens/LivePill.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "design/AccessibleElement.h"
#include "design/TextStyle.h"

namespace {
// 7 + 2 × 3 = 13 px: the halo circle, with the dot centred inside it.
constexpr double haloSize = LivePill::dotSize + 2 * LivePill::haloPadding;
}  // namespace

LivePill::Look LivePill::look(bool isLive) {
  if (isLive) {
    return {&Palette::data(), &Palette::dataSoft(), QStringLiteral("Live"),
            QStringLiteral("Live: updates every 2 seconds")};
  }
  return {&Palette::neutral(), nullptr, QStringLiteral("Paused"), QStringLiteral("Not updating")};
}

LivePill::LivePill(bool isLive, QWidget* parent) : QWidget(parent), isLive_(isLive) {
  AccessibleElement::combine(*this);
  AccessibleElement::setLabel(*this, look(isLive_).accessibilityLabel);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LivePill::sizeHint() const {
  const QSizeF text = StyledText::size(look(isLive_).text, TextStyle::regular12);
  // Example: a word 20 px wide gives 6 + 13 + 6 + 20 + 6 = 51, rounded up.
  const double width = horizontalPadding + haloSize + spacing + text.width() + horizontalPadding;
  return {int(std::ceil(width)), int(std::ceil(std::max(haloSize, text.height())))};
}

void LivePill::paintEvent(QPaintEvent*) {
  const Look drawn = look(isLive_);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF halo(horizontalPadding, (height() - haloSize) / 2, haloSize, haloSize);
  painter.setPen(Qt::NoPen);
  if (drawn.halo != nullptr) {
    painter.setBrush(drawn.halo->color());
    painter.drawEllipse(halo);
  }
  painter.setBrush(drawn.dot->color());
  // Insetting the 13 px halo by 3 on each side leaves the 7 px dot.
  painter.drawEllipse(halo.adjusted(haloPadding, haloPadding, -haloPadding, -haloPadding));

  painter.setPen(Palette::label().color());
  const QRectF text(halo.right() + spacing, 0, width() - halo.right() - spacing, height());
  StyledText::draw(painter, text, Qt::AlignLeft | Qt::AlignVCenter, drawn.text, TextStyle::regular12);
}
