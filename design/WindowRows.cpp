/*
 * Builds the window's list rows from plain field structs. GroupRow lays out an app's main row
 * inside a TapArea and adds one line per process below it, but only when its fields say expanded.
 * MiniTile stacks a caption, a figure and an optional detail, and AwakeNoticeView sets an icon
 * beside a wrapping title and a detail line. Each widget is laid out once in its constructor and
 * has no setters, so a change of state means building it again from new fields. The static helpers
 * hint and background derive the accessibility hint, the fill and the outline from the two flags.
 */
#include "design/WindowRows.h"

#include <QBoxLayout>

#include "design/AccessibleElement.h"
#include "design/NameLine.h"
#include "design/Chip.h"
#include "design/RowLayout.h"
#include "design/Sparkline.h"
#include "design/TapArea.h"
#include "design/WrappedText.h"

// Rows without processes get an empty hint. Otherwise the text follows the current state, so an
// expanded row says it hides its processes.
QString GroupRow::hint(bool hasSubRows, bool isExpanded) {
  if (!hasSubRows) {
    return {};
  }
  return isExpanded ? QStringLiteral("Hides its processes") : QStringLiteral("Shows its processes");
}

RowBackground GroupRow::background(bool isExpanded, bool isSelected) {
  RowBackground background;
  background.radius = 14;
  // The two flags combine: an expanded, selected row gets both the open fill and the data outline
  // at 45% opacity.
  if (isExpanded) {
    background.fill = &Palette::open();
  }
  if (isSelected) {
    background.border = &Palette::data();
    background.borderOpacity = 0.45;
    background.borderWidth = 1.5;
  }
  return background;
}

namespace {

QWidget* iconFor(const GroupIcon& icon, IconCircle::Tone tone) {
  // A symbol name gets an IconCircle in the given tone. Otherwise GroupIconView draws the
  // GroupIcon at the same 28 px and does not take the tone.
  if (const std::string* symbol = icon.symbolName()) {
    return new IconCircle(*symbol, tone, 28, 14);
  }
  return new GroupIconView(icon, 28);
}

}  // namespace

GroupRow::GroupRow(Fields fields, QWidget* parent) : Backdrop(parent), fields_(std::move(fields)) {
  setBackground(background(fields_.isExpanded, fields_.isSelected), backgroundInset);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* stack = RowLayout::column(this, 0);

  main_ = new TapArea(fields_.onTap);
  main_->setFixedHeight(int(mainRowHeight));
  auto* row = RowLayout::row(main_, 12, QMargins(16, 0, 16, 0));
  row->addWidget(iconFor(fields_.icon, iconTone(fields_.isTop)));
  auto* nameGroup = new QHBoxLayout;
  nameGroup->setSpacing(6);
  row->addLayout(nameGroup);
  // The meta text yields before the name is cut.
  nameGroup->addWidget(new NameLine(fields_.name, fields_.meta,
                                    {systemFont(13, semiboldWeight), &Palette::label(), false, Qt::ElideMiddle},
                                    {systemFont(12), &Palette::secondaryLabel(), false, Qt::ElideRight}, 6));
  // The chevron appears whenever there are processes, collapsed or expanded, and is only told
  // isExpanded.
  if (!fields_.subRows.empty()) {
    nameGroup->addWidget(new DisclosureChevron(fields_.isExpanded));
  }
  RowLayout::addSpacer(*row, 8);
  if (fields_.chip) {
    row->addWidget(new Chip(*fields_.chip, Chip::Kind::severity, Chip::Size::window));
  }
  auto* sparkline = new SparklineView;
  sparkline->setSparkline(Sparkline{fields_.sparkline, fields_.slotCount, fields_.scale, fields_.usual, 1.0, 2});
  sparkline->setFixedSize(88, 24);
  row->addWidget(sparkline);
  auto* value = new LineText(fields_.value, {TextStyle::rounded15, &Palette::label(), true});
  // The value is at least 54 px wide, so values of different lengths end at the same right edge,
  // while wider text keeps its own width.
  value->setMinimumWidth(std::max(54, value->sizeHint().width()));
  value->setAlignment(Qt::AlignRight);
  row->addWidget(value);
  main_->passClicksThroughChildren();
  stack->addWidget(main_);

  // Process lines exist only while expanded, so processLines() is empty for a collapsed row even
  // when subRows is not.
  if (fields_.isExpanded) {
    // In list order: ids may repeat, so lines are never keyed by them.
    for (const SubRowValue& subRow : fields_.subRows) {
      auto* line = new QWidget;
      line->setFixedHeight(int(processLineHeight));
      auto* lineRow = RowLayout::row(line, 8, QMargins(58, 0, 16, 0));
      const LineTextLook look{systemFont(12), &Palette::secondaryLabel(), false, Qt::ElideMiddle};
      lineRow->addWidget(new LineText(subRow.name, look));
      RowLayout::addSpacer(*lineRow, 12);
      lineRow->addWidget(new LineText(subRow.value, {systemFont(12), &Palette::secondaryLabel(), true}));
      AccessibleElement::combine(*line);
      stack->addWidget(line);
      lines_.push_back(line);
    }
    // The padding follows the lines only, so a collapsed row ends at the main row's 40 px.
    stack->addSpacing(int(linesBottomPadding));
  }

  // The hint uses the same subRows test as the chevron, so a row without a chevron gets no hint.
  AccessibleElement::contain(*this);
  AccessibleElement::setTraits(*this, {.button = true, .selected = fields_.isSelected});
  AccessibleElement::setHint(*this, hint(!fields_.subRows.empty(), fields_.isExpanded));
}

