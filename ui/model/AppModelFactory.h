#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "desktop/BackgroundRunner.h"
#include "ui/foundations/agent/AgentDatabases.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/features/timeline/DayTimelineContract.h"
#include "ui/features/findings/FindingsContract.h"
#include "ui/features/now/NowHistoryContract.h"
#include "ui/features/popover/PopoverHistoryContract.h"
#include "ui/features/consumers/ReportContract.h"
#include "ui/foundations/live/PowerPresence.h"
#include "ui/foundations/services/StoreReads.h"
#include "ui/features/week/WeekContract.h"

class UserDefaults;

// What the app model hands each section model it builds. Every model gets a
// store of its own on the same database and a copy of the one environment.
struct SectionModelContext {
  // The model's own gateway to the collector database.
  std::shared_ptr<StoreReads> store;
  AppEnvironment environment;
  // The user defaults given to the app model (the Now history keeps its
  // chart ranges there); they outlive every model.
  UserDefaults& defaults;
  // The user-state database and the author of the user's status changes.
  std::string userStatePath;
  std::string author;
  // The databases that texts for coding agents name (AppModel::agentDatabases).
  AgentDatabases agentDatabases;
  // Where the findings model's user-state reads and writes run.
  std::shared_ptr<BackgroundRunner> runner;
  // The collector database the user-state database's notes go with.
  std::string databasePath;
};

// How the app model makes its section models and services. The app uses
// `standard()`; tests put recording fakes in. Every maker must be set.
struct AppModelFactory {
  template <typename Contract>
  using Maker = std::function<std::unique_ptr<Contract>(const SectionModelContext&)>;

  // A store on the collector database at a path.
  std::function<std::shared_ptr<StoreReads>(const std::string& databasePath)> store;
  // Runs the live sampler's and the battery gauge's reads.
  std::shared_ptr<BackgroundRunner> runner;
  // The login name of the current user; may be empty.
  std::function<std::string()> loginName;
  // What the machine shows of its battery and power meter at start; unset,
  // the live readings alone speak for the machine.
  std::function<PowerSources()> machinePower;

  Maker<ReportContract> report;
  Maker<PopoverHistoryContract> popoverHistory;
  Maker<DayTimelineContract> dayTimeline;
  Maker<WeekContract> week;
  Maker<NowHistoryContract> nowHistory;
  Maker<FindingsContract> findings;

  // StoreService reads on the shared thread pool, the system's login name,
  // this machine's /sys and the app's models.
  static AppModelFactory standard();

  // The login name of the process's real user, empty when unknown.
  static std::string systemLoginName();
};
