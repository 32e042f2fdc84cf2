/*
 * Tests the bridge between the app model, the status item controller and the window callbacks.
 * Each callback only appends a name to `opened`, so a test states which windows opened and in what
 * order. The launch window, the first-run welcome window and windows asked for by links or by the
 * tray menu are each checked. Each case must open them once, and only after start(). Link parsing
 * and queueing by LinkReceiver, before and after a model is attached, is tested at the end.
 */
#include "app/shell/AppBridge.h"

#include <QMenu>

#include <gtest/gtest.h>

#include "app/shell/LinkReceiver.h"
#include "app/shell/StatusItemController.h"
#include "tests/app/shell/ShellFixture.h"

namespace app_bridge_test {

using namespace shell_testing;

class AppBridgeTest : public ShellTest {
 protected:
  // The bridge is reset before the controller because it was given the controller's raw pointer.
  // The settle that follows lets queued work finish before the fixture goes away.
  ~AppBridgeTest() override {
    bridge.reset();
    controller.reset();
    settle();
  }

  AppBridge& start(LaunchOptions options, std::shared_ptr<CollectorController> collector = nullptr) {
    prepare(std::move(options), std::move(collector));
    return startBridge();
  }

  // The model and the status item, without the bridge.
  void prepare(LaunchOptions options, std::shared_ptr<CollectorController> collector = nullptr) {
    // Every test uses the same database path inside the temporary folder. A null collector leaves
    // the model without one.
    make(std::move(options), (dir / "d/quillmere.sqlite").string());
    model->setCollector(std::move(collector));
    controller =
        std::make_unique<StatusItemController>(*model, std::make_unique<FakeStatusItemBackend>(), services);
  }

  // Passing defaults lets the bridge remember, across bridges, which unavailable-collector cause
  // it has already shown. Null gives it no such memory.
  AppBridge& startBridge(UserDefaults* remembers = nullptr) {
    AppBridge::Windows windows;
    windows.defaults = remembers;
    windows.openWindow = [this](std::string_view id) { opened.push_back(std::string(id)); };
    windows.openSettings = [this] { opened.push_back("settings"); };
    windows.activate = [this] { opened.push_back("activate"); };
    bridge = std::make_unique<AppBridge>(*model, controller.get(), std::move(windows));
    // The bridge does its launch work after start(), and settling first means `opened` holds its
    // result when the caller reads it.
    bridge->start();
    settle();
    return *bridge;
  }

