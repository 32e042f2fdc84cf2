/*
 * Draws the design system's push buttons, check boxes and scroll bars through a proxy over Fusion,
 * and passes every other element to Fusion. A push button is painted in two steps:
 * drawControl(CE_PushButton) asks proxy() for the bevel and then the label. The bevel draws the
 * capsule, and drawPrimitive suppresses Fusion's own button panel so nothing appears beneath it.
 * sizeFromContents sizes the button to its label plus the pill's padding. The scroll bar's
 * geometry comes from subControlRect, which drawComplexControl also uses to place the thumb, while
 * pixelMetric and styleHint lay the bar over the content. Colours are resolved at paint time, so
 * they follow the current appearance.
 */
#include "design/DesignStyle.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

#include "design/Buttons.h"
#include "design/Contrast.h"

namespace ControlColor {

// Built on the first call from neutral's cells. The contrast search therefore runs once per
// process, not on every paint, and the result resolves per appearance like any DynamicColor.
const DynamicColor& outline() {
  static const DynamicColor color = legibleOn(Palette::neutral(), {MarkSurface::window, MarkSurface::card});
  return color;
}

const DynamicColor& on() {
  static const DynamicColor color = legibleOn(Palette::button(), {MarkSurface::window, MarkSurface::card});
  return color;
}

}  // namespace ControlColor

namespace {

// The pill role a push button takes: the default button is the primary one.
FlatPillStyle pillFor(const QStyleOptionButton& option) {
  // Only a button whose style option carries the DefaultButton feature becomes primary. Every pill
  // gets buttonHeight, whatever the widget's own height.
  const bool primary = option.features & QStyleOptionButton::DefaultButton;
  return {primary ? PillRole::primary : PillRole::secondary, double(DesignStyle::buttonHeight)};
}

// Centred in the 8 px bar extent, a 6 px thumb leaves 1 px on either side.
constexpr double scrollThumbWidth = 6;
// The same minimum length is used by subControlRect's clamp and by PM_ScrollBarSliderMin, so the
// drawn thumb and the reported metric agree.
constexpr int scrollThumbMinimum = 24;

}  // namespace

// The proxy takes ownership of the Fusion style it is given, so no separate pointer to it is kept.
DesignStyle::DesignStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

// Checking the current style first means repeated calls keep the existing DesignStyle instead of
// replacing it. QApplication takes ownership of the new style.
void DesignStyle::install() {
  if (qobject_cast<DesignStyle*>(QApplication::style()) == nullptr) {
    QApplication::setStyle(new DesignStyle);
  }
}

void DesignStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
  if (element == PE_IndicatorCheckBox) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A disabled box is faded to 40 % as a whole, so fill, outline and tick dim together. The save
    // and restore around this block keep that opacity from reaching the next element drawn.
    painter->setOpacity(option->state & State_Enabled ? 1.0 : 0.4);
    // Insetting by half a pixel puts the 1 px outline on pixel centres, so its antialiased edge
    // stays sharp.
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // Partially checked (NoChange) counts as on: it gets the filled box, but a dash instead of the
    // tick.
    const bool on = option->state & (State_On | State_NoChange);
    if (on) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(ControlColor::on().color());
    } else {
      painter->setPen(QPen(ControlColor::outline().color(), 1));
      painter->setBrush(Palette::card().color());
    }
    painter->drawRoundedRect(box, 4, 4);
    if (on) {
      QPen tick(Palette::buttonLabel().color(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      painter->setPen(tick);
      painter->setBrush(Qt::NoBrush);
      // The tick and dash are placed as fractions of the box, so they scale with it. For a 14 px
      // indicator inset to 13 px, the dash runs from about 3.6 px to 9.4 px from the box's left
      // edge.
      const double w = box.width();
      const double h = box.height();
      if (option->state & State_NoChange) {
        painter->drawLine(QPointF(box.left() + w * 0.28, box.center().y()),
                          QPointF(box.right() - w * 0.28, box.center().y()));
      } else {
        QPainterPath path;
        path.moveTo(box.left() + w * 0.24, box.top() + h * 0.52);
        path.lineTo(box.left() + w * 0.43, box.top() + h * 0.71);
        path.lineTo(box.left() + w * 0.77, box.top() + h * 0.31);
        painter->drawPath(path);
      }
    }
    if (option->state & State_HasFocus) {
      painter->setPen(QPen(Palette::button().color(0.5), 2));
      painter->setBrush(Qt::NoBrush);
      // The ring sits 1.5 px outside the box, and its radius is 1.5 larger than the box's 4, so
      // its corners stay parallel to the box's.
      painter->drawRoundedRect(box.adjusted(-1.5, -1.5, 1.5, 1.5), 5.5, 5.5);
    }
    painter->restore();
    return;
  }
  // The check is limited to QPushButton, so any other widget that asks for these primitives still
  // gets Fusion's panel.
  if ((element == PE_PanelButtonCommand || element == PE_FrameDefaultButton) &&
      qobject_cast<const QPushButton*>(widget) != nullptr) {
    // The capsule is the button's bevel (drawControl).
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void DesignStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
  // qstyleoption_cast gives null when the option is not a button option, and such calls fall
  // through to Fusion.
  const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
  if (button != nullptr && (element == CE_PushButtonBevel || element == CE_PushButtonLabel)) {
    const FlatPillStyle pill = pillFor(*button);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    // FlatPillStyle decides the pressed opacity. A disabled button is forced to 0.4, whether or
    // not it is pressed.
    double opacity = FlatPillStyle::opacity(button->state & State_Sunken);
    if (!(button->state & State_Enabled)) {
      opacity = 0.4;
    }
    painter->setOpacity(opacity);
    const QRectF rect(button->rect);
    // The capsule keeps the pill's fixed height and is centred vertically in the widget: a 40 px
    // tall button gets a 28 px capsule starting 6 px from its top.
    const QRectF capsule(rect.left(), rect.top() + (rect.height() - pill.height) / 2, rect.width(), pill.height);
    if (element == CE_PushButtonBevel) {
      drawCapsule(*painter, capsule, pill.fill().color());
      if (button->state & State_HasFocus) {
        painter->setPen(QPen(Palette::button().color(0.5), 2));
        painter->setBrush(Qt::NoBrush);
        const QRectF ring = capsule.adjusted(1, 1, -1, -1);
        // The ring is inset 1 px with a radius of half its own height, so the 2 px pen follows the
        // capsule's round ends just inside them.
        painter->drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
      }
    } else {
      const QFont font = PillLabel::textStyle(pill.height).font();
      painter->setFont(font);
      painter->setPen(pill.labelColor().color());
      // The padding matches the one sizeFromContents adds, so a button at its size hint shows the
      // whole label. A narrower button elides the text on the right.
      const QRectF label = capsule.adjusted(pill.horizontalPadding(), 0, -pill.horizontalPadding(), 0);
      const QString shown = QFontMetricsF(font).elidedText(button->text, Qt::ElideRight, label.width());
      // TextShowMnemonic turns '&' into an underline on the next character rather than printing
      // it, matching sizeFromContents removing '&' before measuring.
      painter->drawText(label, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, shown);
    }
    painter->restore();
    return;
  }
  if (element == CE_PushButton && button != nullptr) {
    // Going through proxy() lets any style wrapped around this one still override the bevel or the
    // label.
    proxy()->drawControl(CE_PushButtonBevel, option, painter, widget);
    proxy()->drawControl(CE_PushButtonLabel, option, painter, widget);
    return;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

void DesignStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                     const QWidget* widget) const {
  if (control == CC_ScrollBar) {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    // A bar with nothing to scroll (minimum at or above maximum) draws nothing at all.
    if (bar == nullptr || bar->minimum >= bar->maximum) {
      return;
    }
    // The thumb comes from this class's own subControlRect below, then is inset 2 px at each end
    // and narrowed to the thumb width.
    const QRectF slider = subControlRect(CC_ScrollBar, option, SC_ScrollBarSlider, widget);
    const bool vertical = bar->orientation == Qt::Vertical;
    // A thin thumb along the bar's middle; no track, no arrows.
    const QRectF thumb = vertical ? QRectF(slider.center().x() - scrollThumbWidth / 2, slider.top() + 2,
                                           scrollThumbWidth, slider.height() - 4)
                                  : QRectF(slider.left() + 2, slider.center().y() - scrollThumbWidth / 2,
                                           slider.width() - 4, scrollThumbWidth);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ControlColor::outline().color());
    painter->drawRoundedRect(thumb, scrollThumbWidth / 2, scrollThumbWidth / 2);
    painter->restore();
    return;
  }
  QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QRect DesignStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                                  const QWidget* widget) const {
  if (control != CC_ScrollBar) {
    return QProxyStyle::subControlRect(control, option, subControl, widget);
  }
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (bar == nullptr) {
    return {};
  }
  const bool vertical = bar->orientation == Qt::Vertical;
  const QRect whole = bar->rect;
  const int length = vertical ? whole.height() : whole.width();
  // The range is computed in 64 bits, so maximum - minimum cannot overflow int when the bar spans
  // most of int's range.
  const qint64 range = qint64(bar->maximum) - bar->minimum;
  // A page step below 1 counts as 1, so the divisor below is never zero and a zero page step still
  // gives a thumb.
  const qint64 page = std::max(1, bar->pageStep);
  // The thumb shows the visible fraction page / (range + page). A 300 px bar with range 900 and
  // page 100 gives 300 × 100 / 1000 = 30 px. Range 10000 gives 2 px, which is raised to 24, or to
  // the whole length when the bar is shorter than 24.
  const int thumbLength =
      range <= 0 ? length
                 : std::clamp(int(length * double(page) / double(range + page)), std::min(scrollThumbMinimum, length),
                              length);
  // The position is mapped onto the free space, length - thumbLength, and upsideDown reverses it.
  // The thumb's start therefore runs from 0 up to that space.
  const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - thumbLength,
                                            bar->upsideDown);
  const QRect slider = vertical ? QRect(whole.left(), whole.top() + start, whole.width(), thumbLength)
                                : QRect(whole.left() + start, whole.top(), thumbLength, whole.height());
  // The sub-pages are the spans before and after the thumb, and visualRect mirrors them in
  // right-to-left layouts. The bar has no arrow buttons, so those and any other sub-control get an
  // empty rect.
  switch (subControl) {
    case SC_ScrollBarSlider:
      return visualRect(bar->direction, whole, slider);
    case SC_ScrollBarGroove:
      return whole;
    case SC_ScrollBarSubPage:
      return visualRect(bar->direction, whole,
                        vertical ? QRect(whole.left(), whole.top(), whole.width(), start)
                                 : QRect(whole.left(), whole.top(), start, whole.height()));
    case SC_ScrollBarAddPage:
      return visualRect(bar->direction, whole,
                        vertical ? QRect(whole.left(), slider.bottom() + 1, whole.width(), whole.bottom() - slider.bottom())
                                 : QRect(slider.right() + 1, whole.top(), whole.right() - slider.right(), whole.height()));
    default:
      return {};
  }
}

