// Each pop-up of the windows opened near the bottom and right edges of a real
// X screen (Xvfb with openbox and a tray host along the bottom or the top,
// started around this program by popup-shots): the prompt preview, the agent
// menu, the popover's "…" menu, the Settings sheets, the update dialog and
// the real app's popover under its tray icon. Each must lie wholly inside the
// screen's available area; a screenshot of each goes to the folder given.
// The app's own popover, made in this process under its icon in the tray,
// with a tall Now tab ("Not recording", four apps and "Everything else", three
// findings), must keep its tabs and its buttons on the screen, and its tabs
// in one place while the tabs are switched, light and dark. Exit status 0
// when all hold, 1 otherwise, 77 without an X display.

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/PopoverView.h"
#include "app/shell/QuillmereApp.h"
#include "app/shell/StatusItemController.h"
#include "app/shell/Updates.h"
#include "core/storage/StoreWriter.h"
#include "design/AgentButton.h"
#include "design/Buttons.h"
#include "design/DesignStyle.h"
#include "design/DesktopAppearance.h"
#include "design/SegmentedTabs.h"
#include "platform/ProcessEnvironment.h"
#include "screens/FindingDetailCard.h"
#include "screens/FindingsScreen.h"
#include "screens/PopoverMenu.h"
#include "screens/PopoverScreen.h"
#include "screens/PopoverTabControl.h"
#include "screens/SettingsScreen.h"
#include "screens/fixtures/Fixtures.h"
#include "screens/fixtures/FindingsFixtures.h"
#include "screens/gallery/GalleryEntry.h"
#include "tests/smoke/IsolatedHome.h"
#include "tests/ui/BatteryMinutes.h"
#include "ui/foundations/program/LaunchOptions.h"

namespace {

QString out;
int failures = 0;

void settle(int milliseconds = 400) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
}

QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// Saves the whole screen and checks that `popup`'s frame lies inside the
// available area.
void shoot(const std::string& name, const QRect& frame) {
  settle();
  const QString path = out + QStringLiteral("/%1.png").arg(QString::fromStdString(name));
  QGuiApplication::primaryScreen()->grabWindow(0).save(path);
  const bool inside = available().contains(frame);
  std::printf("%s: %d,%d %dx%d in %d,%d %dx%d: %s (%s)\n", name.c_str(), frame.x(), frame.y(), frame.width(),
              frame.height(), available().x(), available().y(), available().width(), available().height(),
              inside ? "inside" : "OUTSIDE", path.toStdString().c_str());
  if (!inside) {
    ++failures;
  }
}

// A top-level window with `content`, its frame against the bottom right
// corner of the available area.
QWidget* cornerWindow(QWidget* content, QSize size, const QString& title) {
  content->setWindowTitle(title);
  content->resize(size);
  content->show();
  settle(600);
  const QRect frame = content->frameGeometry();
  const QRect area = available();
  content->move(area.right() - frame.width() + 1 + (content->x() - frame.x()),
                area.bottom() - frame.height() + 1 + (content->y() - frame.y()));
  settle(600);
  return content;
}

FindingsActions findingsActions() {
  FindingsActions actions;
  actions.prompt = [](const std::string& id) {
    std::string prompt = "Investigate the finding " + id + ".\n";
    for (int line = 0; line < 30; ++line) {
      prompt += "Line " + std::to_string(line) + " of the prompt the agent is given.\n";
    }
    return prompt;
  };
  actions.agents = {{QStringLiteral("claude-code"), QStringLiteral("Claude Code"), std::nullopt},
                    {QStringLiteral("codex"), QStringLiteral("Codex"), std::nullopt}};
  actions.preferredAgentID = QStringLiteral("claude-code");
  return actions;
}

