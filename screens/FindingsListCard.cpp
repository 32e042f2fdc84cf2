/*
 * Implements the Findings list card. build() makes a new body holding the filter chips, the
 * optional empty line, each section's header and rows, and the footnotes, then swaps it into the
 * card's layout. items_ pairs each listed item with its row widget, and rows_ holds the same
 * widgets in display order. update() compares the incoming list and footnotes with the kept ones.
 * When they are equal it only rebinds and calls refresh(), which replaces just the rows whose
 * computed Fields differ. Key and mouse presses resolve to an item id, and select() writes that id
 * through the selection binding, refreshes and emits picked.
 */
#include "screens/FindingsListCard.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "design/AccessibleElement.h"
#include "design/RowLayout.h"
#include "design/TextLabel.h"
#include "screens/ContentText.h"
#include "screens/MovedSelection.h"

FindingsListCard::FindingsListCard(FindingsListContent list, Binding<FindingsFilter> filter, Selection selection,
                                   std::vector<std::string> footnotes, QWidget* parent)
    : KeyboardListCard({14, 10, 14, 10}, 18, 0, parent),
      list_(std::move(list)),
      filter_(std::move(filter)),
      selection_(std::move(selection)),
      footnotes_(std::move(footnotes)) {
  build();
}

// Ended and ignored both fall through to the ended tone returned after the switch.
FindingListRow::Tone FindingsListCard::tone(FindingGroup group) {
  switch (group) {
    case FindingGroup::open:
      return FindingListRow::Tone::open;
    case FindingGroup::fixed:
      return FindingListRow::Tone::fixed;
    case FindingGroup::ended:
    case FindingGroup::ignored:
      break;
  }
  return FindingListRow::Tone::ended;
}

std::vector<std::string> FindingsListCard::rowIDs() const {
  std::vector<std::string> ids;
  for (const Row& row : items_) {
    ids.push_back(row.item.id);
  }
  return ids;
}

FindingListRow::Fields FindingsListCard::fieldsOf(const FindingListItem& item) const {
  // The selection is read through the binding on each call; without a getter no row is selected.
  // hasFocus() is part of the fields, so after a focus change every row's fields differ and
  // refresh redraws every row.
  const std::optional<std::string> selected = selection_.get ? selection_.get() : std::nullopt;
  auto optionalText = [](const std::optional<std::string>& text) -> std::optional<QString> {
    if (!text) {
      return std::nullopt;
    }
    return ContentText::text(*text);
  };
  return {item.symbol,          tone(item.group),         ContentText::text(item.title),
          ContentText::text(item.subtitle), optionalText(item.badge), optionalText(item.cost),
          selected == item.id,  hasFocus()};
}

// The bookkeeping is cleared before refilling. The old body's widgets are not deleted here; the
// whole old body is swapped out at the end.
void FindingsListCard::build() {
  auto* body = new QWidget;
  body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = RowLayout::column(body, 4);
  headers_.clear();
  footnoteLabels_.clear();
  items_.clear();
  rows_.clear();
  emptyLine_ = nullptr;

  std::vector<FilterChips<FindingsFilter>::Item> chipItems;
  for (const FindingsListContent::Filter& filter : list_.filters) {
    chipItems.push_back({filter.filter, ContentText::text(filter.label), true});
  }
  chips_ = new FilterChips<FindingsFilter>(std::move(chipItems), filter_);
  column->addWidget(RowLayout::padded(chips_, QMargins(2, 0, 2, 8)));

  // The empty line is placed above the sections, not instead of them; both are added when present.
  if (list_.emptyLine) {
    emptyLine_ = ContentText::secondaryLabel(*list_.emptyLine, TextStyle::regular12);
    column->addWidget(RowLayout::padded(emptyLine_, QMargins(10, 0, 10, 0)));
  }
  for (const FindingsListContent::Section& section : list_.sections) {
    TextLabel* header = ContentText::secondaryLabel(std::string(title(section.group)), TextStyle{11, 600});
    headers_.push_back(header);
    column->addWidget(RowLayout::padded(header, QMargins(10, 8, 10, 2)));
    for (const FindingListItem& item : section.items) {
      auto* row = new FindingListRow(fieldsOf(item));
      AccessibleElement::setLabel(*row, ContentText::text(item.accessibilityLabel));
      column->addWidget(row);
      items_.push_back({item, row});
      rows_.push_back(row);
    }
  }
  for (const std::string& footnote : footnotes_) {
    TextLabel* label = ContentText::secondaryLabel(footnote, TextStyle::regular11);
    footnoteLabels_.push_back(label);
    column->addWidget(RowLayout::padded(label, QMargins(10, 8, 10, 0)));
  }

  // The first build adds the body directly. Later builds hand the old and new bodies to
  // RowLayout::replaceLater.
  if (body_ == nullptr) {
    addWidget(body);
  } else {
    RowLayout::replaceLater(*layout(), body_, body);
  }
  body_ = body;
}

