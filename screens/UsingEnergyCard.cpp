/*
 * Builds the card from one UsingEnergyContent: the header, the placeholder when present, a
 * PopoverGroupRow per content row, and the footnote when it is not empty. The card keeps the
 * content it shows. updateFigures compares new content against it with sameFrame. When the title,
 * chip, placeholder, footnote and every row's identity match, each existing row only takes its new
 * figures and accessibility label. Otherwise it returns false and leaves the card as it was.
 */
#include "screens/UsingEnergyCard.h"

#include <algorithm>

#include "design/AccessibleElement.h"
#include "design/Chip.h"
#include "design/RowLayout.h"
#include "design/Rows.h"
#include "design/TextLabel.h"
#include "screens/AppIcons.h"
#include "screens/ContentText.h"

namespace {

// Maps the content's emphasis onto the row's own enum one to one; a value outside the three cases
// falls back to normal.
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

PopoverGroupRow::Fields rowFields(const GroupRowContent& row, const UsingEnergyContent& content) {
  std::optional<QString> chip;
  if (row.chip) {
    chip = ContentText::text(*row.chip);
  }
  // The slot count is clamped to 0..100000 before narrowing to int, so a negative or huge count
  // cannot overflow the cast; 5000000000, for one, becomes 100000.
  return {appOrSymbolIcon(row.bundleID, row.symbol),
          ContentText::text(row.name),
          chip,
          row.sparkline,
          int(std::clamp<int64_t>(content.sparklineSlots, 0, 100000)),
          content.sparklineScale,
          row.usualWatts,
          ContentText::text(row.valueText),
          emphasis(row.emphasis)};
}

PopoverGroupRow* groupRow(const GroupRowContent& row, const UsingEnergyContent& content) {
  auto* view = new PopoverGroupRow(rowFields(row, content));
  AccessibleElement::setLabel(*view, ContentText::text(row.accessibilityLabel));
  view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return view;
}

// The same app in the same place, drawn with the same name and chip.
bool sameRowFrame(const GroupRowContent& a, const GroupRowContent& b) {
  // The sparkline, usual watts, value text, emphasis and accessibility label are left out: those
  // are what updateFigures may change in place.
  return a.bundleID == b.bundleID && a.symbol == b.symbol && a.name == b.name && a.chip == b.chip;
}

// Everything of the card but its rows' figures is the same.
bool sameFrame(const UsingEnergyContent& a, const UsingEnergyContent& b) {
  // The row counts are compared before std::equal, which reads b.rows for as many rows as a.rows
  // has. The sparkline slots and scale are not compared either, so they too may change in place.
  return a.title == b.title && a.unitChip == b.unitChip && a.placeholder == b.placeholder &&
         a.footnote == b.footnote && a.rows.size() == b.rows.size() &&
         std::equal(a.rows.begin(), a.rows.end(), b.rows.begin(), sameRowFrame);
}

}  // namespace

UsingEnergyCard::UsingEnergyCard(UsingEnergyContent content, QWidget* parent)
    : Card({14, 16, 14, 16}, 18, 8, parent), content_(std::move(content)) {
  addWidget(header(content_.title, content_.unitChip, 4));
  if (content_.placeholder) {
    addWidget(ContentText::label(*content_.placeholder, systemFont(12), Palette::secondaryLabel()));
  }
  for (const GroupRowContent& row : content_.rows) {
    rows_.push_back(groupRow(row, content_));
    addWidget(rows_.back());
  }
  if (!content_.footnote.empty()) {
    auto* footnote = new QWidget;
    footnote->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    RowLayout::column(footnote, 0, QMargins(0, 2, 0, 0))
        ->addWidget(ContentText::label(content_.footnote, systemFont(11), Palette::secondaryLabel()));
    addWidget(footnote);
  }
}

bool UsingEnergyCard::updateFigures(UsingEnergyContent content) {
  if (!sameFrame(content_, content)) {
    return false;
  }
  content_ = std::move(content);
  // rows_ was built one per row of content_, and sameFrame kept the count, so the index stays in
  // range for both.
  for (size_t index = 0; index < rows_.size(); ++index) {
    const GroupRowContent& row = content_.rows[index];
    rows_[index]->updateFigures(rowFields(row, content_));
    AccessibleElement::setLabel(*rows_[index], ContentText::text(row.accessibilityLabel));
  }
  return true;
}

// The title takes the stretch, which pushes the chip to the right end; bottomPadding becomes the
// row's bottom margin.
QWidget* UsingEnergyCard::header(const std::string& title, const std::string& unitChip, int bottomPadding) {
  auto* header = new QWidget;
  header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = RowLayout::row(header, 8, QMargins(0, 0, 0, bottomPadding));
  row->addWidget(ContentText::label(title, TextStyle::rounded15, Palette::label()), 1, Qt::AlignVCenter);
  row->addWidget(new Chip(ContentText::text(unitChip), Chip::Kind::unit, Chip::Size::popover), 0, Qt::AlignVCenter);
  return header;
}
