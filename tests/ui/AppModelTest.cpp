// The app model's construction, its observed fields, links and derived
// state, on recording fakes.

#include "ui/AppModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "core/findings/UserStateLocation.h"
#include "tests/ui/AppModelFixture.h"

using namespace app_model_testing;
using namespace std::chrono_literals;

namespace {

LaunchOptions opening(AppSection section) {
  LaunchOptions options;
  options.openSection = section;
  return options;
}

TEST_F(AppModelTest, ConstructionStartsNothingAndShowsNowWithoutAWindowRequest) {
  AppModel& app = make();
  turn();
  EXPECT_EQ(app.section(), AppSection::now);
  EXPECT_FALSE(app.takeLaunchWindowRequest());
  EXPECT_FALSE(app.live().isRunning());
  EXPECT_FALSE(app.live().hasViewers());
  EXPECT_FALSE(app.isRefreshing());
  EXPECT_FALSE(app.status());
  EXPECT_FALSE(app.baseline());
  EXPECT_FALSE(app.menuBarTelemetry());
  EXPECT_FALSE(app.collector());
  EXPECT_FALSE(app.isPopoverVisible());
  EXPECT_FALSE(app.isWindowVisible());
  EXPECT_EQ(app.windowRequestCount(), 0);
  EXPECT_EQ(app.settingsRequestCount(), 0);
  // The live monitor samples every 2 s, first after 0.5 s, and keeps five minutes.
  EXPECT_EQ(app.live().interval(), 2s);
  EXPECT_EQ(app.live().firstInterval(), 500ms);
  EXPECT_EQ(app.live().history().capacity(), 150);
  EXPECT_EQ(clock->pendingWaits(), 0u);
  EXPECT_TRUE(journal->empty());
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(AppModelTest, AnOpenedSectionIsShownAndItsWindowRequestedOnce) {
  AppModel& app = make(opening(AppSection::week));
  EXPECT_EQ(app.section(), AppSection::week);
  EXPECT_TRUE(app.takeLaunchWindowRequest());
  EXPECT_FALSE(app.takeLaunchWindowRequest());
  EXPECT_FALSE(app.takeLaunchWindowRequest());
  // The launch section is no section change: nothing is loaded or logged.
  turn();
  EXPECT_TRUE(journal->empty());
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(AppModelTest, EveryModelGetsItsOwnStoreOnTheDatabaseAndTheOneEnvironment) {
  AppModel& app = make();
  // The model's own store, six section models and the forecast.
  EXPECT_EQ(storePaths, std::vector<std::string>(8, "/data/quillmere.sqlite"));
  ASSERT_EQ(contexts.size(), 6u);
  clock->advance(90s);
  for (const SectionModelContext& context : contexts) {
    EXPECT_EQ(context.environment.now(), clock->now());
    EXPECT_EQ(context.environment.timeZone(), zone);
    EXPECT_EQ(&context.defaults, &defaults);
    EXPECT_EQ(context.userStatePath, app.userStatePath());
    EXPECT_EQ(context.author, "al");
    EXPECT_EQ(context.promptDatabasePath, std::nullopt);
    EXPECT_EQ(context.runner, runner);
  }
  EXPECT_EQ(app.databasePath(), "/data/quillmere.sqlite");
  EXPECT_EQ(app.environment().now(), clock->now());
}

TEST_F(AppModelTest, OnlyAnotherDatabaseIsNamedToAgents) {
  EXPECT_EQ(make().promptDatabasePath(), std::nullopt);
  contexts.clear();
  // Also a path that only QUILLMERE_DB chose is not the default one.
  const std::map<std::string, std::string> environment{{"QUILLMERE_DB", "/elsewhere/q.sqlite"}};
  const std::string chosen = LaunchOptions{}.resolvedDatabasePath(environment, "/home/al");
  ASSERT_EQ(chosen, "/elsewhere/q.sqlite");
  AppModel& app = make({}, chosen, false, environment);
  EXPECT_EQ(app.promptDatabasePath(), "/elsewhere/q.sqlite");
  for (const SectionModelContext& context : contexts) {
    EXPECT_EQ(context.promptDatabasePath, "/elsewhere/q.sqlite");
  }
}

TEST_F(AppModelTest, TheUserStateDatabaseFollowsTheOptionsAndTheEnvironment) {
  const std::map<std::string, std::string> environment{{"HOME", "/home/al"}};
  EXPECT_EQ(make({}, "/data/quillmere.sqlite", true, environment).userStatePath(),
            UserStateLocation::databasePath("/data/quillmere.sqlite", std::nullopt, environment));
  LaunchOptions options;
  options.userDatabasePath = "/tmp/user-state.sqlite";
  EXPECT_EQ(make(options, "/data/quillmere.sqlite", true, environment).userStatePath(), "/tmp/user-state.sqlite");
}

TEST_F(AppModelTest, AnEmptyLoginNameWritesAsUser) {
  loginName = "";
  make();
  ASSERT_FALSE(contexts.empty());
  for (const SectionModelContext& context : contexts) {
    EXPECT_EQ(context.author, "user");
  }
}

TEST_F(AppModelTest, AFactoryWithoutAModelIsRefused) {
  AppModelFactory factory;
  factory.store = [this](const std::string&) -> std::shared_ptr<StoreReads> { return store; };
  factory.runner = runner;
  EXPECT_THROW(AppModel({}, "/data/q.sqlite", true, sampler, clock, AppEnvironment::fixed(Date{}, zone), 2s, {},
                        defaults, factory),
               std::logic_error);
}

TEST_F(AppModelTest, AnEqualStatusNotifiesOnceButAControllerAlways) {
  AppModel& app = make();
  QSignalSpy statusChanges(&app, &AppModel::statusChanged);
  store->nextStatus = statusWith(kStart - 30);
  app.refreshStatus();
  app.refreshStatus();
  EXPECT_EQ(app.status(), statusWith(kStart - 30));
  EXPECT_EQ(statusChanges.count(), 1);
  store->nextStatus = statusWith(kStart);
  app.refreshStatus();
  EXPECT_EQ(statusChanges.count(), 2);

  QSignalSpy collectorChanges(&app, &AppModel::collectorChanged);
  app.setCollector(nullptr);
  app.setCollector(nullptr);
  EXPECT_EQ(collectorChanges.count(), 2);
}

}  // namespace
