#include "app/shell/PopoverView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "ui/foundations/program/AppSection.h"
#include "ui/foundations/program/ScreenPlacement.h"
#include "app/shell/CollectorFollow.h"
#include "app/shell/SectionHostActions.h"
#include "app/shell/ShellServices.h"
#include "app/shell/StatusItemActions.h"
#include "screens/PopoverScreen.h"
#include "screens/ScreenScroll.h"
#include "ui/foundations/agent/AgentHandOff.h"
#include "ui/model/AppModel.h"
#include "ui/foundations/services/LiveClock.h"

namespace {

PopoverView::ContentHooks& registeredHooks() {
  static PopoverView::ContentHooks hooks;
  return hooks;
}

PopoverScreen::Fields fieldsOf(const PopoverView::Arguments& arguments) {
  return PopoverScreen::Fields{arguments.tab,
                               arguments.now,
                               arguments.history,
                               arguments.disabledTabs,
                               arguments.analyzeTitle,
                               arguments.actions,
                               arguments.nowRange,
                               arguments.previewHover,
                               arguments.availableUpdate};
}

// The popover screen, kept and handed each new set of arguments.
PopoverView::ContentHooks screenHooks() {
  return {[](const PopoverView::Arguments& arguments) -> QWidget* { return new PopoverScreen(fieldsOf(arguments)); },
          [](QWidget* content, const PopoverView::Arguments& arguments) {
            static_cast<PopoverScreen*>(content)->setFields(fieldsOf(arguments));
          },
          [](const PopoverView::Arguments& arguments) { return PopoverScreen::naturalHeight(fieldsOf(arguments)); }};
}

}  // namespace

void PopoverView::setContentHooks(ContentHooks hooks) { registeredHooks() = std::move(hooks); }

PopoverView::PopoverView(AppModel& model, ShellServices& services, StatusItemActions* statusItem,
                         std::function<void()> close, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint),
      model_(model),
      services_(services),
      statusItem_(statusItem),
      close_(std::move(close)),
      render_(this, [this] { render(); }),
      scroll_(new QScrollArea(this)),
      body_(new QWidget),
      layout_(new QVBoxLayout(body_)),
      placing_(this,
               [this] {
                 if (isVisible()) {
                   place();
                 }
               }),
      hooks_(registeredHooks().make ? registeredHooks() : screenHooks()) {
  setObjectName(QStringLiteral("popover"));
  setWindowTitle(QStringLiteral("Quillmere"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll_);
  // The content scrolls only when the screen has less room than it needs.
  scrollVerticallyOnly(*scroll_, body_);
  layout_->setContentsMargins(0, 0, 0, 0);
  // A content of another height moves the popover.
  body_->installEventFilter(this);

  // Whatever the content reads: the model's popover content, the request
  // counters aside, and the known newer release.
  connect(&model_, &AppModel::popoverContentChanged, this, &PopoverView::scheduleRender);
  connect(&model_, &AppModel::statusChanged, this, &PopoverView::scheduleRender);
  // "Not recording" follows the collector while it is shown.
  CollectorFollow::forContentNotice(this, model_);
  render();
}

PopoverView::~PopoverView() { alive_.cancel(); }

void PopoverView::showUnder(const QRect& anchor) {
  anchor_ = anchor;
  cursor_ = QCursor::pos();
  // What changed while it was closed is drawn before it is placed.
  if (stale_) {
    draw();
  }
  // One height for every tab from the start: the tallest of them.
  heldHeight_ = otherTabsHeight();
  place();
  show();
  raise();
  activateWindow();
}

void PopoverView::place() {
  layout_->activate();
  QSize natural = body_->sizeHint().expandedTo(body_->minimumSizeHint());
  // Open, the popover keeps one height, the tallest its tabs have had (the
  // content's buttons stay at its bottom): a tab of another height, or a
  // live reading that adds or drops a row, would otherwise move its far
  // edge, and its tabs with it, under the pointer (under a tray at the
  // bottom of the screen, the tabs are the far edge). The next opening
  // starts again from its contents.
  natural.setHeight(std::max(natural.height(), heldHeight_));
  heldHeight_ = natural.height();
  const QScreen* screen = QGuiApplication::screenAt(anchor_.isEmpty() ? cursor_ : anchor_.center());
  if (screen == nullptr) {
    screen = QGuiApplication::primaryScreen();
  }
  const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(cursor_, natural);
  QRect frame = ScreenPlacement::popover(natural, anchor_, cursor_, available);
  if (frame.height() < body_->minimumSizeHint().height()) {
    // The content cannot give way: it scrolls, with room for the scroll bar.
    const QSize scrolled = natural + QSize(scroll_->verticalScrollBar()->sizeHint().width(), 0);
    frame = ScreenPlacement::popover(scrolled, anchor_, cursor_, available);
  }
  setFixedSize(frame.size());
  move(frame.topLeft());
}

int PopoverView::otherTabsHeight() {
  if (!hooks_.measure) {
    return 0;
  }
  const PopoverTab shown = model_.popoverHistory().tab();
  const std::set<PopoverTab> disabled = model_.disabledPopoverTabs();
  int tallest = 0;
  for (const PopoverTab tab : PopoverTabs::all) {
    if (tab != shown && !disabled.contains(tab)) {
      tallest = std::max(tallest, hooks_.measure(arguments(tab)));
    }
  }
  return tallest;
}

bool PopoverView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == body_ && event->type() == QEvent::LayoutRequest && isVisible()) {
    placing_.schedule();
  }
  return QWidget::eventFilter(watched, event);
}

