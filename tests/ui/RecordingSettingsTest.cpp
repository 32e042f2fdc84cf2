// The Settings window's collector, command-line and guide rows, read from a
// collector controller over a fake collector system and a temporary home.

#include "ui/features/settings/RecordingSettings.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"
#include "tests/support/qt/FakeCollectorSystem.h"
#include "ui/foundations/collector/CollectorController.h"
#include "ui/foundations/services/FileManager.h"
#include "ui/foundations/services/UserDefaults.h"

namespace recording_settings_test {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeFile;
using Kind = CollectorState::Kind;
using Action = RecordingSettings::Action;
using GuideState = AgentGuideFile::State;

// Builds a CollectorController whose paths all lie in a temporary directory, over a fake collector
// system. Its sleep queues the wake callback instead of waiting, so each test decides when every
// sleep ends.
class RecordingSettingsTest : public ::testing::Test {
 protected:
  RecordingSettingsTest() {
    configuration.plistName = "t.plist";
    configuration.label = "app.quillmere.test.collector";
    configuration.collectorPath = (dir / "Quillmere.app/Contents/Helpers/quillmered").string();
    configuration.commandLinePath = (dir / "Quillmere.app/Contents/Helpers/quillmere").string();
    configuration.databasePath = (dir / "home/Library/Application Support/Quillmere/quillmere.sqlite").string();
    legacy.label = "app.quillmere.collector";
    // The legacy agent's plist lies outside the home; writing a file at this path is what makes it
    // present later.
    legacy.plistPath = (dir / "LaunchAgents/app.quillmere.collector.plist").string();
    legacy.linkDirectory = (dir / "home/.local/bin").string();
    // The sleep function ignores the duration and only keeps the callback in sleepers, so nothing
    // resumes until wakeSleepers runs.
    controller = std::make_unique<CollectorController>(
        configuration, legacy, home(), std::nullopt, std::nullopt, system, FileManager::standard(), defaults,
        [this](std::chrono::nanoseconds, std::function<void()> done) { sleepers.push_back(std::move(done)); });
  }

  // Settings show paths under this home with a leading ~/, as the expected ~/.local/bin paths
  // show.
  std::string home() const { return (dir / "home").string(); }

  // Runs the operation, waking each of its sleeps at once.
  void drive(Task task) {
    bool finished = false;
    TaskRunning::run(std::move(task), [&finished] { finished = true; });
    // Each turn wakes the queued sleeps and then lets Qt deliver posted events. The 1000-turn
    // bound stops a task that never ends, and the assertion then reports it.
    for (int turn = 0; !finished && turn < 1000; ++turn) {
      wakeSleepers();
      QCoreApplication::processEvents();
    }
    ASSERT_TRUE(finished);
  }
  void wakeSleepers() {
    // Swapping first means a woken task that sleeps again queues into a fresh list. It then waits
    // for the next turn instead of growing the list being walked.
    std::vector<std::function<void()>> waking;
    waking.swap(sleepers);
    for (auto& wake : waking) {
      wake();
    }
  }

  TempDir dir;
  CollectorAgentConfiguration configuration;
  LegacyCollector legacy;
  std::shared_ptr<FakeCollectorSystem> system = std::make_shared<FakeCollectorSystem>();
  UserDefaults defaults;
  std::vector<std::function<void()>> sleepers;
  // The controller is declared last, so it is built after the members handed to it and destroyed
  // before them.
  std::unique_ptr<CollectorController> controller;
};

// Maps each collector state to the label and action of the settings' main button; the unavailable
// and started-outside states get no button.
TEST(RecordingSettingsActionTest, PrimaryActionByState) {
  struct Case {
    CollectorState state;
    std::optional<std::pair<std::string, Action>> action;
  };
  const std::vector<Case> table{
      {CollectorState::stopped(std::nullopt), std::pair{std::string("Start"), Action::start}},
      {CollectorState::stopped(78), std::pair{std::string("Start"), Action::start}},
      {CollectorState::of(Kind::firstRun), std::pair{std::string("Start Recording"), Action::start}},
      {CollectorState::of(Kind::notRegistered), std::pair{std::string("Start Recording"), Action::start}},
      {CollectorState::of(Kind::recording), std::pair{std::string("Pause"), Action::pause}},
      {CollectorState::of(Kind::starting), std::pair{std::string("Pause"), Action::pause}},
      {CollectorState::of(Kind::paused), std::pair{std::string("Resume"), Action::resume}},
      {CollectorState::of(Kind::needsApproval), std::pair{std::string("Open Service Folder…"), Action::openLoginItems}},
      {CollectorState::of(Kind::outdated), std::pair{std::string("Restart"), Action::restart}},
      {CollectorState::unavailable("No collector."), std::nullopt},
      {CollectorState::startedOutside("Not installed."), std::nullopt},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.state.title());
    RecordingSettings settings;
    settings.state = c.state;
    EXPECT_EQ(settings.primaryAction(), c.action);
    // With no activity, the detail line is the state's own explanation.
    EXPECT_EQ(settings.detail(), c.state.explanation());
    // The "Not recording" notice says Settings starts it again exactly where they do.
    EXPECT_EQ(c.state.canStart(),
              c.action && c.action->second != Action::pause && c.action->second != Action::openLoginItems);
    // Any activity in progress hides the button and takes the detail's place, whatever the state.
    settings.activity = "Starting…";
    EXPECT_EQ(settings.primaryAction(), std::nullopt);
    EXPECT_EQ(settings.detail(), "Starting…");
  }
}

