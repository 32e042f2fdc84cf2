/*
 * Builds the parts of a findings view: filter chip buttons that paint their own capsule, a finding
 * row, an inset figure tile and an advice block. A chip takes its font and colours from
 * look(selected, enabled). sizeHint and paintEvent measure the text the same way, so the painted
 * text fits the hinted size. The row, tile and block are Backdrops laid out through RowLayout and
 * merged into one accessible element each. The static helpers (look, iconTone, secondLine,
 * background) are pure choices that the constructors call.
 */
#include "design/FindingParts.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "design/LineText.h"
#include "design/Surface.h"
#include "design/TextLabel.h"
#include "design/Symbols.h"
#include "design/WrappedText.h"

namespace {
constexpr double chipVertical = 3;
constexpr double chipHorizontal = 10;
}  // namespace

// A selected chip ignores `enabled` and always takes the semibold, inverted look. Only unselected
// chips dim their ink when disabled.
FilterChipButton::Look FilterChipButton::look(bool selected, bool enabled) {
  if (selected) {
    return {TextStyle{12, semiboldWeight}, &Palette::card(), &Palette::label()};
  }
  return {TextStyle{12, mediumWeight}, enabled ? &Palette::label() : &Palette::secondaryLabel(),
          &SurfaceFill::trackOnGlass()};
}

FilterChipButton::FilterChipButton(const QString& label, QWidget* parent) : QAbstractButton(parent) {
  AccessibleElement::combine(*this);
  setText(label);
  // Fixed both ways, and minimumSizeHint equals sizeHint, so layouts never squeeze the label.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(label);
  AccessibleElement::setTraits(*this, {.button = true});
}

void FilterChipButton::setSelected(bool selected) {
  // Repeating the same value returns early, so traits, geometry and painting are not redone.
  if (selected == selected_) {
    return;
  }
  selected_ = selected;
  AccessibleElement::setTraits(*this, {.button = true, .selected = selected_});
  // Selection switches between medium and semibold weight, which changes the text's width and so
  // the size hint.
  updateGeometry();
  update();
}

QSize FilterChipButton::sizeHint() const {
  const Look chip = currentLook();
  const double textWidth = LineTextFit::width(text(), chip.text, true);
  const double textHeight = QFontMetricsF(chip.text.font()).height();
  return {int(std::ceil(textWidth + 2 * chipHorizontal)), int(std::ceil(textHeight + 2 * chipVertical))};
}

void FilterChipButton::changeEvent(QEvent* event) {
  // Enabling or disabling changes an unselected chip's ink, so it repaints. The base class still
  // handles the event afterwards.
  if (event->type() == QEvent::EnabledChange) {
    update();
  }
  QAbstractButton::changeEvent(event);
}