void findingsPopups() {
  auto* screen = new FindingsScreen({Fixtures::findingsList(), Fixtures::longTextsDetail(),
                                     heldBinding(FindingsFilter::all()),
                                     heldBinding(std::optional<std::string>("disk-long")), std::nullopt, {}, false,
                                     findingsActions()});
  cornerWindow(screen, {1000, 700}, QStringLiteral("Quillmere"));
  FindingDetailCard* card = screen->detailCard();
  // The "Preview prompt" link scrolled to the bottom edge of the window.
  for (QScrollArea* scroll : screen->findChildren<QScrollArea*>()) {
    if (scroll->isAncestorOf(card)) {
      scroll->ensureWidgetVisible(card->findChild<QWidget*>(), 0, 0);
    }
  }
  for (QAbstractButton* link : card->findChildren<QAbstractButton*>()) {
    if (link->text().startsWith(QStringLiteral("Preview prompt"))) {
      for (QScrollArea* scroll : screen->findChildren<QScrollArea*>()) {
        if (scroll->isAncestorOf(link)) {
          scroll->ensureWidgetVisible(link, 0, 8);
        }
      }
    }
  }
  settle();
  card->setShowsPrompt(true);
  shoot("prompt-preview-bottom-right", card->promptPreview()->frameGeometry());
  card->setShowsPrompt(false);

  if (OpenInAgentButton* agent = card->agentButton()) {
    QToolButton* arrow = nullptr;
    for (QToolButton* button : agent->findChildren<QToolButton*>()) {
      if (button->menu() != nullptr) {
        arrow = button;
      }
    }
    QMenu* menu = agent->menu();
    if (menu != nullptr) {
      QWidget* at = arrow != nullptr ? static_cast<QWidget*>(arrow) : agent;
      menu->popup(at->mapToGlobal(QPoint(0, at->height())));
      shoot("agent-menu-bottom-right", menu->frameGeometry());
      menu->hide();
    }
  }
  screen->close();
  screen->deleteLater();
}

void popoverMenu() {
  PopoverActions actions = PopoverActions::none();
  actions.checkForUpdates = [] {};
  auto* screen = new PopoverScreen({heldBinding(PopoverTab::now), Fixtures::popoverNow(), std::nullopt, {},
                                    "Analyze with agent", actions, heldBinding(NowRange::oneHour), std::nullopt,
                                    std::nullopt});
  cornerWindow(screen, screen->sizeHint(), QStringLiteral("Popover"));
  screen->menu()->click();
  shoot("popover-more-menu-bottom-right", screen->menu()->menu()->frameGeometry());
  screen->menu()->menu()->hide();
  screen->close();
  screen->deleteLater();
}

void settingsSheets() {
  auto* screen = new SettingsScreen(SettingsContent{}, SettingsControls::sample());
  cornerWindow(screen, {SettingsScreen::formWidth, SettingsScreen::minimumFormHeight}, QStringLiteral("Settings"));
  for (QPushButton* button : screen->findChildren<QPushButton*>()) {
    if (button->text() == QStringLiteral("Uninstall Quillmere\u2026")) {
      button->click();
    }
  }
  settle(800);
  if (QDialog* sheet = screen->uninstallSheet()) {
    shoot("settings-uninstall-sheet-bottom-right", sheet->frameGeometry());
    sheet->reject();
  } else {
    std::printf("settings-uninstall-sheet: did not open\n");
    ++failures;
  }
  settle();
  for (QPushButton* button : screen->findChildren<QPushButton*>()) {
    if (button->text() == QStringLiteral("Install\u2026")) {
      button->click();
      break;
    }
  }
  settle(800);
  if (QDialog* sheet = screen->guidePreviewSheet()) {
    shoot("settings-guide-sheet-bottom-right", sheet->frameGeometry());
    sheet->reject();
  }
  screen->close();
  screen->deleteLater();
}

// The update dialog of "Check for Updates…" in a build without the update
// component, its text inside its frame with a margin on every side. The
// command returns while the dialog shows.
void updateDialog() {
  Updates::shared().checkForUpdates(nullptr);
  settle(800);
  bool shown = false;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(window); box != nullptr && box->isVisible()) {
      shown = true;
      const QRect frame = box->frameGeometry();
      shoot("update-dialog", frame);
      QRect text;
      for (QLabel* label : box->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty()) {
          text |= QRect(label->mapTo(box, QPoint()), label->size());
        }
      }
      const QRect inner = box->rect().marginsRemoved(QMargins(16, 16, 16, 16));
      const bool margins = inner.contains(text);
      std::printf("update dialog: text %d,%d %dx%d in %dx%d: %s\n", text.x(), text.y(), text.width(), text.height(),
                  box->width(), box->height(), margins ? "with margins" : "AT THE BORDER");
      if (!margins) {
        ++failures;
      }
      box->accept();
    }
  }
  if (!shown) {
    std::printf("update dialog: NOT SHOWN\n");
    ++failures;
  }
  settle(200);
}