// sample is one fixed value: recording, the link installed, one guide installed and no legacy
// agent. Each call returns the same object.
TEST(RecordingSettingsActionTest, Sample) {
  const RecordingSettings& sample = RecordingSettings::sample();
  EXPECT_EQ(sample.state, CollectorState::of(Kind::recording));
  EXPECT_EQ(sample.activity, std::nullopt);
  EXPECT_EQ(sample.error, std::nullopt);
  EXPECT_FALSE(sample.legacyInstalled);
  EXPECT_EQ(sample.commandLine.kind, CommandLineLink::State::Kind::installed);
  EXPECT_EQ(sample.commandLinePath, "~/.local/bin/quillmere");
  // The texts are the ones a link for the home "/home/you" would give, to a
  // bundle installed under /usr/local.
  const CommandLineLink link =
      CommandLineLink::make("/usr/local/lib/quillmere/Quillmere.app/Contents/Helpers/quillmere", "/home/you");
  EXPECT_EQ(sample.commandLineManual, link.manualCommand());
  EXPECT_EQ(sample.commandLinePathHint, link.pathHint());
  EXPECT_EQ(sample.guides, (std::vector<RecordingSettings::GuideRow>{
                               {"claudeCode", "Claude Code", "~/.claude/skills/quillmere/SKILL.md", GuideState::installed},
                               {"codex", "Codex", "~/.codex/skills/quillmere/SKILL.md", GuideState::notInstalled}}));
  EXPECT_TRUE(sample.uninstall.removesCommandLineLink);
  EXPECT_EQ(sample.uninstall.guides, std::vector<std::string>{"~/.claude/skills/quillmere/SKILL.md"});
  EXPECT_FALSE(sample.uninstall.removesLegacyAgent);
  EXPECT_EQ(sample.uninstall.dataFolder, "~/.local/share/Quillmere");
  EXPECT_EQ(sample.uninstall.logFolder, "~/.local/state/Quillmere");
  EXPECT_EQ(sample.primaryAction(), (std::pair{std::string("Pause"), Action::pause}));
  EXPECT_EQ(&sample, &RecordingSettings::sample());
}

