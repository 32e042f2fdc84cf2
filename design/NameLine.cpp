/*
 * Decides how much of a name and its secondary text fit a width, and paints the result as one
 * widget row. fit gives up the secondary text first, by eliding it and then dropping it, before
 * cutting the name, and leaves at least the name's first keptCharacters grapheme clusters. The
 * widget calls fit with its present width on every paint, and its size hints report the uncut
 * width and that minimum.
 */
#include "design/NameLine.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

#include "design/AccessibleElement.h"

namespace NameLineFit {
namespace {

const QString ellipsis = QStringLiteral("\u2026");

double widthOf(const QString& text, const LineTextLook& look) {
  return LineTextFit::width(text, look.style, look.monospacedDigits);
}

// The text cut to `width` with the ellipsis where the look puts it.
QString cut(const QString& text, const LineTextLook& look, Qt::TextElideMode mode, double width) {
  // A negative width, as when the name alone overflows, is raised to 0 before eliding.
  return QFontMetricsF(look.style.font()).elidedText(text, mode, std::max(0.0, width));
}

// The end of the name's first `keptCharacters` characters (grapheme clusters).
qsizetype keptEnd(const QString& name) {
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
  int characters = 0;
  qsizetype end = 0;
  // Each boundary marks the end of one cluster; a name of 5 clusters runs out first, so its end
  // becomes the full length.
  while (characters < keptCharacters && graphemes.toNextBoundary() != -1) {
    end = graphemes.position();
    ++characters;
  }
  return end;
}

int characterCount(const QString& text) {
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  int characters = 0;
  while (graphemes.toNextBoundary() != -1) {
    ++characters;
  }
  return characters;
}

}  // namespace

double minimumNameWidth(const QString& name, const LineTextLook& look) {
  const qsizetype end = keptEnd(name);
  // A 20-cluster name measures its first 12 clusters plus the ellipsis; shorter names measure
  // whole.
  return end >= name.size() ? widthOf(name, look) : widthOf(name.left(end) + ellipsis, look);
}

Fit fit(const QString& name, const std::optional<QString>& meta, const LineTextLook& nameLook,
        const LineTextLook& metaLook, double spacing, double width) {
  const double nameWidth = widthOf(name, nameLook);
  if (meta) {
    // Example: width 200, name 120 and spacing 8 leave room 72; a 90-wide secondary text does not
    // fit and is elided to 72 on the right.
    const double room = width - nameWidth - spacing;
    if (room >= widthOf(*meta, metaLook)) {
      return {name, meta};
    }
    // The secondary text yields first; a stub of the ellipsis alone says nothing.
    const QString shortened = cut(*meta, metaLook, Qt::ElideRight, room);
    if (!shortened.isEmpty() && shortened != ellipsis) {
      return {name, shortened};
    }
  }
  // Reached with no secondary text or one that could not be kept; the name then gets the whole
  // width, with no spacing taken off.
  if (nameWidth <= width) {
    return {name, std::nullopt};
  }
  // Cut where the look says, as long as that keeps 12 characters; narrower,
  // the first 12 stay, as they tell the name apart.
  const Qt::TextElideMode mode = nameLook.elide == Qt::ElideNone ? Qt::ElideRight : nameLook.elide;
  const QString cutName = cut(name, nameLook, mode, width);
  // Grapheme clusters, not QChars, are counted, so combining marks and surrogate pairs do not use
  // up the 12.
  if (characterCount(cutName) > keptCharacters) {
    return {cutName, std::nullopt};
  }
  const qsizetype end = keptEnd(name);
  // Below that width the row shows the same text minimumNameWidth measures, even where it
  // overflows.
  return {end >= name.size() ? name : name.left(end) + ellipsis, std::nullopt};
}

}  // namespace NameLineFit

NameLine::NameLine(const QString& name, std::optional<QString> meta, const LineTextLook& nameLook,
                   const LineTextLook& metaLook, double spacing, QWidget* parent)
    : QWidget(parent),
      name_(name),
      meta_(std::move(meta)),
      nameLook_(nameLook),
      metaLook_(metaLook),
      spacing_(spacing) {
  // As wide as both texts at most; narrower only by cutting them.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  AccessibleElement::text(*this);
  // The accessible name joins both full texts, whatever cutting the painted row shows.
  setAccessibleName(meta_ ? name_ + QStringLiteral(", ") + *meta_ : name_);
}

NameLineFit::Fit NameLine::currentFit() const {
  return NameLineFit::fit(name_, meta_, nameLook_, metaLook_, spacing_, width());
}

QSize NameLine::sizeHint() const {
  double width = LineTextFit::width(name_, nameLook_.style, nameLook_.monospacedDigits);
  if (meta_) {
    width += spacing_ + LineTextFit::width(*meta_, metaLook_.style, metaLook_.monospacedDigits);
  }
  const double height = std::max(QFontMetricsF(nameLook_.style.font()).height(),
                                 QFontMetricsF(metaLook_.style.font()).height());
  return {int(std::ceil(width)), int(std::ceil(height))};
}

QSize NameLine::minimumSizeHint() const {
  // Layouts may shrink the row down to the kept name with an ellipsis, but no further; the height
  // comes from sizeHint.
  return {int(std::ceil(NameLineFit::minimumNameWidth(name_, nameLook_))), sizeHint().height()};
}

void NameLine::paintEvent(QPaintEvent*) {
  const NameLineFit::Fit fit = currentFit();
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Both texts share the row's centre line: each is centred on its own height.
  const auto baseline = [this](const LineTextLook& look) {
    const QFontMetricsF metrics(look.style.font());
    // Centres each font's line height: a widget 20 high and a font 16 high with ascent 12 give
    // baseline 2 + 12 = 14.
    return (height() - metrics.height()) / 2 + metrics.ascent();
  };
  painter.setPen((nameLook_.color != nullptr ? *nameLook_.color : Palette::label()).color());
  drawLine(painter, 0, baseline(nameLook_), fit.name, nameLook_.style, nameLook_.monospacedDigits);
  if (fit.meta) {
    // The secondary text starts after the name as shown, possibly cut, plus the spacing.
    const double x = LineTextFit::width(fit.name, nameLook_.style, nameLook_.monospacedDigits) + spacing_;
    painter.setPen((metaLook_.color != nullptr ? *metaLook_.color : Palette::secondaryLabel()).color());
    drawLine(painter, x, baseline(metaLook_), *fit.meta, metaLook_.style, metaLook_.monospacedDigits);
  }
}
