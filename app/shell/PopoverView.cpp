#include "app/shell/PopoverView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "app/AppSection.h"
#include "app/shell/ShellServices.h"
#include "app/shell/StatusItemController.h"
#include "ui/AgentHandOff.h"
#include "ui/AppModel.h"
#include "ui/LiveClock.h"

namespace {

PopoverView::ContentHooks& registeredHooks() {
  static PopoverView::ContentHooks hooks;
  return hooks;
}

QString text(const std::string& value) { return QString::fromStdString(value); }

// Stands in for the popover screen while the app has none: the tabs, the
// hero figure, the attention lines, the two buttons and the More menu, all
// wired to the same arguments.
class StandInContent final : public QWidget {
 public:
  explicit StandInContent(const PopoverView::Arguments& arguments) {
    setObjectName(QStringLiteral("popoverStandIn"));
    setFixedWidth(352);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    header_ = new QHBoxLayout();
    column->addLayout(header_);
    body_ = new QVBoxLayout();
    column->addLayout(body_);
    auto* buttons = new QHBoxLayout();
    details_ = new QPushButton(QStringLiteral("Details"), this);
    analyze_ = new QPushButton(this);
    analyze_->setObjectName(QStringLiteral("analyze"));
    buttons->addWidget(details_);
    buttons->addWidget(analyze_);
    column->addLayout(buttons);
    update(arguments);
  }

