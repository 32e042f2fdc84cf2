#pragma once

#include <QProxyStyle>

#include "design/DesignColor.h"

// The colours of the controls' own marks, raised where the palette's value
// falls short of 3:1 against the window or a card (the two places controls
// sit on).
namespace ControlColor {
// An off switch's track, an unchecked box's outline and a scroll bar's thumb:
// `neutral`, which reaches only 1.4:1 to 2.8:1 against the window and cards,
// taken to the nearest lightness of its hue that reaches 3:1 on both.
const DynamicColor& outline();
// An on switch's track and a checked box: `button`, which reaches only 2.5:1
// against a dark card, taken to the nearest lightness of its hue that reaches
// 3:1 on both in the appearances where it falls short.
const DynamicColor& on();
}  // namespace ControlColor

// The design system's look for the platform controls the screens use: push
// buttons are flat capsules with the pill's padding (the default button the
// primary pill, every other one the secondary), check boxes are drawn from
// the palette, and scroll bars are a thin thumb over the content that takes no
// layout width. Everything else is the Fusion style's.
class DesignStyle : public QProxyStyle {
  Q_OBJECT

 public:
  DesignStyle();

  // The push buttons' height and the thin scroll bar's width.
  static constexpr int buttonHeight = 28;
  static constexpr int scrollBarWidth = 8;
  static constexpr int checkBoxSize = 14;

  // Makes the application use the design style (once; later calls keep it).
  static void install();

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                       const QWidget* widget = nullptr) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;
};
