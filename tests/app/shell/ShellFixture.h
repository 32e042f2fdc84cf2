#pragma once

// The shell's hosts on the app model fixture: a fake tray, recording desktop
// services, an agent hand-off over a fake workspace and clipboard, and
// collector controllers over the fake collector system on the virtual clock.

#include <QAction>
#include <QMenu>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/ShellServices.h"
#include "app/shell/StatusItemBackend.h"
#include "core/collector-support/CollectorPause.h"
#include "desktop/AppWorkspace.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/FakeCollectorSystem.h"
#include "tests/support/qt/TaskDriver.h"
#include "tests/ui/AppModelFixture.h"
#include "ui/foundations/agent/AgentHandOff.h"
#include "ui/foundations/agent/AgentHarness.h"
#include "ui/foundations/collector/CollectorController.h"
#include "ui/foundations/services/FileManager.h"
#include "ui/foundations/services/Pasteboard.h"

namespace shell_testing {

using namespace app_model_testing;

// Keeps whatever the controller sets. Setting button to false makes hasButton report that there is
// no tray. click forwards to onClick only when the controller has installed a handler, so clicking
// an unwired item does nothing.
class FakeStatusItemBackend final : public StatusItemBackend {
 public:
  bool button = true;
  QPixmap pixmap;
  QString toolTip;
  QRect place;
  // Not owned: it points at the menu last popped up and is only valid while that menu lives.
  QMenu* shownMenu = nullptr;
  int menusShown = 0;

  bool hasButton() const override { return button; }
  void setIcon(const QPixmap& image) override { pixmap = image; }
  void setToolTip(const QString& text) override { toolTip = text; }
  QRect geometry() const override { return place; }
  void popUpMenu(QMenu& menu) override {
    shownMenu = &menu;
    ++menusShown;
  }
  void click(Click click) {
    if (onClick) {
      onClick(click);
    }
  }
};

// Agents by the scheme of the link that probes them.
class FakeWorkspace final : public AppWorkspace {
 public:
  // Keyed by scheme, the text before the first colon of a URL.
  std::map<std::string, WorkspaceApp> handlers;
  bool linksOpen = true;
  std::vector<std::string> openedURLs;

  // Puts an application behind the scheme of the agent's probe link.
  void install(AgentHarness agent) {
    const std::string probe = AgentHarnesses::probeURL(agent);
    const std::string scheme = probe.substr(0, probe.find(':'));
    handlers[scheme] = WorkspaceApp{"/apps/" + scheme + ".desktop", scheme, std::nullopt};
  }

  std::optional<WorkspaceApp> applicationToOpen(const std::string& url) const override {
    // Uses the same cut as install, so a link resolves exactly when its scheme was installed.
    const auto found = handlers.find(url.substr(0, url.find(':')));
    return found == handlers.end() ? std::nullopt : std::optional<WorkspaceApp>(found->second);
  }
  bool openURL(const std::string& url) override {
    // Every URL is recorded even when linksOpen is false, so a test can see an attempt that
    // failed.
    openedURLs.push_back(url);
    return linksOpen;
  }
  bool openApplication(const std::string&) override { return true; }
  std::optional<std::string> icon(const std::string&) const override { return std::nullopt; }
  std::string version(const std::string&) const override { return "0"; }
};

class FakePasteboard final : public Pasteboard {
 public:
  // Keeps every text in order, not only the latest.
  std::vector<std::string> texts;
  void setText(const std::string& text) override { texts.push_back(text); }
};

// The menu as lines: each title, "-" for a separator, the shortcut after a
// tab and " (disabled)" for a disabled item; hidden items are left out.
inline std::vector<std::string> menuLines(const QMenu& menu) {
  std::vector<std::string> lines;
  for (const QAction* action : menu.actions()) {
    // Hidden actions are skipped before the separator test, so hidden separators are dropped too.
    if (!action->isVisible()) {
      continue;
    }
    if (action->isSeparator()) {
      lines.emplace_back("-");
      continue;
    }
    std::string line = action->text().toStdString();
    if (!action->shortcut().isEmpty()) {
      // The shortcut comes before the disabled marker, e.g. "Settings…\tCtrl+," or "Pause
      // Collection (disabled)".
      line += "\t" + action->shortcut().toString().toStdString();
    }
    if (!action->isEnabled()) {
      line += " (disabled)";
    }
    lines.push_back(line);
  }
  return lines;
}

class ShellTest : public AppModelTest {
 protected:
  ShellTest() {
    // Every service that acts appends a fixed phrase to calls, and tests compare that list, so the
    // phrases are part of what tests expect.
    services.agents = &agents;
    services.defaults = &defaults;
    services.fileManager = &FileManager::standard();
    services.clock = clock;
    services.home = (dir / "home").string();
    services.bundlePath = (dir / "Quillmere.app").string();
    services.activate = [this] { calls.push_back("activate"); };
    services.quit = [this] { calls.push_back("quit"); };
    services.checkForUpdates = [this] { calls.push_back("check for updates"); };
    // The date passed in is ignored. Only the fact that a probe happened is recorded.
    services.probeUpdates = [this](Date) { calls.push_back("probe updates"); };
    // No update is ever reported available.
    services.availableUpdate = [] { return std::optional<std::string>(); };
    services.makeUpdateMenuItem = [](QObject* parent) {
      return new QAction(QStringLiteral("Check for Updates\u2026"), parent);
    };
    services.loginItemState = [this] { return loginItem; };
    services.setLoginItem = [this](bool enabled) {
      calls.push_back(enabled ? "login item on" : "login item off");
      // Stores the new state, so a later loginItemState call returns what was just set.
      loginItem = enabled ? LoginItemState::enabled : LoginItemState::disabled;
      return loginItem;
    };
    services.openLoginItems = [this] { calls.push_back("open login items"); };
    services.revealFile = [this](const std::string& path) { calls.push_back("reveal " + path); };
    services.sayNotDone = [this](const std::string& title, const std::string& why) {
      calls.push_back("say " + title + ": " + why);
    };
    services.openURL = [this](const std::string& url) { calls.push_back("open " + url); };
  }