// What the app's popover shows in a busy moment: "Not recording", four apps
// and "Everything else" using CPU, three findings.
PopoverNowContent busyNow() {
  PopoverNowContent now = Fixtures::popoverNow();
  now.notice = StateMessage{"Not recording",
                            "History is not being recorded. Settings \u203A Collector says why and starts it again.",
                            "pause.circle", std::nullopt};
  now.energy.title = "Using CPU now";
  now.attention.push_back({"disk", "internaldrive", "Heavy disk writes", "2.1 GB", "f2"});
  return now;
}

PopoverScreen::Fields busyFields(const PopoverView::Arguments& arguments) {
  std::optional<PopoverHistoryContent> history;
  if (arguments.tab.get() == PopoverTab::battery) {
    history = Fixtures::batteryHistory();
  } else if (arguments.tab.get() == PopoverTab::today) {
    history = Fixtures::todayHistory();
  }
  return {arguments.tab,       busyNow(),           history, {}, arguments.analyzeTitle, arguments.actions,
          arguments.nowRange, arguments.previewHover, arguments.availableUpdate};
}

QRect globalRect(const QWidget* widget) { return {widget->mapToGlobal(QPoint()), widget->size()}; }

// The app's popover, in this process, opened from its icon in the tray: on
// each tab the tabs and the buttons lie inside the available area, and the
// tabs stay where they were when it opened.
void appTrayPopover(const std::string& edge) {
  QTemporaryDir folder;
  const std::string database = folder.filePath(QStringLiteral("d/q.sqlite")).toStdString();
  QDir().mkpath(folder.filePath(QStringLiteral("d")));
  const int64_t now = QDateTime::currentSecsSinceEpoch();
  // An hour of readings: the history tabs can be chosen.
  StoreWriter(database).append(batteryMinutes(now - 3700, 60, 12.0, 0.1));
  PopoverView::setContentHooks(
      {[](const PopoverView::Arguments& arguments) -> QWidget* { return new PopoverScreen(busyFields(arguments)); },
       [](QWidget* content, const PopoverView::Arguments& arguments) {
         static_cast<PopoverScreen*>(content)->setFields(busyFields(arguments));
       },
       [](const PopoverView::Arguments& arguments) { return PopoverScreen::naturalHeight(busyFields(arguments)); }});
  const LaunchOptions options = LaunchOptions::parse({"--leave-collector", "--db", database}, folder.path().toStdString());
  auto app = std::make_unique<QuillmereApp>(
      QuillmereApp::Launch{options, folder.path().toStdString(), platform::processEnvironment(), std::nullopt});
  // The tray takes the icon.
  settle(3000);
  for (const auto& [appearance, look] : {std::pair{Appearance::light, "light"}, std::pair{Appearance::dark, "dark"}}) {
    DesktopAppearance::apply(appearance);
    StatusItemController& item = app->statusItem();
    item.togglePopover();
    settle(1000);
    auto* screen = qobject_cast<PopoverScreen*>(item.popover().content());
    if (!item.isPopoverShown() || screen == nullptr) {
      std::printf("tray popover (%s): did not open\n", edge.c_str());
      ++failures;
      break;
    }
    std::optional<QRect> firstTabs;
    for (const PopoverTab tab : {PopoverTab::now, PopoverTab::battery, PopoverTab::today, PopoverTab::now}) {
      screen->tabControl()->control()->segmentButton(int(tab))->click();
      settle(800);
      const std::string name = "tray-popover-" + edge + "-" + std::string(toString(tab)) + "-" + look;
      shoot(name, item.popover().frameGeometry());
      const QRect tabs = globalRect(screen->tabControl());
      const QRect buttons = globalRect(screen->detailsButton()) | globalRect(screen->analyzeButton());
      const bool whole = available().contains(tabs) && available().contains(buttons) &&
                         item.popover().geometry().contains(buttons) && item.popover().geometry().contains(tabs);
      const bool still = !firstTabs || *firstTabs == tabs;
      std::printf("%s: tabs %d,%d %dx%d, buttons %d,%d %dx%d: %s, %s\n", name.c_str(), tabs.x(), tabs.y(), tabs.width(),
                  tabs.height(), buttons.x(), buttons.y(), buttons.width(), buttons.height(),
                  whole ? "on the screen" : "OFF THE SCREEN", still ? "tabs in place" : "TABS MOVED");
      if (!whole || !still) {
        ++failures;
      }
      if (!firstTabs) {
        firstTabs = tabs;
      }
    }
    item.closePopover();
    settle();
  }
  DesktopAppearance::apply(Appearance::light);
  app.reset();
  PopoverView::setContentHooks({});
  settle();
}