void FindingsListCard::update(FindingsListContent list, Binding<FindingsFilter> filter, Selection selection,
                              std::vector<std::string> footnotes) {
  // The bindings are stored even when the content is unchanged, because refresh and fieldsOf read
  // through them.
  filter_ = std::move(filter);
  selection_ = std::move(selection);
  // A busy week lists hundreds of rows: the same list with another selection
  // (or the same one again) redraws only the rows that changed.
  if (list == list_ && footnotes == footnotes_) {
    // The chips were built with the previous filter binding, so they are pointed at the new one
    // before refreshing.
    if (chips_ != nullptr) {
      chips_->rebind(filter_);
    }
    refresh();
    return;
  }
  list_ = std::move(list);
  footnotes_ = std::move(footnotes);
  build();
}

void FindingsListCard::refresh() {
  if (chips_ != nullptr) {
    chips_->refresh();
  }
  for (Row& row : items_) {
    FindingListRow::Fields fields = fieldsOf(row.item);
    // Only rows whose fields changed are replaced. Moving the selection from row A to row B flips
    // two selected flags, so exactly two rows are rebuilt.
    if (fields == row.view->fields()) {
      continue;
    }
    auto* replacement = new FindingListRow(std::move(fields));
    AccessibleElement::setLabel(*replacement, ContentText::text(row.item.accessibilityLabel));
    RowLayout::replaceLater(*body_->layout(), row.view, replacement);
    // rows_ is kept in step with items_ by swapping the same pointer in both.
    std::replace(rows_.begin(), rows_.end(), row.view, replacement);
    row.view = replacement;
  }
}

FindingListRow* FindingsListCard::row(const std::string& id) const {
  const auto found = std::find_if(items_.begin(), items_.end(), [&](const Row& row) { return row.item.id == id; });
  return found == items_.end() ? nullptr : found->view;
}

int FindingsListCard::pageRows() const {
  // The first row's height stands for every row. With no rows, or a row not yet laid out (height
  // 0), a page is one row. A 400 px visible area with 40 px rows gives 10.
  const int rowHeight = rows_.empty() ? 0 : rows_.front()->height();
  if (rowHeight <= 0) {
    return 1;
  }
  return std::max(1, visibleRegion().boundingRect().height() / rowHeight);
}

void FindingsListCard::select(const std::string& id, bool byKey) {
  if (selection_.set) {
    selection_.set(id);
  }
  refresh();
  emit picked(byKey);
}

void FindingsListCard::keyPressEvent(QKeyEvent* event) {
  // Navigation follows list_.itemIDs().
  const std::vector<std::string> ids = list_.itemIDs();
  const std::optional<std::string> current = selection_.get ? selection_.get() : std::nullopt;
  std::optional<std::string> next;
  // Only the keypad modifier is allowed, so keypad arrows work but Shift or Ctrl with these keys
  // do not navigate. An empty list navigates nowhere.
  if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !ids.empty()) {
    switch (event->key()) {
      case Qt::Key_Down:
        next = movedSelection<std::string>(current, 1, ids);
        break;
      case Qt::Key_Up:
        next = movedSelection<std::string>(current, -1, ids);
        break;
      case Qt::Key_PageDown:
        next = movedSelection<std::string>(current, pageRows(), ids);
        break;
      case Qt::Key_PageUp:
        next = movedSelection<std::string>(current, -pageRows(), ids);
        break;
      case Qt::Key_Home:
        next = ids.front();
        break;
      case Qt::Key_End:
        next = ids.back();
        break;
      default:
        break;
    }
  }
  // Unhandled keys are ignored, so Qt passes them on to the parent widget.
  if (!next) {
    event->ignore();
    return;
  }
  event->accept();
  select(*next, true);
}

void FindingsListCard::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // The walk goes up from the widget under the cursor, because a click usually lands on a label
  // inside a row; the first ancestor that is a row wins.
  for (QWidget* hit = childAt(event->position().toPoint()); hit != nullptr && hit != this;
       hit = hit->parentWidget()) {
    for (const Row& row : items_) {
      if (row.view == hit) {
        event->accept();
        // Focus is taken before select(), so the refresh inside select draws the rows as focused.
        setFocus(Qt::MouseFocusReason);
        select(row.item.id, false);
        return;
      }
    }
  }
  // Clicks outside any row go to the base class.
  KeyboardListCard::mousePressEvent(event);
}