PopoverView::Actions PopoverView::actions() {
  QPointer<PopoverView> self(this);
  AppModel* model = &model_;
  ShellServices* services = &services_;
  Actions actions;
  actions.openDetails = [self, model, services, statusItem = statusItem_] {
    model->setSection(AppSection::now);
    if (self) {
      self->close_();
    }
    if (statusItem != nullptr) {
      statusItem->showMainWindow();
    }
    services->activate();
  };
  actions.analyze = [self] {
    if (self) {
      self->analyze();
    }
  };
  actions.openFinding = [self, model, services, statusItem = statusItem_](const std::string& findingID) {
    SectionHostActions::openFinding(*model, findingID);
    if (self) {
      self->close_();
    }
    if (statusItem != nullptr) {
      statusItem->showMainWindow();
    }
    services->activate();
  };
  actions.openSettings = [self, services, statusItem = statusItem_] {
    if (self) {
      self->close_();
    }
    if (statusItem != nullptr) {
      statusItem->showSettings();
    }
    services->activate();
  };
  actions.checkForUpdates = [self, services] {
    if (self) {
      self->close_();
    }
    services->checkForUpdates();
  };
  actions.quit = [services] { services->quit(); };
  return actions;
}

PopoverView::Arguments PopoverView::arguments(PopoverTab tab) {
  Arguments weighed = arguments();
  // Weighed, never shown: the tab cannot be changed from it.
  weighed.tab = {[tab] { return tab; }, [](PopoverTab) {}};
  weighed.history = tab == PopoverTab::now ? std::nullopt : std::optional(model_.popoverHistoryContent(tab));
  return weighed;
}

PopoverView::Arguments PopoverView::arguments() {
  QPointer<PopoverView> self(this);
  AppModel* model = &model_;
  Arguments arguments;
  // A new tab or range loads what it shows; each change its own load.
  arguments.tab = {[model] { return model->popoverHistory().tab(); },
                   [self, model](PopoverTab tab) {
                     if (model->popoverHistory().tab() == tab) {
                       return;
                     }
                     model->popoverHistory().setTab(tab);
                     model->refreshPopoverHistory();
                     if (self) {
                       self->scheduleRender();
                     }
                   }};
  const PopoverTab tab = model_.popoverHistory().tab();
  arguments.now = model_.popoverNowContent();
  if (tab != PopoverTab::now) {
    arguments.history = model_.popoverHistoryContent(tab);
  }
  arguments.disabledTabs = model_.disabledPopoverTabs();
  arguments.analyzeTitle = copied_ ? copiedTitle_ : std::string(analyzeTitle);
  arguments.actions = actions();
  arguments.nowRange = {[model] { return model->nowHistory().popoverRange(); },
                        [self, model](NowRange range) {
                          if (model->nowHistory().popoverRange() == range) {
                            return;
                          }
                          model->nowHistory().setPopoverRange(range);
                          model->loadNowHistory();
                          if (self) {
                            self->scheduleRender();
                          }
                        }};
  arguments.availableUpdate = services_.availableUpdate();
  return arguments;
}

void PopoverView::analyze() {
  AgentHandOff::Outcome outcome = services_.agents->open(model_.agentPrompt(), std::nullopt, model_.userStatePath(),
                                                         model_.agentDatabases());
  if (!outcome.notice) {
    return;
  }
  copiedTitle_ = std::move(*outcome.notice);
  setCopied(true);
  QPointer<PopoverView> self(this);
  // Cancelled with the view, the reset still runs; the pointer tells.
  services_.clock->sleep(copiedDuration, alive_, [self](SleepResult) {
    if (self) {
      self->setCopied(false);
    }
  });
}

void PopoverView::setCopied(bool copied) {
  if (copied_ == copied) {
    return;
  }
  copied_ = copied;
  render();
}

void PopoverView::scheduleRender() { render_.schedule(); }

void PopoverView::render() {
  // Closed, the popover only notes that its content is behind: the live
  // readings go on while the window shows Now, and nobody sees them here.
  if (content_ && !isVisible()) {
    stale_ = true;
    return;
  }
  draw();
}

void PopoverView::draw() {
  stale_ = false;
  const Arguments current = arguments();
  if (content_ && hooks_.update) {
    hooks_.update(content_, current);
    return;
  }
  QWidget* fresh = hooks_.make(current);
  if (content_) {
    layout_->replaceWidget(content_, fresh);
    content_->deleteLater();
  } else {
    layout_->addWidget(fresh);
  }
  content_ = fresh;
}

void PopoverView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (services_.agents->needsDetection(services_.clock->now())) {
    services_.agents->detect();
  }
  emit shown();
}

void PopoverView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  emit closed();
}
