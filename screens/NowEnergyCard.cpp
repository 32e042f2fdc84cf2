/*
 * Shows UsingEnergyContent as a card of expandable app rows and keeps its own state across content
 * changes: the open rows, the keyboard selection and whether the top row has opened. build() makes
 * a whole new body widget and swaps it in for the old one, while refreshRows() remakes only the
 * rows whose open or selected look changed. The event filter on each row's main area notes which
 * row a left press is on. While that press is held, setContent and refreshRows only set
 * rebuildWaiting_, and the release queues buildIfWaiting. Clicks and keys go through activate and
 * move, which change expanded_ and selection_ and then refresh.
 */
#include "screens/NowEnergyCard.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "design/AccessibleElement.h"
#include "design/Buttons.h"
#include "design/LineText.h"
#include "design/RowLayout.h"
#include "design/Rows.h"
#include "design/TextLabel.h"
#include "design/WindowRows.h"
#include "screens/AppIcons.h"
#include "screens/ContentText.h"
#include "screens/MovedSelection.h"

NowEnergyCard::NowEnergyCard(UsingEnergyContent content, std::function<void()> backToLive, QWidget* parent)
    : Card({12, 0, 14, 0}, 18, 0, parent), content_(std::move(content)), onBackToLive_(std::move(backToLive)) {
  AccessibleElement::contain(*this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The rows show the selection; the card draws no focus ring.
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  // Runs before build so that the first row with processes is drawn open from the start.
  expandTopOnce();
  build();
}

void NowEnergyCard::setContent(UsingEnergyContent content, std::function<void()> backToLive) {
  // Only a different first row gets another chance to open by itself, and even then expandTopOnce
  // does nothing once didExpandTop_ is set.
  const std::optional<std::string> firstBefore =
      content_.rows.empty() ? std::nullopt : std::optional(content_.rows.front().id);
  content_ = std::move(content);
  onBackToLive_ = std::move(backToLive);
  const std::optional<std::string> first =
      content_.rows.empty() ? std::nullopt : std::optional(content_.rows.front().id);
  if (first != firstBefore) {
    expandTopOnce();
  }
  // The new content is stored now, and the rows drawn stay until the release.
  if (holdsRows()) {
    rebuildWaiting_ = true;
    return;
  }
  build();
}

QString NowEnergyCard::valueText(const GroupRowContent& row, const std::string& suffix) {
  // For example, value text "3.2" with suffix " W" gives "3.2 W"; a row without watts shows its
  // text alone.
  return ContentText::text(row.watts ? row.valueText + suffix : row.valueText);
}

void NowEnergyCard::expandTopOnce() {
  if (didExpandTop_) {
    return;
  }
  // The flag is set only when a row actually opens, so if the first row has no processes, a later
  // first row that has some can still open.
  if (!content_.rows.empty() && hasProcessLines(content_.rows.front())) {
    expanded_.insert(content_.rows.front().id);
    didExpandTop_ = true;
  }
}

GroupRow* NowEnergyCard::makeRow(const GroupRowContent& row) {
  GroupRow::Fields fields;
  // The app's icon when the bundle id yields one, the row's symbol otherwise.
  if (std::optional<QImage> image = appIcon(row.bundleID)) {
    fields.icon = GroupIcon::image(std::move(*image));
  } else {
    fields.icon = GroupIcon::symbol(row.symbol);
  }
  fields.isTop = row.emphasis == GroupRowContent::Emphasis::top;
  fields.name = ContentText::text(row.name);
  if (row.meta) {
    fields.meta = ContentText::text(*row.meta);
  }
  if (row.chip) {
    fields.chip = ContentText::text(*row.chip);
  }
  fields.sparkline = row.sparkline;
  // Clamped as int64_t before narrowing to int: -5 gives 0 and 50000 gives 10000, so no count can
  // wrap.
  fields.slotCount = int(std::clamp<int64_t>(content_.sparklineSlots, 0, 10000));
  fields.scale = content_.sparklineScale;
  fields.usual = row.usualWatts;
  fields.value = valueText(row, content_.valueSuffix);
  // This card never shows a process's second figure.
  for (const GroupRowContent::SubRow& line : row.subRows) {
    fields.subRows.push_back(
        {ContentText::text(line.id), ContentText::text(line.name), ContentText::text(line.value), std::nullopt});
  }
  // An id left in expanded_ after its processes are gone is drawn closed; it stays in the set, so
  // the row opens again if they return.
  fields.isExpanded = expanded_.count(row.id) != 0 && hasProcessLines(row);
  // The selection is drawn only while the card has focus; focus changes refresh the rows to
  // follow.
  fields.isSelected = hasFocus() && selection_ == row.id;
  const std::string id = row.id;
  // Captures a copy of the id, not the row, since content_ may be replaced before the tap.
  fields.onTap = [this, id] { activate(id); };
  auto* view = new GroupRow(std::move(fields));
  AccessibleElement::setLabel(*view, ContentText::text(row.accessibilityLabel));
  // The card watches the main row's mouse events to know which row a press is on.
  view->mainRow().installEventFilter(this);
  return view;
}

bool NowEnergyCard::holdsRows() const {
  // The live button state counts too, so pressed_ stops holding the rows once the button is up,
  // even if the release was never seen.
  return pressed_ && QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
}

bool NowEnergyCard::eventFilter(QObject* watched, QEvent* event) {
  const bool press = event->type() == QEvent::MouseButtonPress;
  if ((press || event->type() == QEvent::MouseButtonRelease) &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // Every left press or release clears pressed_. Only a press on a current row's main area sets
    // it again, to that row's id from the parallel rowIDs_.
    pressed_.reset();
    for (size_t index = 0; press && index < rows_.size(); ++index) {
      if (&rows_[index]->mainRow() == watched) {
        pressed_ = rowIDs_[index];
      }
    }
    // The row's own release opens it first; what waited is drawn after.
    if (!press && rebuildWaiting_) {
      // The event is still passed on below, so the row handles its release; the queued build runs
      // once control is back in the event loop.
      QMetaObject::invokeMethod(this, &NowEnergyCard::buildIfWaiting, Qt::QueuedConnection);
    }
  }
  return Card::eventFilter(watched, event);
}

void NowEnergyCard::buildIfWaiting() {
  // Checked again because a new press may have begun, or a build may already have run, before the
  // queued call arrives.
  if (rebuildWaiting_ && !holdsRows()) {
    build();
  }
}

void NowEnergyCard::build() {
  // The pointers are reset because the old widgets are about to go. Any widget not made again
  // leaves its pointer null, as the accessors report.
  rebuildWaiting_ = false;
  auto* body = new QWidget;
  body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = RowLayout::column(body, 0);
  rows_.clear();
  rowIDs_.clear();
  backToLive_ = nullptr;
  placeholder_ = footnote_ = nullptr;

  auto* header = new QWidget;
  header->setMinimumHeight(26);
  auto* headerRow = RowLayout::row(header, 10);
  auto* title = new LineText(ContentText::text(content_.title),
                             {TextStyle::rounded17, &Palette::label(), false, Qt::ElideRight});
  // The unit gives way first when the header is short of room.
  title->setMinimumWidth(title->sizeHint().width() / 2);
  headerRow->addWidget(title);
  RowLayout::addSpacer(*headerRow, 8);
  auto* unit = new LineText(ContentText::text(content_.unitChip),
                            {TextStyle::regular11, &Palette::secondaryLabel(), false, Qt::ElideRight});
  // A minimum of 0 lets the unit elide away entirely, while the title keeps half its natural width
  // (for example 60 of 120 px).
  unit->setMinimumWidth(0);
  headerRow->addWidget(unit);
  if (onBackToLive_) {
    backToLive_ = new PillButton(QStringLiteral("Back to live"), PillRole::secondary, 26, false, [this] {
      // Calls through onBackToLive_ when clicked, so a button kept while a rebuild waits uses the
      // callback setContent stored last.
      if (onBackToLive_) {
        onBackToLive_();
      }
    });
    backToLive_->setToolTip(QStringLiteral("Shows what your apps use now (Esc)"));
    headerRow->addWidget(backToLive_);
  }
  column->addWidget(RowLayout::padded(header, QMargins(16, 0, 16, 8)));

  if (content_.placeholder) {
    placeholder_ = ContentText::secondaryLabel(*content_.placeholder, TextStyle::regular12);
    column->addWidget(RowLayout::padded(placeholder_, QMargins(16, 0, 16, 0)));
  }
  for (const GroupRowContent& row : content_.rows) {
    rows_.push_back(makeRow(row));
    rowIDs_.push_back(row.id);
    column->addWidget(rows_.back());
  }
  column->addSpacing(12);
  if (!content_.footnote.empty()) {
    footnote_ = ContentText::secondaryLabel(content_.footnote, TextStyle::regular11);
    column->addWidget(RowLayout::padded(footnote_, QMargins(16, 0, 16, 0)));
  }

  // The first build adds the body to the card; later builds put the new body in the old one's
  // place in the layout.
  if (body_ == nullptr) {
    addWidget(body);
  } else {
    // The old widgets may be in the middle of their own event (the click that
    // led here): they go once it is over.
    delete layout()->replaceWidget(body_, body);
    body->show();
    body_->hide();
    body_->deleteLater();
  }
  body_ = body;
}

void NowEnergyCard::refreshRows() {
  if (body_ == nullptr) {
    return;
  }
  // While a row is held, nothing is remade, so the row under the pointer keeps its place.
  if (holdsRows()) {
    rebuildWaiting_ = true;
    return;
  }
  // The rows drawn are of older content: all are drawn anew.
  if (rebuildWaiting_) {
    build();
    return;
  }
  // Rows are matched by index. Only rows whose open or selected state differs are remade, so
  // unchanged rows keep their widgets.
  for (size_t index = 0; index < rows_.size() && index < content_.rows.size(); ++index) {
    const GroupRowContent& row = content_.rows[index];
    GroupRow* old = rows_[index];
    const bool expanded = expanded_.count(row.id) != 0 && hasProcessLines(row);
    const bool selected = hasFocus() && selection_ == row.id;
    if (old->fields().isExpanded == expanded && old->fields().isSelected == selected) {
      continue;
    }
    GroupRow* replacement = makeRow(row);
    delete body_->layout()->replaceWidget(old, replacement);
    replacement->show();
    rows_[index] = replacement;
    old->hide();
    // Deleted later because the old row may be the one whose click led here.
    old->deleteLater();
  }
}

void NowEnergyCard::refreshLater() {
  // Focus also leaves while the window closes: the rows are drawn anew once
  // the event is over, and not at all for a card gone by then.
  QMetaObject::invokeMethod(this, &NowEnergyCard::refreshRows, Qt::QueuedConnection);
}

const GroupRowContent* NowEnergyCard::rowWithID(const std::string& id) const {
  const auto found =
      std::find_if(content_.rows.begin(), content_.rows.end(), [&id](const GroupRowContent& row) { return row.id == id; });
  return found == content_.rows.end() ? nullptr : &*found;
}

void NowEnergyCard::activate(const std::string& id) {
  selection_ = id;
  // Taking focus lets the arrow keys work next and shows the selection. The focus-in refresh is
  // queued, while the refresh below runs now.
  setFocus(Qt::MouseFocusReason);
  if (const GroupRowContent* row = rowWithID(id); row != nullptr && hasProcessLines(*row)) {
    // erase returns how many ids it removed: 1 means the row was open and is now closed, 0 means
    // it opens. A row without processes is selected but never opened.
    if (!expanded_.erase(id)) {
      expanded_.insert(id);
    }
  }
  refreshRows();
}

bool NowEnergyCard::move(int step) {
  std::vector<std::string> ids;
  ids.reserve(content_.rows.size());
  for (const GroupRowContent& row : content_.rows) {
    ids.push_back(row.id);
  }
  // When movedSelection gives no id, the key is left unhandled and passed on to the card.
  const std::optional<std::string> next = movedSelection<std::string>(selection_, step, ids);
  if (!next) {
    return false;
  }
  // Moving closes the row left and opens the one reached if it has processes. Staying on the same
  // row changes nothing but still counts as handled.
  if (next != selection_) {
    if (selection_) {
      expanded_.erase(*selection_);
    }
    if (const GroupRowContent* row = rowWithID(*next); row != nullptr && hasProcessLines(*row)) {
      expanded_.insert(*next);
    }
    selection_ = next;
    refreshRows();
  }
  return true;
}

bool NowEnergyCard::activateSelected() {
  // The selected id may be gone from newer content; the key is then passed on.
  if (!selection_ || rowWithID(*selection_) == nullptr) {
    return false;
  }
  activate(*selection_);
  return true;
}

void NowEnergyCard::keyPressEvent(QKeyEvent* event) {
  bool handled = false;
  // Keypad keys carry KeypadModifier, so they are accepted too; with any other modifier the key
  // goes to Card.
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    switch (event->key()) {
      case Qt::Key_Down:
        handled = move(1);
        break;
      case Qt::Key_Up:
        handled = move(-1);
        break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space:
        handled = activateSelected();
        break;
      default:
        break;
    }
  }
  if (handled) {
    event->accept();
  } else {
    Card::keyPressEvent(event);
  }
}

void NowEnergyCard::focusInEvent(QFocusEvent* event) {
  Card::focusInEvent(event);
  refreshLater();
}

void NowEnergyCard::focusOutEvent(QFocusEvent* event) {
  Card::focusOutEvent(event);
  refreshLater();
}
