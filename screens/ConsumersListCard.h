#pragma once

#include <string>
#include <vector>

#include "design/Binding.h"
#include "design/ConsumerParts.h"
#include "screens/ConsumerListState.h"
#include "screens/KeyboardListCard.h"
#include "ui/features/consumers/ConsumersContent.h"

class TextLabel;

// The Consumers section's list: the column header (only with rows), the
// empty line, and one row per consumer. The card takes keyboard focus as a
// whole, without a focus ring; the selected row is highlighted only while it
// has it. Down and Up move the selection, opening the row reached and closing
// the one left; Return and Space, like a click, select a row and open or close
// it. Keys it does not handle pass on. The open rows and the selection belong
// to the caller (the screen), so they outlive the card.
class ConsumersListCard : public KeyboardListCard {
  Q_OBJECT

 public:
  ConsumersListCard(ConsumersContent content, Binding<ConsumerListState> state, QWidget* parent = nullptr);

  // New content: the rows are drawn anew; the state and focus stay.
  void setContent(ConsumersContent content);
  // Activates the row with that id as a click does; nothing for an id not listed.
  void activate(const std::string& id);
  // Draws the rows as the state and focus are now.
  void refresh() override;

  ConsumerListHeader* header() const { return header_; }
  TextLabel* emptyLineLabel() const { return emptyLine_; }
  // The rows in display order.
  std::vector<ConsumerRowView*> rowViews() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Row {
    ConsumerRow row;
    ConsumerRowView* view = nullptr;
  };

  void build();
  ConsumerRowView* makeRow(const ConsumerRow& row);
  void apply(const ConsumerListState& next);

  ConsumersContent content_;
  Binding<ConsumerListState> state_;
  QWidget* body_ = nullptr;
  ConsumerListHeader* header_ = nullptr;
  TextLabel* emptyLine_ = nullptr;
  std::vector<Row> rows_;
};
