/*
 * Draws the app's capsule push buttons and text links. PillLabel and FlatPillStyle turn a height
 * and a role into font, padding, colours and pressed opacity. PillButton stores only its title,
 * role, height and glass request, and asks them anew at every size hint and paint, so its look
 * follows the palette and the glass environment. drawCapsule paints the capsule for both looks.
 * Both button classes wire an optional action to clicked at construction.
 */
#include "design/Buttons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "design/PlainText.h"
#include "design/Surface.h"

namespace PillLabel {

// Example: a 28 px pill gets a 12 px semibold label and a 32 px pill a 13 px one.
TextStyle textStyle(double height) { return TextStyle{height <= 28 ? 12.0 : 13.0, 600}; }

bool fillsWidth(double height) { return height > 28; }

}  // namespace PillLabel

const DynamicColor& FlatPillStyle::labelColor() const {
  return role == PillRole::primary ? Palette::buttonLabel() : Palette::label();
}

const DynamicColor& FlatPillStyle::fill() const {
  return role == PillRole::primary ? Palette::button() : SurfaceFill::trackOnGlass();
}

// Pills up to 28 px high pad 14 on each side, taller ones 16.
double FlatPillStyle::horizontalPadding() const { return height <= 28 ? 14 : 16; }

void drawCapsule(QPainter& painter, const QRectF& rect, const QColor& fill, bool hairline) {
  const double radius = rect.height() / 2;
  painter.setBrush(fill);
  if (hairline) {
    QPen pen(Palette::separator().color(), 0.5);
    painter.setPen(pen);
    // The 0.5 px hairline is centred on its path, so pulling the rectangle and radius in by a
    // quarter keeps the whole stroke inside the capsule.
    painter.drawRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), radius - 0.25, radius - 0.25);
  } else {
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(rect, radius, radius);
  }
}

namespace {

// The capsule's rectangle: the full width, `height` high, centred vertically.
QRectF capsuleRect(const QWidget& widget, double height) {
  // The widget may be taller than the pill: a 40 px widget with a 28 px pill puts the capsule at y
  // = 6.
  return {0, (widget.height() - height) / 2, double(widget.width()), height};
}

// Rounds up so a fractional text width never leaves the label a pixel short.
QSize wholePixels(double width, double height) { return {int(std::ceil(width)), int(std::ceil(height))}; }

}  // namespace

PillButton::PillButton(const QString& title, Role role, double height, bool onGlass, std::function<void()> action,
                       QWidget* parent)
    : QAbstractButton(parent), title_(title), role_(role), height_(height), onGlass_(onGlass) {
  setText(PlainText::forMnemonicText(title));
  setFont(PillLabel::textStyle(height).font());
  setSizePolicy(PillLabel::fillsWidth(height) ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  // An empty action leaves clicked unconnected.
  if (action) {
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
  }
}

PillButton::Look PillButton::look() const {
  // Glass needs both the request and surroundings that draw glass; either one missing gives the
  // flat look.
  return onGlass_ && SurfaceEnvironment::drawsGlass(*this) ? Look::glass : Look::flat;
}

double PillButton::opacity() const {
  if (!isEnabled()) {
    return 0.4;
  }
  return FlatPillStyle::opacity(isDown());
}

QSize PillButton::sizeHint() const {
  const FlatPillStyle style{role_, height_};
  const double text = QFontMetricsF(PillLabel::textStyle(height_).font()).horizontalAdvance(title_);
  // The full title advance plus padding on both sides, so at its hinted width nothing is elided: a
  // 60.3 px title at height 28 gives ceil(88.3) = 89 by 28.
  return wholePixels(text + 2 * style.horizontalPadding(), height_);
}

void PillButton::paintEvent(QPaintEvent*) {
  const FlatPillStyle style{role_, height_};
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setOpacity(opacity());
  const QRectF capsule = capsuleRect(*this, height_);
  // The glass look stands out from its backdrop by a hairline; its label is
  // framed 10 px shorter than the button, centred like the flat one.
  const bool glass = look() == Look::glass;
  drawCapsule(painter, capsule, style.fill().color(), glass);
  const QRectF label = glass ? capsule.adjusted(0, 5, 0, -5) : capsule;
  painter.setPen(style.labelColor().color());
  painter.setFont(PillLabel::textStyle(height_).font());
  // Elides only when the layout gives the button less than its hinted width.
  const QString shown = QFontMetricsF(painter.font())
                            .elidedText(title_, Qt::ElideRight, label.width() - 2 * style.horizontalPadding());
  painter.drawText(label.adjusted(style.horizontalPadding(), 0, -style.horizontalPadding(), 0),
                   Qt::AlignCenter | Qt::TextSingleLine, shown);
}

bool PillButton::hitButton(const QPoint& position) const {
  const QRectF capsule = capsuleRect(*this, height_);
  QPainterPath path;
  path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
  // Tests the pixel's centre against the rounded shape, so presses in the corners cut off by the
  // capsule fall outside the button.
  return path.contains(QPointF(position) + QPointF(0.5, 0.5));
}

TextLink::TextLink(const QString& title, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), title_(title) {
  setText(PlainText::forMnemonicText(title));
  setFont(textStyle().font());
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  if (action) {
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
  }
}

QSize TextLink::sizeHint() const {
  const QFontMetricsF metrics(textStyle().font());
  // Sized to the text alone: no padding, one line high.
  return wholePixels(metrics.horizontalAdvance(title_), metrics.height());
}

void TextLink::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(Palette::dataInk().color());
  painter.setFont(textStyle().font());
  painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
}
