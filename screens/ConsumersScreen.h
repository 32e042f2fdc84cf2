#pragma once

#include <optional>
#include <vector>

#include "ui/foundations/program/StateMessage.h"
#include "design/Binding.h"
#include "design/FindingParts.h"
#include "screens/ConsumerListState.h"
#include "screens/ScreenScroll.h"
#include "screens/SectionBody.h"
#include "screens/SectionBodyCards.h"
#include "ui/features/consumers/ConsumerMetric.h"
#include "ui/features/consumers/ConsumerPeriod.h"
#include "ui/features/consumers/ConsumerScope.h"
#include "ui/features/consumers/ConsumersContent.h"

class ConsumersFilterMenu;
class ConsumersListCard;
class LoadingCard;
class NoticeCard;
class QVBoxLayout;
class SectionHeader;
class TextLabel;

// The Consumers section: the title with the filter menu, the metric chips,
// and below them the notice, or the summary, the list card and the notes, or
// while nothing was read the loading card. The choices are the host's
// bindings; the screen keeps only the open rows, the keyboard's row and its
// list's focus, which outlive new content and a notice in between.
class ConsumersScreen : public ScreenScroll {
  Q_OBJECT

 public:
  struct Fields {
    // Absent until a report has been read.
    std::optional<ConsumersContent> content;
    // Replaces the list, the summary and the notes.
    std::optional<StateMessage> message;
    Binding<ConsumerScope> scope;
    Binding<ConsumerMetric> metric;
    Binding<ConsumerPeriod> period;
    std::vector<ConsumerMetric> metrics;
    std::vector<ConsumerPeriod> periods;
    // Only changes the title of `sinceUnplugged`.
    bool isOnBattery = false;
  };

  static constexpr int spacing = 16;
  // Between the title and the filter menu, at the least.
  static constexpr int headerGap = 12;
  static constexpr const char* title = "Consumers";
  static constexpr const char* loadingText = "Reading the period…";

  explicit ConsumersScreen(Fields fields, QWidget* parent = nullptr);

  // The host's new fields; the local state and the list's focus stay.
  void update(Fields fields);

  SectionBody body() const { return sectionBody(fields_.message.has_value(), fields_.content.has_value()); }
  const ConsumerListState& listState() const { return state_; }

  SectionHeader* header() const { return header_; }
  ConsumersFilterMenu* filterMenu() const { return menu_; }
  FilterChips<ConsumerMetric>* metricChips() const { return chips_; }
  // Each is null unless the body shows it.
  NoticeCard* noticeCard() const { return cards_.notice(); }
  LoadingCard* loadingCard() const { return cards_.loading(); }
  TextLabel* summaryLabel() const { return summary_; }
  ConsumersListCard* listCard() const { return list_; }
  const std::vector<TextLabel*>& noteLabels() const { return notes_; }

 private:
  void buildChips();
  void buildBody();
  void showContent(const ConsumersContent& content);
  void add(QWidget* widget);
  void dropNotes();

  Fields fields_;
  ConsumerListState state_;
  QVBoxLayout* column_;
  SectionHeader* header_ = nullptr;
  ConsumersFilterMenu* menu_ = nullptr;
  FilterChips<ConsumerMetric>* chips_ = nullptr;
  std::vector<ConsumerMetric> chipMetrics_;
  SectionBodyCards cards_{loadingText};
  TextLabel* summary_ = nullptr;
  ConsumersListCard* list_ = nullptr;
  std::vector<TextLabel*> notes_;
};
