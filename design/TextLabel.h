#pragma once

#include <QWidget>

#include "design/DesignColor.h"
#include "design/TextSizes.h"
#include "design/TextStyle.h"

// A text in one of the app's styles and palette colours, wrapped at the width
// it gets, with the style's line spacing between the lines.
class TextLabel : public QWidget {
  Q_OBJECT

 public:
  explicit TextLabel(const QString& text, const TextStyle& style, const DynamicColor& color = Palette::label(),
                     QWidget* parent = nullptr);

  void setText(const QString& text);
  const QString& text() const { return text_; }
  void setTextStyle(const TextStyle& style);
  const TextStyle& textStyle() const { return style_; }
  void setColor(const DynamicColor& color);
  void setAlignment(Qt::Alignment alignment);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void changed();

  QString text_;
  TextStyle style_;
  const DynamicColor* color_;
  Qt::Alignment alignment_ = Qt::AlignLeading | Qt::AlignTop;
  mutable TextSizes sizes_;
  mutable TextSizes firstLetterSizes_;
};
