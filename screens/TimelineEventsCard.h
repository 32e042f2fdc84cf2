#pragma once

#include <string>
#include <vector>

#include "design/Card.h"
#include "design/TimelineParts.h"
#include "screens/TimelineActions.h"
#include "ui/features/timeline/TimelineEvent.h"

class RowButton;

// "What happened" in the Timeline's window: one event row per event, the
// last without a rail below its dot, or the empty text when there are none.
// A row that stands for a finding is a button that opens it in Findings.
class TimelineEventsCard : public Card {
  Q_OBJECT

 public:
  static constexpr double rowOutset = 6;

  TimelineEventsCard(std::vector<TimelineEvent> events, const std::string& emptyText, TimelineActions actions,
                     QWidget* parent = nullptr);

  static EventRow::Fields rowFields(const TimelineEvent& event, bool isLast);

  // The rows in the order of the events.
  const std::vector<EventRow*>& rows() const { return rows_; }
  // The button around the row of each event that has a finding, else null.
  const std::vector<RowButton*>& buttons() const { return buttons_; }

 private:
  std::vector<EventRow*> rows_;
  std::vector<RowButton*> buttons_;
};
