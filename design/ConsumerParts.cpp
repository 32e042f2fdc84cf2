/*
 * Builds the consumers list: a header of right-aligned column titles and, per consumer, a row
 * whose figure columns, spacing, side padding and chevron room match the header's so titles and
 * figures line up. ConsumerRowView composes everything once in its constructor from its Fields;
 * expansion, selection and the explanation are fixed there and never updated, so a changed
 * consumer needs a new view. ConsumerChevronSpace fills the chevron's column wherever no chevron
 * is drawn.
 */
#include "design/ConsumerParts.h"

#include <QBoxLayout>

#include "design/AccessibleElement.h"
#include "design/Accessibility.h"
#include "design/RowLayout.h"
#include "design/TapArea.h"
#include "base/SystemWords.h"

ConsumerChevronSpace::ConsumerChevronSpace(QWidget* parent) : QWidget(parent) {
  // The same square as the chevron, hidden from assistive tools because it shows nothing.
  setFixedSize(int(DisclosureChevron::size), int(DisclosureChevron::size));
  Accessibility::hide(*this);
}

ConsumerListHeader::ConsumerListHeader(const QStringList& columns, QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = RowLayout::row(this, spacing, QMargins(sidePadding, 0, sidePadding, 0));
  RowLayout::addSpacer(*row, 0);
  for (const QString& column : columns) {
    auto* title = new LineText(column, {systemFont(11, mediumWeight), &Palette::secondaryLabel()});
    title->setFixedWidth(columnWidth);
    title->setAlignment(Qt::AlignRight);
    row->addWidget(title);
  }
  row->addWidget(new ConsumerChevronSpace);
  AccessibleElement::combine(*this);
}

const QString& ConsumerRowView::systemPartSentence() {
  static const QString sentence = QStringLiteral("Part of " SYSTEM_WORD_THE_SYSTEM " · can't be quit.");
  return sentence;
}

std::vector<TextRun> ConsumerRowView::explanationRuns(const QString& explanation) {
  const QString& sentence = systemPartSentence();
  // Only a sentence at the very end is split off; the same words elsewhere stay in the label
  // colour.
  if (!explanation.endsWith(sentence)) {
    return {{explanation, &Palette::label()}};
  }
  // Example: "Plays audio. " followed by the sentence gives a label-coloured run "Plays audio. "
  // and a secondary run holding the sentence.
  return {{explanation.left(explanation.size() - sentence.size()), &Palette::label()},
          {sentence, &Palette::secondaryLabel()}};
}

RowBackground ConsumerRowView::background(bool isSelected) {
  RowBackground background;
  // The radius is set even unselected, but with neither fill nor border the background is empty
  // and Backdrop paints nothing.
  background.radius = 14;
  if (isSelected) {
    background.border = &Palette::data();
    background.borderOpacity = 0.45;
    background.borderWidth = 1.5;
  }
  return background;
}

namespace {

LineText* figureColumn(const QString& text, const TextStyle& style, const DynamicColor& color) {
  auto* figure = new LineText(text, {style, &color, true});
  // The header's column width, right-aligned, so each figure ends under its title.
  figure->setFixedWidth(ConsumerListHeader::columnWidth);
  figure->setAlignment(Qt::AlignRight);
  return figure;
}

}  // namespace

ConsumerRowView::ConsumerRowView(Fields fields, QWidget* parent) : Backdrop(parent), fields_(std::move(fields)) {
  setBackground(background(fields_.isSelected));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The row's column: the main line, then, when expanded, the explanation box and the process
  // lines, 8 apart.
  auto* stack = RowLayout::column(this, 8, QMargins(8, 4, 8, 4));

  main_ = new TapArea(fields_.onTap);
  auto* row = RowLayout::row(main_, ConsumerListHeader::spacing);
  // A symbol name draws a neutral icon circle; any other icon goes to GroupIconView, both 28 px.
  if (const std::string* symbol = fields_.icon.symbolName()) {
    row->addWidget(new IconCircle(*symbol, IconCircle::Tone::neutral, 28, 15));
  } else {
    row->addWidget(new GroupIconView(fields_.icon, 28, 7));
  }
  auto* names = new QVBoxLayout;
  names->setSpacing(1);
  // Stretch 1: the names take all spare width, keeping bar, figures and chevron at fixed widths on
  // the trailing side.
  row->addLayout(names, 1);
  names->addWidget(
      new LineText(fields_.name, {systemFont(13, semiboldWeight), &Palette::label(), false, Qt::ElideMiddle}));
  names->addWidget(
      new LineText(fields_.subtitle, {systemFont(11), &Palette::secondaryLabel(), false, Qt::ElideRight}));
  bar_ = new ProportionBar(fields_.fraction, fields_.isLeader);
  bar_->setFixedWidth(int(barWidth));
  row->addWidget(bar_);
  row->addWidget(figureColumn(fields_.value, systemFont(13, semiboldWeight), Palette::label()));
  if (fields_.secondaryValue) {
    row->addWidget(figureColumn(*fields_.secondaryValue, systemFont(13), Palette::secondaryLabel()));
  }
  // The chevron is always added, only transparent when nothing can unfold, so rows without details
  // keep their figures aligned.
  chevron_ = new DisclosureChevron(fields_.isExpanded,
                                   chevronOpacity(fields_.explanation.has_value(), !fields_.processes.empty()));
  row->addWidget(chevron_);
  main_->passClicksThroughChildren();
  stack->addWidget(main_);

  // Collapsed rows build neither explanation nor process lines, so explanationText stays null and
  // processLines empty.
  if (fields_.isExpanded) {
    if (fields_.explanation) {
      auto* box = new Backdrop;
      box->setBackground({.fill = &Palette::underPage(), .radius = 10});
      auto* boxRow = RowLayout::row(box, 0, QMargins(10, 8, 10, 8));
      explanation_ = new WrappedText(explanationRuns(*fields_.explanation), systemFont(11.5), 2.3);
      boxRow->addWidget(explanation_);
      auto* indented = new QHBoxLayout;
      // The indent of 38 is the 28 px icon plus the row's 10 px spacing, so the box starts under
      // the name.
      indented->setContentsMargins(int(indent), 0, 0, 0);
      stack->addLayout(indented);
      indented->addWidget(box);
    }
    // In list order: ids may repeat, so lines are never keyed by them.
    for (const SubRowValue& process : fields_.processes) {
      auto* line = new QWidget;
      auto* lineRow = RowLayout::row(line, ConsumerListHeader::spacing, QMargins(int(indent), 0, 0, 0));
      lineRow->addWidget(
          new LineText(process.name, {systemFont(12), &Palette::secondaryLabel(), false, Qt::ElideMiddle}));
      RowLayout::addSpacer(*lineRow, 12);
      lineRow->addWidget(figureColumn(process.value, systemFont(12), Palette::secondaryLabel()));
      if (process.secondaryValue) {
        lineRow->addWidget(figureColumn(*process.secondaryValue, systemFont(12), Palette::secondaryLabel()));
      }
      // Trailing chevron room keeps the process figures under the row's figures.
      lineRow->addWidget(new ConsumerChevronSpace);
      stack->addWidget(line);
      lines_.push_back(line);
    }
  }

  AccessibleElement::combine(*this);
  AccessibleElement::setTraits(*this, {.button = true, .selected = fields_.isSelected});
}

QWidget& ConsumerRowView::mainLine() const { return *main_; }