QSize DesignStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                    const QWidget* widget) const {
  if (type == CT_PushButton) {
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
      const FlatPillStyle pill = pillFor(*button);
      const QFontMetricsF metrics(PillLabel::textStyle(pill.height).font());
      QString text = button->text;
      // '&' only marks a mnemonic and is not drawn, so it is taken out before measuring. The
      // incoming size is ignored entirely for push buttons.
      text.remove(QLatin1Char('&'));
      const double width = metrics.horizontalAdvance(text) + 2 * pill.horizontalPadding();
      return {int(std::ceil(width)), int(pill.height)};
    }
  }
  return QProxyStyle::sizeFromContents(type, option, size, widget);
}

int DesignStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    case PM_ScrollBarExtent:
      return scrollBarWidth;
    // The bar lies over the content: it takes none of the layout's width.
    case PM_ScrollView_ScrollBarOverlap:
      return scrollBarWidth;
    case PM_ScrollView_ScrollBarSpacing:
      return 0;
    case PM_ScrollBarSliderMin:
      return scrollThumbMinimum;
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
      // Width and height both answer checkBoxSize, so the indicator is a 14 px square.
      return checkBoxSize;
    case PM_ButtonMargin:
      return 0;
    case PM_DefaultFrameWidth:
      // Only push buttons lose Fusion's frame width; every other widget reaches the base class
      // through the break.
      if (qobject_cast<const QPushButton*>(widget) != nullptr) {
        return 0;
      }
      break;
    default:
      break;
  }
  return QProxyStyle::pixelMetric(metric, option, widget);
}

int DesignStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* returnData) const {
  // Returning 1 makes scroll areas treat their bars as transient. Together with the overlap
  // metric, the bars float over the content rather than taking space from it.
  if (hint == SH_ScrollBar_Transient) {
    return 1;
  }
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}