  std::vector<std::string> opened;
  std::unique_ptr<StatusItemController> controller;
  std::unique_ptr<AppBridge> bridge;
};

TEST_F(AppBridgeTest, LeavingTheCollectorAloneStillOpensTheLaunchWindowOnce) {
  LaunchOptions options;
  options.leavesCollector = true;
  options.openSection = AppSection::week;
  start(options, collectorWith(AgentRegistration::notRegistered, false));
  // With the collector left alone, the bridge makes no call at all to the fake collector system.
  EXPECT_EQ(system->takeCalls(), std::vector<std::string>{});
  EXPECT_EQ(opened, (std::vector<std::string>{"main"}));
  EXPECT_EQ(linesStartingWith("collector: left alone at launch (--leave-collector)"), 1u);
  EXPECT_EQ(linesStartingWith("opening the window at launch on week"), 1u);
  EXPECT_EQ(linesStartingWith("first run"), 0u);
  EXPECT_EQ(linesStartingWith("menu bar check: "), 1u);

  // Later changes do not open it again; a second start does nothing.
  model->setSection(AppSection::timeline);
  store->nextStatus = statusWith(kStart);
  model->refreshStatus();
  bridge->start();
  settle();
  EXPECT_EQ(opened, (std::vector<std::string>{"main"}));
}

TEST_F(AppBridgeTest, AFirstRunOpensTheWelcomeWindowWithoutTheMainOne) {
  // Default options with a collector never registered count as a first run. The welcome window
  // then opens in place of the main window.
  start({}, collectorWith(AgentRegistration::notRegistered, false));
  EXPECT_EQ(opened, (std::vector<std::string>{"first-run"}));
  EXPECT_EQ(linesStartingWith("first run: opening the welcome window"), 1u);
}

TEST_F(AppBridgeTest, ACollectorThatCannotBeSetUpStillOpensTheWelcomeWindow) {
  const std::string label = "app.quillmere.test.collector";
  // No user service manager; the app's place; both at once.
  for (const bool misplaced : {false, true}) {
    for (const bool noManager : {true, false}) {
      // The loops cover the three combinations in which at least one setup problem is present.
      if (!misplaced && !noManager) {
        continue;
      }
      auto collector = collectorWith(AgentRegistration::notRegistered, false, false, false,
                                     misplaced ? std::optional<std::string>("Move Quillmere.") : std::nullopt);
      if (noManager) {
        // This stands for a session where the service manager cannot be asked, which leaves the
        // collector unavailable.
        system->jobs[label] = JobLookup::couldNotAsk("No systemd user manager is running for this session.");
      }
      opened.clear();
      start({}, collector);
      EXPECT_EQ(model->collector()->state().kind, CollectorState::Kind::unavailable);
      EXPECT_EQ(opened, (std::vector<std::string>{"first-run"})) << misplaced << noManager;
      // The bridge and the job are cleared so the next combination starts from a fresh launch.
      bridge.reset();
      system->jobs.erase(label);
    }
  }
  // Once set up from this app, an unavailable collector opens nothing.
  collectorDefaults.setBool(CollectorController::wasSetUpKey, true);
  auto setUp = collectorWith(AgentRegistration::notRegistered, false);
  system->jobs[label] = JobLookup::couldNotAsk("No systemd user manager is running for this session.");
  opened.clear();
  start({}, setUp);
  EXPECT_TRUE(opened.empty());
}

TEST_F(AppBridgeTest, AnUnavailableCollectorOpensTheWelcomeWindowOncePerCauseAndTheTrayMenuOnRequest) {
  // Three launches over the same defaults: the window says why once, stays
  // closed at the next launch for the same reason, and opens for a new one.
  const struct {
    const char* problem;
    bool opens;
  } launches[] = {{"Move Quillmere out of /tmp.", true},
                  {"Move Quillmere out of /tmp.", false},
                  {"Move Quillmere off the removable disk.", true}};
  for (const auto& launch : launches) {
    // Each launch gets a new model and collector, but startBridge is given the same `defaults`.
    // This is what carries the remembered cause from one launch to the next.
    prepare({}, collectorWith(AgentRegistration::notRegistered, false, false, false, std::string(launch.problem)));
    opened.clear();
    startBridge(&defaults);
    ASSERT_EQ(model->collector()->state().kind, CollectorState::Kind::unavailable) << launch.problem;
    EXPECT_EQ(opened, launch.opens ? std::vector<std::string>{"first-run"} : std::vector<std::string>{})
        << launch.problem;
    bridge.reset();
  }
  // Only the repeated cause, the second launch, logs that the window said this before.
  EXPECT_EQ(linesStartingWith("first run: the welcome window said this before"), 1u);

  // The person can still ask for it from the tray menu.
  prepare({}, collectorWith(AgentRegistration::notRegistered, false, false, false,
                            std::string("Move Quillmere off the removable disk.")));
  opened.clear();
  startBridge(&defaults);
  EXPECT_TRUE(opened.empty());
  controller->showMenu();
  // The fake backend keeps the menu it was asked to show, so the test can search its actions.
  QMenu* menu = static_cast<FakeStatusItemBackend&>(controller->backend()).shownMenu;
  ASSERT_NE(menu, nullptr);
  QAction* setUp = nullptr;
  for (QAction* action : menu->actions()) {
    // Only a visible action with exactly this title counts; the character after "Collection" is an
    // ellipsis.
    if (action->isVisible() && action->text() == QStringLiteral("Set Up Collection\u2026")) {
      setUp = action;
    }
  }
  ASSERT_NE(setUp, nullptr);
  // Asking from the menu opens the welcome window even though the launch left it closed.
  setUp->trigger();
  EXPECT_EQ(opened, (std::vector<std::string>{"first-run"}));
}

TEST_F(AppBridgeTest, ARecordingCollectorAndNoControllerOpenNothing) {
  // A registered and recording collector opens nothing. A model with no collector at all, below,
  // opens nothing either.
  start({}, collectorWith(AgentRegistration::enabled, true));
  EXPECT_TRUE(opened.empty());
  bridge.reset();
  opened.clear();
  start({});
  EXPECT_TRUE(opened.empty());
}

TEST_F(AppBridgeTest, LinksOpenTheMainWindowOrSettingsAndBringTheAppForward) {
  start({});
  EXPECT_TRUE(model->open("quillmere://section/findings"));
  // open() accepts the link at once, but the windows open only once the event loop turns.
  EXPECT_TRUE(opened.empty());
  turn();
  EXPECT_TRUE(model->open("quillmere://section/settings"));
  turn();
  // A section link opens the main window and a settings link opens settings, and each is followed
  // by activate.
  EXPECT_EQ(opened, (std::vector<std::string>{"main", "activate", "settings", "activate"}));
  EXPECT_EQ(linesStartingWith("opening the window for a link on findings"), 1u);
}

TEST_F(AppBridgeTest, RequestsRaisedBeforeTheStartAreAnsweredOnceWhenItStarts) {
  LaunchOptions options;
  options.leavesCollector = true;
  options.openSection = AppSection::now;
  prepare(options);
  // The links of the command line, handled before the bridge exists.
  EXPECT_TRUE(model->open("quillmere://section/week"));
  EXPECT_TRUE(model->open("quillmere://section/findings"));
  EXPECT_TRUE(model->open("quillmere://section/settings"));
  turn();
  startBridge();
  // The launch window opens first, on the section the links left behind, which is findings. The
  // pending week and findings links are then answered by a single main plus activate, followed by
  // settings and activate.
  EXPECT_EQ(opened, (std::vector<std::string>{"main", "main", "activate", "settings", "activate"}));
  EXPECT_EQ(linesStartingWith("opening the window at launch on findings"), 1u);
  EXPECT_EQ(linesStartingWith("opening the window for a link on findings"), 1u);
  // Only later requests open again.
  opened.clear();
  // A second start() must not replay anything that was answered before.
  bridge->start();
  turn();
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(model->open("quillmere://section/week"));
  turn();
  EXPECT_EQ(opened, (std::vector<std::string>{"main", "activate"}));
}

TEST_F(AppBridgeTest, SettingsAtLaunchOpenOnceWithoutActivating) {
  LaunchOptions options;
  options.opensSettings = true;
  start(options);
  EXPECT_EQ(opened, (std::vector<std::string>{"settings"}));
}

TEST_F(AppBridgeTest, TheStatusItemsOpenersWorkOnlyOnceTheBridgeStarted) {
  make({}, (dir / "d/quillmere.sqlite").string());
  controller = std::make_unique<StatusItemController>(*model, std::make_unique<FakeStatusItemBackend>(), services);
  AppBridge::Windows windows;
  windows.openWindow = [this](std::string_view id) { opened.push_back(std::string(id)); };
  windows.openSettings = [this] { opened.push_back("settings"); };
  // Activation is not recorded in `opened` here, so the early calls below can only reach the
  // fixture's own call log.
  windows.activate = [] {};
  bridge = std::make_unique<AppBridge>(*model, controller.get(), std::move(windows));
  controller->openMainWindow();
  controller->openSettingsWindow();
  EXPECT_TRUE(opened.empty());
  // Before start(), the openers only activate the app, and both calls are seen in the fixture's
  // `calls`.
  EXPECT_EQ(calls, (std::vector<std::string>{"activate", "activate"}));
  bridge->start();
  controller->openMainWindow();
  controller->openSettingsWindow();
  EXPECT_EQ(opened, (std::vector<std::string>{"main", "settings"}));
}

class LinkReceiverTest : public AppModelTest {
 protected:
  // Only the receiver's lines and the section changes are kept, so the test can compare their
  // order.
  std::vector<std::string> linkLines() {
    std::vector<std::string> lines;
    for (const std::string& line : log.messages()) {
      if (line.starts_with("link") || line.starts_with("section")) {
        lines.push_back(line);
      }
    }
    return lines;
  }

