/*
 * Builds the card that lists the Timeline window's events: a title, the empty text when there are
 * no events, then one EventRow per event in a column. rowFields turns each event's optional
 * strings into text through ContentText and maps its dot. Rows with a finding id are wrapped in a
 * RowButton whose click calls openFinding with that id; the other rows sit in an inset frame.
 * rows_ and buttons_ stay aligned index by index with the events.
 */
#include "screens/TimelineEventsCard.h"

#include "design/AccessibleElement.h"
#include "design/PlainText.h"
#include "design/RowLayout.h"
#include "design/Rows.h"
#include "design/TextLabel.h"
#include "screens/ContentText.h"

namespace {

// The card's padding less the rows' outset, which the finding rows' highlight
// reaches into; everything else is inset by that much again.
constexpr double sidePadding = 16;
// With rowOutset at 6, the card's side padding comes to 16 − 6 = 10; insetChild frames add the 6
// back, so texts and plain rows start 16 in, while finding buttons span the wider area.
constexpr double inset = TimelineEventsCard::rowOutset;

QWidget* insetChild(QWidget* child) {
  auto* frame = new QWidget;
  frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  RowLayout::column(frame, 0, QMargins(int(inset), 0, int(inset), 0))->addWidget(child);
  return frame;
}

// The switch has no default, and neutral breaks to the shared return, which also catches any value
// outside the three cases.
EventRow::Dot dotOf(TimelineEvent::Dot dot) {
  switch (dot) {
    case TimelineEvent::Dot::data:
      return EventRow::Dot::data;
    case TimelineEvent::Dot::warn:
      return EventRow::Dot::warn;
    case TimelineEvent::Dot::neutral:
      break;
  }
  return EventRow::Dot::neutral;
}

std::optional<QString> optionalText(const std::optional<std::string>& text) {
  if (!text) {
    return std::nullopt;
  }
  return ContentText::text(*text);
}

}  // namespace

EventRow::Fields TimelineEventsCard::rowFields(const TimelineEvent& event, bool isLast) {
  return {optionalText(event.time), event.isNow,        ContentText::text(event.title), optionalText(event.detail),
          optionalText(event.chip), dotOf(event.dot), isLast};
}

TimelineEventsCard::TimelineEventsCard(std::vector<TimelineEvent> events, const std::string& emptyText,
                                       TimelineActions actions, QWidget* parent)
    : Card({18, sidePadding - inset, 18, sidePadding - inset}, 18, 14, parent) {
  AccessibleElement::contain(*this);
  TextLabel* title = ContentText::label("What happened", TextStyle::rounded17, Palette::label());
  title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  addWidget(insetChild(title));
  if (events.empty()) {
    TextLabel* empty = ContentText::label(emptyText, TextStyle::regular12, Palette::secondaryLabel());
    empty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(insetChild(empty));
  }

  auto* list = new QWidget;
  list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = RowLayout::column(list, 0);
  for (size_t index = 0; index < events.size(); ++index) {
    const TimelineEvent& event = events[index];
    // Only the final index is marked last: with three events that is index 2, so only its row
    // drops the rail.
    auto* row = new EventRow(rowFields(event, index + 1 == events.size()));
    rows_.push_back(row);
    if (!event.findingID) {
      column->addWidget(insetChild(row));
      // A null entry keeps buttons_ aligned index by index with rows_ and the events.
      buttons_.push_back(nullptr);
      continue;
    }
    auto* button = new RowButton(row, RowButtonStyle{rowOutset});
    button->setToolTip(QStringLiteral("Opens this finding in Findings"));
    button->setCursor(Qt::PointingHandCursor);
    // The lambda holds its own copies of openFinding and the id; when openFinding is empty, a
    // click does nothing.
    connect(button, &QAbstractButton::clicked, button, [open = actions.openFinding, id = *event.findingID] {
      if (open) {
        open(id);
      }
    });
    column->addWidget(button);
    buttons_.push_back(button);
  }
  if (!events.empty()) {
    addWidget(list);
  } else {
    // With no events the list has no parent, so it is freed here rather than added.
    delete list;
  }
}
