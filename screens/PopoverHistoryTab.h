#pragma once

#include <QWidget>

#include <optional>

#include "screens/PopoverActions.h"
#include "ui/features/popover/PopoverHistoryContent.h"

class Card;
class PopoverPowerCard;
class TextLabel;
class WidgetSlot;

// The popover's Battery and Today tabs, a column of cards 8 apart: the note
// (outside any card, inset 6 at the sides), the power card without range
// control or hover, the card of bars ranking the apps, and the period's
// findings when there are any. A tab with nothing of this computer to show
// (no battery) has one card saying so in place of the power and bars cards.
class PopoverHistoryTab : public QWidget {
  Q_OBJECT

 public:
  struct Fields {
    PopoverHistoryContent content;
    PopoverActions actions;
  };

  static constexpr int spacing = 8;
  static constexpr int noteInset = 6;

  explicit PopoverHistoryTab(Fields fields, QWidget* parent = nullptr);

  void setFields(Fields fields);
  const Fields& fields() const { return fields_; }

  // Null without a note.
  TextLabel* note() const { return note_; }
  PopoverPowerCard* powerCard() const { return power_; }
  // The bars card, or the card saying why the tab has nothing to show.
  Card* barsCard() const;
  // Null without findings.
  Card* findingsCard() const;

 private:
  Card* makeBarsCard() const;
  Card* makeUnavailableCard() const;

  Fields fields_;
  std::optional<PopoverHistoryContent> shown_;
  WidgetSlot* noteSlot_;
  TextLabel* note_ = nullptr;
  PopoverPowerCard* power_;
  WidgetSlot* bars_;
  WidgetSlot* findings_;
};