  int activations = 0;
  // The callback counts activations; the receiver calls it once for each link it handles.
  LinkReceiver receiver{[this] { ++activations; }};
};

TEST_F(LinkReceiverTest, EarlyLinksWaitAndAreHandledInOrderWhenTheModelAttaches) {
  receiver.receive("quillmere://section/week");
  receiver.receive("quillmere://section/findings");
  // Links that arrive with no model attached are queued in arrival order.
  EXPECT_EQ(receiver.pending().size(), 2u);
  EXPECT_EQ(model, nullptr);
  make();
  receiver.attach(*model);
  EXPECT_TRUE(receiver.pending().empty());
  EXPECT_EQ(model->section(), AppSection::findings);
  EXPECT_EQ(activations, 2);
  // Both receipts come first. When the model attaches, each queued link changes the section and
  // then logs that it was handled.
  EXPECT_EQ(linkLines(), (std::vector<std::string>{"link received", "link received", "section week",
                                                   "link handled: quillmere://section/week", "section findings",
                                                   "link handled: quillmere://section/findings"}));
}

TEST_F(LinkReceiverTest, LaterLinksAreHandledAtOnceAndOnlyHandledOnesActivate) {
  make();
  receiver.attach(*model);
  receiver.receive("quillmere://section/timeline");
  EXPECT_EQ(model->section(), AppSection::timeline);
  // A link of another scheme is not handled, so the activation count stays at one.
  receiver.receive("https://example.com/");
  EXPECT_EQ(activations, 1);
  // Attaching again replays nothing.
  receiver.attach(*model);
  EXPECT_EQ(activations, 1);
  EXPECT_TRUE(receiver.isAttached());
}

TEST_F(LinkReceiverTest, TextsThatAreNoURLAreIgnored) {
  // Control characters never belong to a link, whichever path it came by.
  for (const std::string text : {"", "quillmere://section/no such", "://", "quillmere://a b",
                                 "quillmere://section/week\nquillmere://section/now", "quillmere://section/week\r",
                                 "quillmere://section/\tweek", "quillmere://section/week\x7f",
                                 "quillmere://section/week\u0085"}) {
    log.clear();
    receiver.receive(text);
    EXPECT_EQ(linkLines(), (std::vector<std::string>{"link ignored: not a URL"})) << text;
  }
  EXPECT_TRUE(receiver.pending().empty());
  // looksLikeLink is a static check, so a command-line option such as "--open-window" is told
  // apart from a link without a receiver.
  EXPECT_TRUE(LinkReceiver::looksLikeLink("quillmere://settings"));
  EXPECT_FALSE(LinkReceiver::looksLikeLink("--open-window"));
}

}  // namespace app_bridge_test