QWidget& GroupRow::mainRow() const { return *main_; }

MiniTile::MiniTile(Fields fields, QWidget* parent) : Backdrop(parent), fields_(std::move(fields)) {
  setBackground({.fill = &Palette::windowCard(), .radius = 16});
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* stack = RowLayout::column(this, 3, QMargins(14, 10, 14, 10));
  const LineTextLook caption{systemFont(11), &Palette::secondaryLabel()};
  stack->addWidget(new LineText(fields_.label, caption));
  std::optional<FigureLine::Unit> unit;
  if (fields_.unit) {
    unit = FigureLine::Unit{*fields_.unit, systemFont(11, semiboldWeight), &Palette::secondaryLabel()};
  }
  // The figure colour is the only thing isElevated changes.
  stack->addWidget(new FigureLine(fields_.value, {TextStyle::rounded17, &valueColor(fields_.isElevated), true}, unit));
  if (fields_.detail) {
    stack->addWidget(new LineText(*fields_.detail, {systemFont(11), &Palette::secondaryLabel(), false, Qt::ElideRight}));
  }
  stack->addStretch(1);
  // The whole tile becomes one accessibility element covering caption, figure and detail.
  AccessibleElement::combine(*this);
}

AwakeNoticeView::AwakeNoticeView(const QString& title, const QString& detail, QWidget* parent) : Backdrop(parent) {
  setBackground({.fill = &Palette::warnSoft(), .radius = 16});
  // As tall as its wrapped title needs at the width it gets.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* row = RowLayout::row(this, 12, QMargins(14, 10, 14, 10));
  row->addWidget(new IconCircle("moon", IconCircle::Tone::cardOnWarning, 28, 14));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  row->addLayout(texts);
  // The title wraps: it names an app, and a long name still shows what it does.
  auto* wrapped = new WrappedText({{title, &Palette::label()}}, systemFont(13, semiboldWeight));
  wrapped->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  texts->addWidget(wrapped);
  texts->addWidget(new LineText(detail, {systemFont(12), &Palette::warn()}));
  RowLayout::addSpacer(*row, 0);
  AccessibleElement::combine(*this);
}