  void update(const PopoverView::Arguments& arguments) {
    arguments_ = arguments;
    clear(header_);
    clear(body_);
    for (const PopoverTab tab : {PopoverTab::now, PopoverTab::battery, PopoverTab::today}) {
      auto* button = new QToolButton(this);
      button->setText(text(std::string(PopoverTabs::title(tab))));
      button->setCheckable(true);
      button->setChecked(arguments.tab.get() == tab);
      button->setEnabled(!arguments.disabledTabs.contains(tab));
      connect(button, &QToolButton::clicked, this, [this, tab] { arguments_.tab.set(tab); });
      header_->addWidget(button);
    }
    header_->addStretch();
    auto* more = new QToolButton(this);
    more->setText(QStringLiteral("\u2026"));
    more->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(more);
    const PopoverView::Actions& actions = arguments.actions;
    menu->addAction(arguments.availableUpdate ? text("Update to " + *arguments.availableUpdate + "\u2026")
                                              : QStringLiteral("Check for Updates\u2026"),
                    this, [this] { arguments_.actions.checkForUpdates(); });
    menu->addAction(QStringLiteral("Settings\u2026"), this, [this] { arguments_.actions.openSettings(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    menu->addAction(QStringLiteral("Quit Quillmere"), this, [this] { arguments_.actions.quit(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    more->setMenu(menu);
    header_->addWidget(more);
    (void)actions;

    const bool history = arguments.tab.get() != PopoverTab::now && arguments.history;
    const PowerHeroContent& hero = history ? arguments.history->hero : arguments.now.hero;
    auto* figure = new QLabel(text(hero.label + " " + hero.value.value_or("\u2014") + " " + hero.unit), this);
    figure->setObjectName(QStringLiteral("hero"));
    body_->addWidget(figure);
    const std::vector<AttentionItem>& lines = history ? arguments.history->findings : arguments.now.attention;
    for (const AttentionItem& line : lines) {
      auto* row = new QPushButton(text(line.title + (line.value ? "  " + *line.value : "")), this);
      row->setFlat(true);
      const std::optional<std::string> finding = line.findingID;
      connect(row, &QPushButton::clicked, this, [this, finding] {
        if (finding) {
          arguments_.actions.openFinding(*finding);
        } else {
          arguments_.actions.openDetails();
        }
      });
      body_->addWidget(row);
    }

    details_->disconnect(this);
    analyze_->disconnect(this);
    connect(details_, &QPushButton::clicked, this, [this] { arguments_.actions.openDetails(); });
    connect(analyze_, &QPushButton::clicked, this, [this] { arguments_.actions.analyze(); });
    analyze_->setText(text(arguments.analyzeTitle));
    analyze_->setEnabled(arguments.now.canAnalyze || (arguments.history && !arguments.history->findings.empty()));
  }

 private:
  static void clear(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
      if (QWidget* widget = item->widget()) {
        widget->deleteLater();
      }
      delete item;
    }
  }

  PopoverView::Arguments arguments_;
  QHBoxLayout* header_;
  QVBoxLayout* body_;
  QPushButton* details_;
  QPushButton* analyze_;
};

PopoverView::ContentHooks standInHooks() {
  return {[](const PopoverView::Arguments& arguments) -> QWidget* { return new StandInContent(arguments); },
          [](QWidget* content, const PopoverView::Arguments& arguments) {
            static_cast<StandInContent*>(content)->update(arguments);
          }};
}

}  // namespace

void PopoverView::setContentHooks(ContentHooks hooks) { registeredHooks() = std::move(hooks); }

PopoverView::PopoverView(AppModel& model, ShellServices& services, std::function<void()> close, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint),
      model_(model),
      services_(services),
      close_(std::move(close)),
      layout_(new QVBoxLayout(this)),
      hooks_(registeredHooks().make ? registeredHooks() : standInHooks()) {
  setObjectName(QStringLiteral("popover"));
  setWindowTitle(QStringLiteral("Quillmere"));
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSizeConstraint(QLayout::SetFixedSize);

  // Whatever the content reads: the model's popover content, the request
  // counters aside, and the known newer release.
  connect(&model_, &AppModel::popoverContentChanged, this, &PopoverView::scheduleRender);
  connect(&model_, &AppModel::statusChanged, this, &PopoverView::scheduleRender);
  render();
}

PopoverView::~PopoverView() { alive_.cancel(); }

void PopoverView::showUnder(const QRect& anchor) {
  adjustSize();
  const QSize size = sizeHint().expandedTo(minimumSizeHint());
  QPoint at = anchor.isValid() ? QPoint(anchor.center().x() - size.width() / 2, anchor.bottom() + 1) : QCursor::pos();
  if (const QScreen* screen = QGuiApplication::screenAt(anchor.isValid() ? anchor.center() : at)) {
    const QRect available = screen->availableGeometry();
    // Above the icon when the tray sits at the bottom; always on screen.
    if (anchor.isValid() && at.y() + size.height() > available.bottom()) {
      at.setY(anchor.top() - size.height() - 1);
    }
    at.setX(std::clamp(at.x(), available.left(), std::max(available.left(), available.right() - size.width())));
    at.setY(std::clamp(at.y(), available.top(), std::max(available.top(), available.bottom() - size.height())));
  }
  move(at);
  show();
  raise();
  activateWindow();
}

PopoverView::Actions PopoverView::actions() {
  QPointer<PopoverView> self(this);
  AppModel* model = &model_;
  ShellServices* services = &services_;
  Actions actions;
  actions.openDetails = [self, model, services] {
    model->setSection(AppSection::now);
    if (self) {
      self->close_();
    }
    if (StatusItemController* controller = StatusItemController::current()) {
      controller->openWindow();
    }
    services->activate();
  };
  actions.analyze = [self] {
    if (self) {
      self->analyze();
    }
  };
  actions.openFinding = [self, model, services](const std::string& findingID) {
    model->setSection(AppSection::findings);
    model->findings().openFinding(findingID);
    if (self) {
      self->close_();
    }
    if (StatusItemController* controller = StatusItemController::current()) {
      controller->openWindow();
    }
    services->activate();
  };
  actions.openSettings = [self, services] {
    if (self) {
      self->close_();
    }
    if (StatusItemController* controller = StatusItemController::current()) {
      controller->openSettings();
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
  arguments.analyzeTitle = copied_ ? copiedTitle : analyzeTitle;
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
  const std::optional<AgentHarness> agent =
      services_.agents->open(model_.agentPrompt(), std::nullopt, model_.userStatePath());
  if (agent) {
    return;
  }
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

void PopoverView::scheduleRender() {
  if (renderScheduled_) {
    return;
  }
  renderScheduled_ = true;
  QMetaObject::invokeMethod(this, [this] {
    renderScheduled_ = false;
    render();
  }, Qt::QueuedConnection);
}

void PopoverView::render() {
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