void FilterChipButton::paintEvent(QPaintEvent*) {
  const Look chip = currentLook();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QRectF bounds(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(chip.fill->color());
  // A corner radius of half the height gives fully round ends at any width.
  painter.drawRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
  const QFontMetricsF metrics(chip.text.font());
  const double textWidth = LineTextFit::width(text(), chip.text, true);
  painter.setPen(chip.ink->color());
  // Centres the text horizontally with the same width sizeHint used. The baseline sits half a line
  // height above the vertical centre plus the ascent, which centres the line box.
  drawLine(painter, (bounds.width() - textWidth) / 2, bounds.center().y() - metrics.height() / 2 + metrics.ascent(),
           text(), chip.text, true);
}

IconCircle::Tone FindingListRow::iconTone(Tone tone) {
  switch (tone) {
    case Tone::open:
      return IconCircle::Tone::warning;
    case Tone::ended:
      return IconCircle::Tone::neutral;
    case Tone::fixed:
      return IconCircle::Tone::data;
  }
  // Reached only by a value outside the enum's three cases.
  return IconCircle::Tone::neutral;
}

QString FindingListRow::secondLine(const QString& subtitle, const std::optional<QString>& badge) {
  return badge ? subtitle + QStringLiteral(" · ") + *badge : subtitle;
}

RowBackground FindingListRow::background(bool isSelected, bool isFocused) {
  RowBackground background;
  // Every row gets the 14 radius. Only a selected row gets a fill, and only a selected and focused
  // row gets the border.
  background.radius = 14;
  if (isSelected) {
    background.fill = &Palette::dataSoft();
    if (isFocused) {
      background.border = &Palette::data();
      background.borderOpacity = 0.45;
      background.borderWidth = 1.5;
    }
  }
  return background;
}

FindingListRow::FindingListRow(Fields fields, QWidget* parent) : Backdrop(parent), fields_(std::move(fields)) {
  setBackground(background(fields_.isSelected, fields_.isFocused));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = RowLayout::row(this, 10, QMargins(10, 8, 10, 8));
  row->addWidget(new IconCircle(fields_.symbol, iconTone(fields_.tone), 30, 14));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  // The text column takes stretch 1, so it absorbs spare width and the cost stays at the row's
  // trailing end.
  row->addLayout(texts, 1);
  // One line, as the list's rows keep their rhythm; a cut title shows whole
  // as the row's tooltip (the row takes the pointer, not its texts).
  auto* title = new LineText(fields_.title, {systemFont(13, semiboldWeight), &Palette::label(), false, Qt::ElideRight});
  title->setToolTipWhenCut(this);
  texts->addWidget(title);
  // The second line is cut at its end like the title, but it sets no tooltip.
  texts->addWidget(new LineText(secondLine(fields_.subtitle, fields_.badge),
                                {systemFont(11), &Palette::secondaryLabel(), false, Qt::ElideRight}));
  if (fields_.cost) {
    // The cost uses monospaced digits and no elide mode, so it keeps its full width. Open findings
    // show it in the warning colour.
    row->addWidget(new LineText(*fields_.cost, {systemFont(12, semiboldWeight), &costColor(fields_.tone), true}));
  }
  // The whole rectangle, padding included, takes the pointer for the list.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  AccessibleElement::combine(*this);
  // The merged element is exposed as a button that carries the row's selection.
  AccessibleElement::setTraits(*this, {.button = true, .selected = fields_.isSelected});
}

InnerTile::InnerTile(const QString& label, const QString& value, const std::optional<QString>& unit, QWidget* parent)
    : Backdrop(parent) {
  setBackground({.fill = &Palette::underPage(), .radius = 14});
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* stack = RowLayout::column(this, 4, QMargins(14, 12, 14, 12));
  // The caption wraps onto as many lines as it needs: a long one is never cut.
  auto* caption = new TextLabel(label, systemFont(12), Palette::secondaryLabel());
  caption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  caption->setAccessibleName(label);
  stack->addWidget(caption);
  // Without a unit the figure line gets no unit part.
  std::optional<FigureLine::Unit> unitPart;
  if (unit) {
    unitPart = FigureLine::Unit{*unit, systemFont(12, semiboldWeight), &Palette::secondaryLabel()};
  }
  stack->addWidget(new FigureLine(
      value, {TextStyle::rounded24, &Palette::label(), true, Qt::ElideRight, figureMinimumScale}, unitPart));
  // Trailing stretch keeps the caption and figure at the top when the tile grows taller.
  stack->addStretch(1);
  AccessibleElement::combine(*this);
}

TipBlock::TipBlock(const QString& text, QWidget* parent) : Backdrop(parent) {
  setBackground({.fill = &Palette::dataSoft(), .radius = 14});
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* row = RowLayout::row(this, 12, QMargins(16, 14, 16, 14));
  const TextStyle textStyle = systemFont(13);
  constexpr double bulbSize = 16;
  // The bulb stands on the first line's baseline: the glyph's foot sits about
  // a twelfth of its size above the bottom of its square.
  const double bulbTop = QFontMetricsF(textStyle.font()).ascent() - bulbSize * 11.0 / 12.0;
  auto* bulb = new SymbolView("lightbulb", bulbSize, Palette::dataInk());
  // No margins of its own, so the computed top offset alone positions the glyph.
  bulb->setContentsMargins(0, 0, 0, 0);
  auto* bulbColumn = new QVBoxLayout;
  bulbColumn->setContentsMargins(0, std::max(0, int(std::lround(bulbTop))), 0, 0);
  row->addLayout(bulbColumn);
  bulbColumn->addWidget(bulb);
  // The stretch below pins the bulb to the first line while the advice wraps downwards.
  bulbColumn->addStretch(1);
  auto* advice = new WrappedText({{text, &Palette::label()}}, textStyle, 3.9);
  advice->setSelectable(true);
  row->addWidget(advice, 1);
  AccessibleElement::combine(*this);
  // Runs after combine, so assistive tools read the "Advice: " label for the whole block.
  AccessibleElement::setLabel(*this, accessibilityLabel(text));
}