// A fresh controller over an unregistered fake system reads as first run. The home has no link and
// no agent folders yet, so there are no guide rows.
TEST_F(RecordingSettingsTest, ReadsTheControllerAndTheHome) {
  RecordingSettings settings = RecordingSettings::make(*controller);
  EXPECT_EQ(settings.state, CollectorState::of(Kind::firstRun));
  EXPECT_EQ(settings.primaryAction(), (std::pair{std::string("Start Recording"), Action::start}));
  EXPECT_EQ(settings.commandLine.kind, CommandLineLink::State::Kind::missing);
  EXPECT_EQ(settings.commandLinePath, "~/.local/bin/quillmere");
  EXPECT_EQ(settings.commandLineManual, controller->commandLineLink().manualCommand());
  EXPECT_EQ(settings.commandLinePathHint, "export PATH=\"$HOME/.local/bin:$PATH\"");
  EXPECT_TRUE(settings.guides.empty());
  EXPECT_EQ(settings.uninstall, controller->uninstallPlan());
  EXPECT_FALSE(settings.legacyInstalled);

  // Only the agents whose folders exist get a guide row.
  fs::create_directories(dir / "home/.codex");
  settings = RecordingSettings::make(*controller);
  EXPECT_EQ(settings.guides, (std::vector<RecordingSettings::GuideRow>{
                                 {"codex", "Codex", "~/.codex/skills/quillmere/SKILL.md", GuideState::notInstalled}}));
  // A file already at the guide's path with other content reads as occupied. The rows keep a fixed
  // order, so the new row comes first and the earlier one second.
  writeFile(dir / "home/.claude/skills/quillmere/SKILL.md", "# my own skill\n");
  settings = RecordingSettings::make(*controller);
  ASSERT_EQ(settings.guides.size(), 2u);
  EXPECT_EQ(settings.guides[0], (RecordingSettings::GuideRow{"claudeCode", "Claude Code",
                                                             "~/.claude/skills/quillmere/SKILL.md", GuideState::occupied}));
  EXPECT_EQ(settings.guides[1].id, "codex");

  // The older collector is offered for removal only beside an enabled service.
  writeFile(legacy.plistPath, "x");
  // With only the plist written and the service not enabled, the legacy agent stays hidden.
  drive(controller->refresh());
  EXPECT_FALSE(RecordingSettings::make(*controller).legacyInstalled);
  // Registering the service with a running job, and setting the running collector to the bundled
  // one, makes the state recording. Now the legacy agent shows, and the uninstall plan removes it.
  system->registered = AgentRegistration::enabled;
  system->setJob(configuration.label, FakeCollectorSystem::runningJob());
  system->running = system->bundled;
  drive(controller->refresh());
  settings = RecordingSettings::make(*controller);
  EXPECT_TRUE(settings.legacyInstalled);
  EXPECT_TRUE(settings.uninstall.removesLegacyAgent);
  EXPECT_EQ(settings.state, CollectorState::of(Kind::recording));
  EXPECT_EQ(settings.primaryAction(), (std::pair{std::string("Pause"), Action::pause}));
}

// Settings says a collector started outside Quillmere records, and why
// Quillmere does not manage it, and offers no button for it.
TEST_F(RecordingSettingsTest, ACollectorStartedOutsideIsShownWithoutAnAction) {
  // With the fake system locked, refresh ends in the started-outside state, whose detail says why
  // it is not managed.
  system->locked = true;
  drive(controller->refresh());
  const RecordingSettings settings = RecordingSettings::make(*controller);
  EXPECT_EQ(settings.state.title(), "Recording, started outside Quillmere");
  EXPECT_EQ(settings.detail(),
            "Quillmere's systemd user service is not installed, so Quillmere does not manage this collector.");
  EXPECT_EQ(settings.primaryAction(), std::nullopt);
  // Starting would only set up a second collector that cannot record.
  system->takeCalls();
  // takeCalls emptied the fake's call log just before, so the next check sees only what start
  // asked. start asks nothing and leaves the state as it was.
  drive(controller->start());
  EXPECT_TRUE(system->takeCalls().empty());
  EXPECT_EQ(controller->state().kind, Kind::startedOutside);
}

// Starts a pause without driving it. The pause is still waiting after run returns, so its
// in-flight activity can be read.
TEST_F(RecordingSettingsTest, NoPrimaryActionWhilePausing) {
  system->registered = AgentRegistration::enabled;
  system->setJob(configuration.label, FakeCollectorSystem::runningJob());
  system->running = system->bundled;
  drive(controller->refresh());
  bool finished = false;
  TaskRunning::run(controller->pause(), [&finished] { finished = true; });
  ASSERT_FALSE(finished);
  const RecordingSettings pausing = RecordingSettings::make(*controller);
  EXPECT_EQ(pausing.activity, "Pausing…");
  EXPECT_EQ(pausing.primaryAction(), std::nullopt);
  EXPECT_EQ(pausing.detail(), "Pausing…");
  // The collector stops; the pause ends and the button comes back.
  system->setJob(configuration.label, FakeCollectorSystem::stoppedJob(0));
  // Waking the queued sleeps lets the pause's wait see the stopped job.
  for (int turn = 0; !finished && turn < 1000; ++turn) {
    wakeSleepers();
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(finished);
  const RecordingSettings paused = RecordingSettings::make(*controller);
  EXPECT_EQ(paused.activity, std::nullopt);
  EXPECT_EQ(paused.primaryAction(), (std::pair{std::string("Resume"), Action::resume}));
}

}  // namespace recording_settings_test
