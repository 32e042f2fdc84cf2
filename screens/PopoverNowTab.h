#pragma once

#include <QWidget>

#include <optional>

#include "design/Binding.h"
#include "screens/PopoverActions.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/live/NowRange.h"
#include "ui/features/popover/PopoverNowContent.h"

class Card;
class NoticeCard;
class PopoverPowerCard;
class UsingEnergyCard;
class WidgetSlot;

// The popover's Now tab, a column of cards 8 apart: the notice when there is
// one, the power card, the energy card and, when anything needs attention,
// the attention card. The power card is kept across new fields (its chart
// keeps its hover); the other cards are rebuilt when their content changes.
class PopoverNowTab : public QWidget {
  Q_OBJECT

 public:
  struct Fields {
    PopoverNowContent content;
    PopoverActions actions;
    // The chart's range; absent: no range control and no hover.
    std::optional<Binding<NowRange>> range;
    std::optional<Date> previewHover;
  };

  static constexpr int spacing = 8;

  explicit PopoverNowTab(Fields fields, QWidget* parent = nullptr);

  void setFields(Fields fields);
  const Fields& fields() const { return fields_; }

  // Null without a notice.
  NoticeCard* noticeCard() const;
  PopoverPowerCard* powerCard() const { return power_; }
  UsingEnergyCard* energyCard() const;
  // Null when nothing needs attention.
  Card* attentionCard() const;

 private:
  Fields fields_;
  std::optional<PopoverNowContent> shown_;
  WidgetSlot* notice_;
  PopoverPowerCard* power_;
  WidgetSlot* energy_;
  WidgetSlot* attention_;
};