  // A controller over the fake system in the state its facts give, refreshed.
  std::shared_ptr<CollectorController> collectorWith(AgentRegistration registration, bool running,
                                                     bool paused = false, bool otherBuild = false,
                                                     std::optional<std::string> locationProblem = std::nullopt) {
    CollectorAgentConfiguration configuration;
    configuration.plistName = "t.plist";
    configuration.label = "app.quillmere.test.collector";
    configuration.collectorPath = (dir / "Quillmere.app/Contents/Helpers/quillmered").string();
    configuration.commandLinePath = (dir / "Quillmere.app/Contents/Helpers/quillmere").string();
    configuration.databasePath = (dir / "d/q.sqlite").string();
    LegacyCollector legacy;
    legacy.label = "app.quillmere.test.no-script-agent";
    legacy.plistPath = (dir / "d/no-script-agent/agent.plist").string();
    legacy.linkDirectory = (dir / "d/no-script-agent").string();
    system->registered = registration;
    // When running, the fake reports a job under the label. otherBuild gives it a build id that
    // differs from the bundled one, so the controller sees another build. This assumes
    // system->bundled holds a value.
    if (running) {
      system->setJob(configuration.label, FakeCollectorSystem::runningJob());
      system->running = otherBuild ? std::string("99999999-2222-3333-4444-555555555555") : *system->bundled;
    }
    const std::string marker = CollectorPause::markerPath(configuration.databasePath);
    if (paused) {
      testing_support::writeFile(marker, "paused");
    } else {
      // The marker's presence is what paused means here, so it is removed when not paused,
      // clearing one left by an earlier call in the same test.
      std::filesystem::remove(marker);
    }
    // An ended collector is gone from the service manager.
    system->afterCall = [this, label = configuration.label](const std::string& call) {
      if (call.starts_with("terminate") || call.starts_with("bootout")) {
        system->setJob(label, std::nullopt);
      }
    };
    // sleepOn(clock) makes the controller's waits run on the virtual clock, which settle and
    // runOnClock advance.
    auto controller = std::make_shared<CollectorController>(
        configuration, legacy, (dir / "home").string(), std::nullopt, locationProblem, system, FileManager::standard(),
        collectorDefaults, CollectorController::sleepOn(clock));
    // EXPECT rather than ASSERT, so a failed refresh is reported while the controller is still
    // returned.
    EXPECT_TRUE(testing_support::runOnClock(controller->refresh(), *clock));
    // Drops the calls made by this refresh, so tests see only what follows.
    system->takeCalls();
    return controller;
  }

  // Makes an agent that the workspace reports installed.
  void installCodex() { workspace->install(AgentHarness::codex); }

  // Lets the event loop and 60 s of virtual time run (less than the
  // menu-bar check's pause), in steps of half a second.
  void settle() {
    turn();
    // 120 steps of 500 ms make the 60 s.
    for (int i = 0; i < 120; ++i) {
      clock->advance(std::chrono::milliseconds(500));
      turn();
    }
  }

  size_t linesStartingWith(const std::string& prefix) {
    size_t count = 0;
    // Counts log messages starting with prefix, e.g. one per popover shown.
    for (const std::string& line : log.messages()) {
      count += line.starts_with(prefix) ? 1 : 0;
    }
    return count;
  }

  // Declared before the members whose initialisers use it, so the temporary directory exists when
  // agents is built. Keep that order.
  testing_support::TempDir dir;
  std::shared_ptr<FakeCollectorSystem> system = std::make_shared<FakeCollectorSystem>();
  UserDefaults collectorDefaults;
  std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
  std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
  // Reads clock->now() at each call, so the hand-off follows virtual time as it advances.
  AgentHandOff agents{workspace, pasteboard, defaults,
                      AgentHandOff::Options{(dir / "home").string(), [this] { return clock->now(); }}};
  LoginItemState loginItem = LoginItemState::disabled;
  std::vector<std::string> calls;
  // Filled in the constructor body. It holds pointers to agents and defaults, which must outlive
  // it.
  ShellServices services;
};

}  // namespace shell_testing