// The real app with its popover open under the tray icon at the bottom right.
void appPopover(const QString& program) {
  QTemporaryDir folder;
  const QProcessEnvironment environment = isolatedHomeEnvironment(folder);
  QProcess app;
  app.setProcessEnvironment(environment);
  app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  app.start(program, {"--leave-collector", "--db", folder.filePath(QStringLiteral("d/q.sqlite")),
                      "--debug-show-popover"});
  if (!app.waitForStarted(10000)) {
    std::printf("app popover: the app did not start\n");
    ++failures;
    return;
  }
  // The popover is the app's frameless window; xwininfo names its frame.
  QRect frame;
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 60000 && frame.isNull()) {
    settle(1000);
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {"-root", "-tree"});
    info.waitForFinished(10000);
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split('\n')) {
      // Lines such as: 0x1e0000b "Quillmere": ("Quillmere" "Quillmere")  352x555+1010+189  +1010+189
      // Its title is "Quillmere"; the tray icon's window is far smaller.
      if (line.contains(QStringLiteral("\"Quillmere\":"))) {
        const QStringList parts = line.simplified().split(' ');
        for (const QString& part : parts) {
          const QStringList size = part.split(QRegularExpression(QStringLiteral("[x+]")));
          if (size.size() == 4 && part.contains('x') && part.count('+') == 2 && size[0].toInt() > 200) {
            frame = QRect(size[2].toInt(), size[3].toInt(), size[0].toInt(), size[1].toInt());
          }
        }
      }
    }
  }
  if (frame.isNull()) {
    std::printf("app popover: no popover window found\n");
    ++failures;
  } else {
    shoot("app-popover-under-bottom-tray", frame);
  }
  app.kill();
  app.waitForFinished(10000);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::fprintf(stderr, "popup shots: skipped, no X display (run it with tests/smoke/popup-shots)\n");
    return 77;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  // The app made in this process keeps its settings and files in a home of
  // its own.
  QTemporaryDir home;
  for (const auto& [name, below] : {std::pair{"HOME", ""}, std::pair{"XDG_CONFIG_HOME", "/config"},
                                    std::pair{"XDG_DATA_HOME", "/data"}, std::pair{"XDG_STATE_HOME", "/state"}}) {
    qputenv(name, (home.path() + QString::fromLatin1(below)).toLocal8Bit());
  }
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  DesignStyle::install();
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <Quillmere program> <folder for the screenshots> <tray edge: bottom or top>\n",
                 argv[0]);
    return 2;
  }
  out = QString::fromLocal8Bit(argv[2]);
  const std::string edge = argv[3];
  QDir().mkpath(out);
  settle(1000);
  if (edge == "bottom") {
    findingsPopups();
    popoverMenu();
    settingsSheets();
    updateDialog();
    appPopover(QString::fromLocal8Bit(argv[1]));
  }
  appTrayPopover(edge);
  std::printf("popup shots: %d outside the screen\n", failures);
  return failures == 0 ? 0 : 1;
}
