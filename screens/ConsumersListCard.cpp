/*
 * Builds the list as one body widget holding the header, the empty line and the row views, and
 * keeps each content row beside its view. The state sits behind a Binding: clicks and keys compute
 * the next state with ConsumerListState, apply writes it through the setter, and refresh redraws.
 * refresh replaces only rows whose open or selected look differs, while build swaps the whole
 * body; both replacements are deferred, so a row can be replaced from within its own tap handler.
 */
#include "screens/ConsumersListCard.h"

#include <QKeyEvent>
#include <QLayout>

#include "design/AccessibleElement.h"
#include "design/RowLayout.h"
#include "design/TextLabel.h"
#include "screens/AppIcons.h"
#include "screens/ContentText.h"

namespace {

std::optional<QString> optionalText(const std::optional<std::string>& text) {
  if (!text) {
    return std::nullopt;
  }
  return ContentText::text(*text);
}

// Prefers the app's image looked up by bundle id and falls back to the row's symbol when there is
// none.
GroupIcon iconOf(const ConsumerRow& row) {
  if (std::optional<QImage> image = appIcon(row.bundleID)) {
    return GroupIcon::image(std::move(*image));
  }
  return GroupIcon::symbol(row.symbol);
}

}  // namespace

ConsumersListCard::ConsumersListCard(ConsumersContent content, Binding<ConsumerListState> state, QWidget* parent)
    : KeyboardListCard({14, 8, 14, 8}, 18, 6, parent), content_(std::move(content)), state_(std::move(state)) {
  build();
}

std::vector<ConsumerRowView*> ConsumersListCard::rowViews() const {
  std::vector<ConsumerRowView*> views;
  for (const Row& row : rows_) {
    views.push_back(row.view);
  }
  return views;
}

ConsumerRowView* ConsumersListCard::makeRow(const ConsumerRow& row) {
  const ConsumerListState state = state_.get();
  ConsumerRowView::Fields fields;
  fields.icon = iconOf(row);
  fields.name = ContentText::text(row.name);
  fields.subtitle = ContentText::text(row.subtitle);
  fields.value = ContentText::text(row.value);
  fields.secondaryValue = optionalText(row.secondaryValue);
  fields.fraction = row.fraction;
  fields.isLeader = row.isLeader;
  fields.explanation = optionalText(row.explanation);
  for (const GroupRowContent::SubRow& process : row.processes) {
    fields.processes.push_back({ContentText::text(process.id), ContentText::text(process.name),
                                ContentText::text(process.value), optionalText(process.secondaryValue)});
  }
  fields.isExpanded = state.isExpanded(row.id);
  // The highlight needs both focus and a matching selection; an empty selection never equals a row
  // id.
  fields.isSelected = hasFocus() && state.selection == row.id;
  // The card outlives its rows.
  fields.onTap = [this, id = row.id] { activate(id); };
  auto* view = new ConsumerRowView(std::move(fields));
  AccessibleElement::setLabel(*view, ContentText::text(row.accessibilityLabel));
  return view;
}

void ConsumersListCard::build() {
  auto* body = new QWidget;
  body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = RowLayout::column(body, 6);
  // Cleared before rebuilding, so header() and emptyLineLabel() read null when the new content has
  // neither.
  header_ = nullptr;
  emptyLine_ = nullptr;
  rows_.clear();

  if (!content_.rows.empty()) {
    QStringList columns;
    for (const std::string& title : content_.columns) {
      columns << ContentText::text(title);
    }
    header_ = new ConsumerListHeader(columns);
    column->addWidget(header_);
  }
  // Independent of the rows: the empty line and rows can show together.
  if (content_.emptyLine) {
    emptyLine_ = ContentText::label(*content_.emptyLine, TextStyle::regular13, Palette::secondaryLabel());
    emptyLine_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* frame = new QWidget;
    RowLayout::column(frame, 0, QMargins(8, 0, 8, 0))->addWidget(emptyLine_);
    column->addWidget(frame);
  }
  for (const ConsumerRow& row : content_.rows) {
    ConsumerRowView* view = makeRow(row);
    column->addWidget(view);
    rows_.push_back({row, view});
  }

  // The first build adds the body to the card's layout; later builds swap it into the same place.
  if (body_ == nullptr) {
    addWidget(body);
  } else {
    // The old rows may be in the middle of their own click.
    RowLayout::replaceLater(*layout(), body_, body);
  }
  body_ = body;
}

void ConsumersListCard::setContent(ConsumersContent content) {
  // Equal content keeps the existing views and only redraws changes in state or focus; any other
  // content rebuilds everything.
  if (content == content_) {
    refresh();
    return;
  }
  content_ = std::move(content);
  build();
}

void ConsumersListCard::refresh() {
  const ConsumerListState state = state_.get();
  for (Row& row : rows_) {
    const bool expanded = state.isExpanded(row.row.id);
    const bool selected = hasFocus() && state.selection == row.row.id;
    const ConsumerRowView::Fields& drawn = row.view->fields();
    // Unchanged rows keep their views; moving the selection from one row to the next replaces just
    // those two, plus any row whose open flag changed.
    if (drawn.isExpanded == expanded && drawn.isSelected == selected) {
      continue;
    }
    ConsumerRowView* replacement = makeRow(row.row);
    RowLayout::replaceLater(*body_->layout(), row.view, replacement);
    // The entry points at the replacement at once, although the old view leaves the layout later.
    row.view = replacement;
  }
}

void ConsumersListCard::apply(const ConsumerListState& next) {
  // Without a setter, the state stays as it was, yet refresh still redraws for the current focus.
  if (state_.set) {
    state_.set(next);
  }
  refresh();
}

void ConsumersListCard::activate(const std::string& id) {
  for (const Row& row : rows_) {
    if (row.row.id == id) {
      const ConsumerListState next = state_.get().activated(row.row);
      // Focus is taken before apply, so refresh's makeRow draws the clicked row as selected.
      setFocus(Qt::MouseFocusReason);
      apply(next);
      return;
    }
  }
}

void ConsumersListCard::keyPressEvent(QKeyEvent* event) {
  // Number-pad keys carry KeypadModifier; masking it lets the pad's arrows and Enter count as
  // unmodified.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  std::optional<ConsumerListState> next;
  if (modifiers == Qt::NoModifier) {
    switch (event->key()) {
      case Qt::Key_Down:
        next = state_.get().moved(1, content_.rows);
        break;
      case Qt::Key_Up:
        next = state_.get().moved(-1, content_.rows);
        break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space:
        next = state_.get().activatedSelection(content_.rows);
        break;
      default:
        break;
    }
  }
  // Ignored keys, including every key pressed with a modifier, go on to the parent widget.
  if (!next) {
    event->ignore();
    return;
  }
  event->accept();
  apply(*next);
}

