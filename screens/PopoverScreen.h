#pragma once

#include <QWidget>

#include <optional>
#include <set>
#include <string>

#include "design/Binding.h"
#include "screens/PopoverActions.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/live/NowRange.h"
#include "ui/features/popover/PopoverHistoryContent.h"
#include "ui/features/popover/PopoverNowContent.h"
#include "ui/features/popover/PopoverTab.h"

class PillButton;
class PopoverHistoryTab;
class PopoverMenu;
class PopoverNowTab;
class PopoverTabControl;
class QScrollArea;
class WidgetSlot;

// Everything the status item's popover shows, 352 wide and as high as its
// content: the tabs and the More menu, the selected tab's cards, and the
// "Details" and analyze buttons. Given less height than that, the tabs and
// the buttons stay whole and the cards between them scroll; given more, the
// cards take it (the power card's chart grows). It keeps no state of its own:
// the tab and the chart range live behind their bindings, and the host hands
// in new fields whenever its models change. What stays on screen keeps its
// widgets (the open menu, the chart's hover).
class PopoverScreen : public QWidget {
  Q_OBJECT

 public:
  struct Fields {
    Binding<PopoverTab> tab;
    PopoverNowContent now;
    // The Battery or Today content, passed only while one of them is selected.
    std::optional<PopoverHistoryContent> history;
    // Tabs shown but not selectable.
    std::set<PopoverTab> disabledTabs;
    // "Analyze with agent", or "Prompt copied" for a moment after a copy.
    std::string analyzeTitle;
    PopoverActions actions;
    // The Now chart's range; absent: no range control and no hover.
    std::optional<Binding<NowRange>> nowRange;
    // A moment the Now chart shows hovered without a pointer.
    std::optional<Date> previewHover;
    // The version of a newer release, when one is known.
    std::optional<std::string> availableUpdate;
  };

  static constexpr int screenWidth = 352;
  static constexpr int padding = 10;
  static constexpr int spacing = 8;
  static constexpr int buttonHeight = 38;
  // The least height the cards between the tabs and the buttons get.
  static constexpr int minimumBodyHeight = 96;

  explicit PopoverScreen(Fields fields, QWidget* parent = nullptr);

  void setFields(Fields fields);
  const Fields& fields() const { return fields_; }

  // Whether the history tab shows: a tab other than Now with its content.
  static bool showsHistory(const Fields& fields);
  // Whether the analyze button may be pressed: the Now content allows it or
  // the shown history has findings.
  static bool canAnalyze(const Fields& fields);
  // Why the analyze button cannot be pressed, as its tooltip and description.
  static constexpr const char* noFindingsReason = "There are no findings to analyze yet";

  PopoverTabControl* tabControl() const { return tabs_; }
  PopoverMenu* menu() const { return menu_; }
  // The tab shown: exactly one of them is set.
  PopoverNowTab* nowTab() const;
  PopoverHistoryTab* historyTab() const;
  PillButton* detailsButton() const { return details_; }
  PillButton* analyzeButton() const { return analyze_; }

  // The height the screen asks for with these fields, measured on a screen
  // made for the purpose (the host weighs the tabs it does not show).
  static int naturalHeight(const Fields& fields);
  // The scroll area that holds the selected tab's cards.
  QScrollArea* bodyScroll() const { return scroll_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showTab();
  void showButtons();

  Fields fields_;
  PopoverTabControl* tabs_;
  PopoverMenu* menu_;
  QScrollArea* scroll_;
  WidgetSlot* body_;
  WidgetSlot* analyzeSlot_;
  PillButton* details_;
  PillButton* analyze_ = nullptr;
};
