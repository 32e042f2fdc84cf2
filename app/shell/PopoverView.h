#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "app/shell/OncePerTurn.h"
#include "ui/foundations/agent/PromptCopied.h"
#include "design/Binding.h"
#include "screens/PopoverActions.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/services/CancellationToken.h"
#include "ui/foundations/live/NowRange.h"
#include "ui/features/popover/PopoverHistoryContent.h"
#include "ui/features/popover/PopoverNowContent.h"
#include "ui/features/popover/PopoverTab.h"

class AppModel;
class QScrollArea;
class QVBoxLayout;
class StatusItemActions;
struct ShellServices;

// The status item's popover: a frameless popup beside the tray icon (at the
// cursor when the tray does not tell where the icon is) that binds the app
// model's popover models to the popover's content and carries out its
// actions. It closes when the user clicks elsewhere. It stays within the
// screen's available area and off the icon: when its content changes height
// it grows toward the free side, and a content taller than the room gets the
// room (the popover screen then scrolls its cards between the tabs and the
// buttons; a content that cannot give way scrolls as a whole). While open it
// keeps one height for all its tabs, the tallest any has had, so that its
// tabs stay where they are under the pointer.
//
// Its only state is `copied`: true for 1.5 s on the continuous clock after
// "Analyze with agent" put the prompt on the clipboard instead of opening an
// agent, while the button says so ("No agent found: prompt copied" without an
// installed agent, else "Prompt copied"). Each time it is shown it detects the installed agents again when the
// last detection is missing or at least 300 s old.
class PopoverView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* analyzeTitle = "Analyze with agent";
  static constexpr std::chrono::milliseconds copiedDuration{PromptCopied::shownMilliseconds};

  // The content's callbacks: the popover screen's own.
  using Actions = PopoverActions;

  // What the content shows and does, computed anew at every change.
  struct Arguments {
    Binding<PopoverTab> tab;
    PopoverNowContent now;
    // The selected history tab's content; none on the Now tab.
    std::optional<PopoverHistoryContent> history;
    std::set<PopoverTab> disabledTabs;
    std::string analyzeTitle;
    Actions actions;
    Binding<NowRange> nowRange;
    // Only previews set a hover moment.
    std::optional<Date> previewHover;
    // The version of a known newer release.
    std::optional<std::string> availableUpdate;
  };

  // How the content is made: once from the first arguments, then handed each
  // new set (when `update` is unset it is made anew instead).
  struct ContentHooks {
    std::function<QWidget*(const Arguments&)> make;
    std::function<void(QWidget* content, const Arguments&)> update;
    // The height a content made from these arguments asks for; unset: the
    // tabs not shown are weighed once they are shown.
    std::function<int(const Arguments&)> measure = nullptr;
  };
  // The content of every popover made afterwards; empty hooks bring back the
  // popover screen.
  static void setContentHooks(ContentHooks hooks);

  // `close` closes the popover the way the status item does.
  // `statusItem` (may be null) opens the windows the popover's actions ask for.
  PopoverView(AppModel& model, ShellServices& services, StatusItemActions* statusItem, std::function<void()> close,
              QWidget* parent = nullptr);
  ~PopoverView() override;

  // Shows the popover beside `anchor` (the icon's screen rectangle), or at
  // the cursor when it is empty.
  void showUnder(const QRect& anchor);

  Arguments arguments();
  // The arguments of `tab`'s content, with its history, as the popover
  // would show it now.
  Arguments arguments(PopoverTab tab);
  bool isCopied() const { return copied_; }
  QWidget* content() const { return content_; }

 signals:
  // After the popover appeared and after it went away.
  void shown();
  void closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  Actions actions();
  // Draws the content when the popover shows, else notes that it is behind.
  void render();
  void draw();
  void scheduleRender();
  void setCopied(bool copied);
  void analyze();
  // Sizes and moves the popover for its content's present size.
  void place();
  // The tallest height the contents of the other tabs ask for, as far as
  // the hooks can tell (0 when they cannot).
  int otherTabsHeight();

  AppModel& model_;
  ShellServices& services_;
  StatusItemActions* statusItem_;
  std::function<void()> close_;
  bool copied_ = false;
  // What the button says while `copied_`.
  std::string copiedTitle_{PromptCopied::title};
  // The content missed changes while the popover was closed.
  bool stale_ = false;
  OncePerTurn render_;
  QScrollArea* scroll_;
  // The scroll area's widget, which holds the content.
  QWidget* body_;
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
  // Where it was shown: the icon's rectangle, else the cursor.
  QRect anchor_;
  QPoint cursor_;
  OncePerTurn placing_;
  // The content height held while open, for every tab.
  int heldHeight_ = 0;
  ContentHooks hooks_;
  // Cancelled when the view goes away, ending its timed resets early.
  CancellationToken alive_;
};
