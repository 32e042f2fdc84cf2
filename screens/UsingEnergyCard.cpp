#include "screens/UsingEnergyCard.h"

#include "design/AccessibleElement.h"
#include "design/Chip.h"
#include "design/RowLayout.h"
#include "design/Rows.h"
#include "design/TextLabel.h"
#include "screens/AppIcons.h"
#include "screens/ContentText.h"

namespace {

PopoverGroupRow::Emphasis emphasis(GroupRowContent::Emphasis emphasis) {
  switch (emphasis) {
    case GroupRowContent::Emphasis::top:
      return PopoverGroupRow::Emphasis::top;
    case GroupRowContent::Emphasis::normal:
      return PopoverGroupRow::Emphasis::normal;
    case GroupRowContent::Emphasis::rest:
      return PopoverGroupRow::Emphasis::rest;
  }
  return PopoverGroupRow::Emphasis::normal;
}

PopoverGroupRow* groupRow(const GroupRowContent& row, const UsingEnergyContent& content) {
  std::optional<QString> chip;
  if (row.chip) {
    chip = ContentText::text(*row.chip);
  }
  auto* view = new PopoverGroupRow({appOrSymbolIcon(row.bundleID, row.symbol), ContentText::text(row.name), chip,
                                    row.sparkline, int(std::clamp<int64_t>(content.sparklineSlots, 0, 100000)),
                                    content.sparklineScale, row.usualWatts, ContentText::text(row.valueText),
                                    emphasis(row.emphasis)});
  AccessibleElement::setLabel(*view, ContentText::text(row.accessibilityLabel));
  view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return view;
}

}  // namespace

UsingEnergyCard::UsingEnergyCard(UsingEnergyContent content, QWidget* parent)
    : Card({14, 16, 14, 16}, 18, 8, parent), content_(std::move(content)) {
  addWidget(header(content_.title, content_.unitChip, 4));
  if (content_.placeholder) {
    addWidget(ContentText::label(*content_.placeholder, systemFont(12), Palette::secondaryLabel()));
  }
  for (const GroupRowContent& row : content_.rows) {
    addWidget(groupRow(row, content_));
  }
  if (!content_.footnote.empty()) {
    auto* footnote = new QWidget;
    footnote->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    RowLayout::column(footnote, 0, QMargins(0, 2, 0, 0))
        ->addWidget(ContentText::label(content_.footnote, systemFont(11), Palette::secondaryLabel()));
    addWidget(footnote);
  }
}

QWidget* UsingEnergyCard::header(const std::string& title, const std::string& unitChip, int bottomPadding) {
  auto* header = new QWidget;
  header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = RowLayout::row(header, 8, QMargins(0, 0, 0, bottomPadding));
  row->addWidget(ContentText::label(title, TextStyle::rounded15, Palette::label()), 1, Qt::AlignVCenter);
  row->addWidget(new Chip(ContentText::text(unitChip), Chip::Kind::unit, Chip::Size::popover), 0, Qt::AlignVCenter);
  return header;
}
