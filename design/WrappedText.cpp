/*
 * Draws runs of coloured text as one wrapped text. layOut builds a QTextLayout at a given width,
 * and sizeHint, heightForWidth, lineCount, painting and hit testing each build a fresh layout
 * through it, so they all share one set of line breaks. A selection is a pair of character
 * offsets, anchor and cursor, into the joined text. Mouse presses and drags and Select All set it,
 * painting draws it as a highlight, and the copy key puts it on the clipboard.
 */
#include "design/WrappedText.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "design/AccessibleElement.h"

WrappedText::WrappedText(std::vector<TextRun> runs, const TextStyle& style, double lineSpacing, int maxLines,
                         QWidget* parent)
    : QWidget(parent), runs_(std::move(runs)), style_(style), lineSpacing_(lineSpacing), maxLines_(maxLines) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  applyTextStyle(*this, style_);
  AccessibleElement::text(*this);
  setAccessibleName(text());
}

QString WrappedText::text() const {
  QString all;
  for (const TextRun& run : runs_) {
    all += run.text;
  }
  return all;
}

void WrappedText::setSelectable(bool selectable) {
  selectable_ = selectable;
  setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
  setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
}

QString WrappedText::selectedText() const {
  const int from = std::min(anchor_, cursor_);
  return text().mid(from, std::abs(cursor_ - anchor_));
}

double WrappedText::layOut(QTextLayout& layout, double width) const {
  QString all = text();
  // QChar::LineSeparator forces a break inside QTextLayout and is as long as the newline it
  // replaces, so run offsets and selection offsets stay valid.
  all.replace(QLatin1Char('\n'), QChar::LineSeparator);
  layout.setText(all);
  layout.setFont(style_.font());
  // Each run in its own colour.
  QList<QTextLayout::FormatRange> colours;
  int start = 0;
  for (const TextRun& run : runs_) {
    QTextLayout::FormatRange range;
    range.start = start;
    range.length = int(run.text.size());
    // A run without a colour falls back to the label colour.
    range.format.setForeground((run.color != nullptr ? run.color : &Palette::label())->color());
    colours.append(range);
    start += range.length;
  }
  layout.setFormats(colours);
  QTextOption option;
  // A negative width means measuring without wrapping, so the line width becomes 1e7.
  option.setWrapMode(width < 0 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  double y = 0;
  int count = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // One extra zero-column line marks where the shown text stops. Its height is not added, so the
    // result covers only maxLines lines. Because of this line, layout.lineCount() can exceed
    // maxLines, and lineCount clamps it.
    if (maxLines_ > 0 && count == maxLines_) {
      // The rest is not drawn; the last shown line is cut where it ends.
      line.setNumColumns(0);
      line.setPosition(QPointF(0, y));
      break;
    }
    if (count > 0) {
      // Spacing goes only between lines: two 16 px lines with lineSpacing 4 give 36.
      y += lineSpacing_;
    }
    line.setLineWidth(width < 0 ? 1e7 : width);
    line.setPosition(QPointF(0, y));
    y += line.height();
    ++count;
  }
  layout.endLayout();
  return y;
}

int WrappedText::lineCount(double width) const {
  QTextLayout layout;
  layOut(layout, width);
  const int lines = int(layout.lineCount());
  return maxLines_ > 0 ? std::min(lines, maxLines_) : lines;
}

QSize WrappedText::sizeHint() const {
  return sizes_.sizeHint([&] {
    QTextLayout layout;
    // The ideal size is the unwrapped text: the widest line, split only at hard breaks, by the
    // total height, both rounded up.
    const double height = layOut(layout, -1);
    double widest = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
      widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
    }
    return QSize(int(std::ceil(widest)), int(std::ceil(height)));
  });
}

QSize WrappedText::minimumSizeHint() const {
  // Width 0 lets layouts narrow the text freely, while one line's height keeps it from collapsing.
  return {0, int(std::ceil(QFontMetricsF(style_.font()).height()))};
}

int WrappedText::heightForWidth(int width) const {
  return sizes_.heightForWidth(width, [&](int at) {
    QTextLayout layout;
    return int(std::ceil(layOut(layout, at)));
  });
}

void WrappedText::paintEvent(QPaintEvent*) {
  QTextLayout layout;
  layOut(layout, width());
  QList<QTextLayout::FormatRange> formats;
  if (cursor_ != anchor_) {
    QTextLayout::FormatRange selection;
    selection.start = std::min(anchor_, cursor_);
    selection.length = std::abs(cursor_ - anchor_);
    selection.format.setBackground(palette().highlight());
    selection.format.setForeground(palette().highlightedText());
    formats.append(selection);
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const int shown = maxLines_ > 0 ? std::min(maxLines_, int(layout.lineCount())) : int(layout.lineCount());
  // The text counts as cut only when a line beyond the shown ones starts before the end of the
  // text, so some text really remains.
  const bool cut = shown < layout.lineCount() && layout.lineAt(shown).textStart() < layout.text().size();
  if (!cut) {
    layout.draw(&painter, QPointF(0, 0), formats);
    return;
  }
  // Every line but the last shown one as laid out; that one shows the rest of
  // the text cut at its end, in the colour of the run it starts in.
  const QTextLine last = layout.lineAt(shown - 1);
  if (shown > 1) {
    // The clip ends halfway into the spacing above the last shown line, so that line's laid-out
    // glyphs are not drawn and the elided text drawn below replaces them.
    layout.draw(&painter, QPointF(0, 0), formats, QRectF(0, 0, width(), last.y() - lineSpacing_ / 2));
  }
  int runStart = 0;
  const DynamicColor* color = &Palette::label();
  for (const TextRun& run : runs_) {
    // The colour ends up as that of the last coloured run starting at or before the last line's
    // start.
    if (last.textStart() >= runStart && run.color != nullptr) {
      color = run.color;
    }
    runStart += int(run.text.size());
  }
  painter.setPen(color->color());
  painter.setFont(style_.font());
  const QFontMetricsF metrics(style_.font());
  painter.drawText(QPointF(0, last.y() + last.ascent()),
                   metrics.elidedText(layout.text().mid(last.textStart()), Qt::ElideRight, width()));
}

int WrappedText::cursorAt(const QPointF& point) const {
  QTextLayout layout;
  layOut(layout, width());
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    // A point below every line maps into the last line.
    if (point.y() < line.y() + line.height() || i == layout.lineCount() - 1) {
      return line.xToCursor(point.x());
    }
  }
  return 0;
}

void WrappedText::mousePressEvent(QMouseEvent* event) {
  if (!selectable_) {
    QWidget::mousePressEvent(event);
    return;
  }
  // A press sets both ends, which clears any selection.
  anchor_ = cursor_ = cursorAt(event->position());
  update();
}

void WrappedText::mouseMoveEvent(QMouseEvent* event) {
  if (!selectable_ || !(event->buttons() & Qt::LeftButton)) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  cursor_ = cursorAt(event->position());
  update();
}

void WrappedText::keyPressEvent(QKeyEvent* event) {
  // Copy without a selection falls through to QWidget.
  if (selectable_ && event->matches(QKeySequence::Copy) && cursor_ != anchor_) {
    QGuiApplication::clipboard()->setText(selectedText());
    return;
  }
  if (selectable_ && event->matches(QKeySequence::SelectAll)) {
    anchor_ = 0;
    cursor_ = int(text().size());
    update();
    return;
  }
  QWidget::keyPressEvent(event);
}
