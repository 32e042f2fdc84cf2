#pragma once

#include <QString>
#include <QWidget>

#include <vector>

#include "design/DesignColor.h"
#include "design/TextSizes.h"
#include "design/TextStyle.h"

class QTextLayout;

// A piece of a wrapped text in its own colour.
struct TextRun {
  QString text;
  const DynamicColor* color = nullptr;

  friend bool operator==(const TextRun&, const TextRun&) = default;
};

// Text that wraps at the width it gets and takes its full height: runs of
// different colours wrap as one text, with extra space between the lines. It
// may be limited to a number of lines (the last one cut at its end) and may
// let the reader select and copy it.
class WrappedText : public QWidget {
  Q_OBJECT

 public:
  // maxLines 0 shows every line.
  WrappedText(std::vector<TextRun> runs, const TextStyle& style, double lineSpacing = 0, int maxLines = 0,
              QWidget* parent = nullptr);

  const std::vector<TextRun>& runs() const { return runs_; }
  QString text() const;
  void setSelectable(bool selectable);
  bool isSelectable() const { return selectable_; }
  // The selected text; empty without a selection.
  QString selectedText() const;
  // The number of lines drawn at a width.
  int lineCount(double width) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Lays the text out at a width and returns the height it takes.
  double layOut(QTextLayout& layout, double width) const;
  int cursorAt(const QPointF& point) const;

  std::vector<TextRun> runs_;
  TextStyle style_;
  double lineSpacing_;
  int maxLines_;
  bool selectable_ = false;
  int anchor_ = 0;
  int cursor_ = 0;
  // The runs and style never change after construction.
  mutable TextSizes sizes_;
};
