#pragma once

#include <optional>

#include <QString>
#include <QWidget>

#include "design/DesignColor.h"
#include "design/TextStyle.h"

// A text on one line, as the rows and tiles draw their names and figures: when
// it is wider than its place it first shrinks (down to a minimum scale), then
// it is cut with an ellipsis in the middle or at the end.
struct LineTextLook {
  TextStyle style;
  const DynamicColor* color = nullptr;
  bool monospacedDigits = false;
  // Where the ellipsis goes once the text is cut; Qt::ElideNone keeps the
  // text at its ideal width (it is never squeezed).
  Qt::TextElideMode elide = Qt::ElideNone;
  // The smallest share of the style's size the text may shrink to before it
  // is cut; 1 never shrinks.
  double minimumScale = 1;

  friend bool operator==(const LineTextLook&, const LineTextLook&) = default;
};

namespace LineTextFit {

// What is drawn in a given width: the font size and the (possibly cut) text.
struct Fit {
  double size = 0;
  QString text;

  friend bool operator==(const Fit&, const Fit&) = default;
};

// The width the text takes on one line in the style.
double width(const QString& text, const TextStyle& style, bool monospacedDigits);

// Shrinks the size step by step (half a pixel at a time, the last step exactly
// at the minimum scale) until the text fits, then cuts it at that smallest size.
Fit fit(const QString& text, const LineTextLook& look, double width);
// The same with the text's width at the style's own size already measured.
Fit fit(const QString& text, const LineTextLook& look, double width, double fullWidth);

}  // namespace LineTextFit

class LineText : public QWidget {
  Q_OBJECT

 public:
  LineText(const QString& text, const LineTextLook& look, QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  void setText(const QString& text);
  const LineTextLook& look() const { return look_; }
  void setColor(const DynamicColor& color);
  // Aligns the text in a frame wider than the text (leading by default).
  void setAlignment(Qt::Alignment alignment);
  // The fit at the widget's current width.
  LineTextFit::Fit currentFit() const;
  // While the text is cut, the whole text is the tooltip of `holder` (the
  // widget that takes the pointer: this one or a row around it); none by default.
  void setToolTipWhenCut(QWidget* holder);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updateCutToolTip();
  // The text's width at the style's own size: measured once per text, as
  // layouts, fits and paints all ask for it.
  double fullWidth() const;

  QString text_;
  LineTextLook look_;
  mutable std::optional<double> fullWidth_;
  QWidget* toolTipHolder_ = nullptr;
  Qt::Alignment alignment_ = Qt::AlignLeading;
};

// Draws one line of text in a style at a size, its left end at x and its
// baseline at `baseline`; digits monospaced when asked.
void drawLine(QPainter& painter, double x, double baseline, const QString& text, const TextStyle& style,
              bool monospacedDigits);
