/*
 * Builds the factory the running app uses. The store maker and the findings maker share one
 * thread-pool runner. Each section maker builds its concrete model from the context's store and
 * environment, and the Now history also gets the user defaults. The findings maker also builds a
 * user-state service from the context. The login name comes from the process's real user ID.
 */
#include "ui/model/AppModelFactory.h"

#include <unistd.h>

#include "platform/Accounts.h"
#include "ui/features/timeline/DayTimelineModel.h"
#include "ui/features/findings/FindingsModel.h"
#include "ui/features/now/NowHistoryModel.h"
#include "ui/features/popover/PopoverHistoryModel.h"
#include "ui/features/consumers/ReportModel.h"
#include "ui/foundations/services/StoreService.h"
#include "ui/foundations/services/UserStateService.h"
#include "ui/features/week/WeekModel.h"

AppModelFactory AppModelFactory::standard() {
  AppModelFactory factory;
  factory.runner = ThreadPoolRunner::shared();
  // The lambda holds its own copy of the runner, so every store it makes runs its reads on that
  // same pool even after the factory is copied.
  factory.store = [runner = factory.runner](const std::string& databasePath) -> std::shared_ptr<StoreReads> {
    return std::make_shared<StoreService>(databasePath, runner);
  };
  factory.loginName = &AppModelFactory::systemLoginName;
  // Each call reads /sys again; the maker keeps no result.
  factory.machinePower = [] { return PowerPresence::ofMachine("/sys"); };
  factory.report = [](const SectionModelContext& context) -> std::unique_ptr<ReportContract> {
    return std::make_unique<ReportModel>(context.store, context.environment);
  };
  factory.popoverHistory = [](const SectionModelContext& context) -> std::unique_ptr<PopoverHistoryContract> {
    return std::make_unique<PopoverHistoryModel>(context.store, context.environment);
  };
  factory.dayTimeline = [](const SectionModelContext& context) -> std::unique_ptr<DayTimelineContract> {
    return std::make_unique<DayTimelineModel>(context.store, context.environment);
  };
  factory.week = [](const SectionModelContext& context) -> std::unique_ptr<WeekContract> {
    return std::make_unique<WeekModel>(context.store, context.environment);
  };
  factory.nowHistory = [](const SectionModelContext& context) -> std::unique_ptr<NowHistoryContract> {
    return std::make_unique<NowHistoryModel>(context.store, context.environment, context.defaults);
  };
  factory.findings = [](const SectionModelContext& context) -> std::unique_ptr<FindingsContract> {
    // A new UserStateService is made for each findings model, on the context's user-state path,
    // author, runner and collector database path.
    return std::make_unique<FindingsModel>(
        context.store, context.environment, context.agentDatabases,
        std::make_shared<UserStateService>(context.userStatePath, context.author, context.runner,
                                           context.databasePath));
  };
  return factory;
}

std::string AppModelFactory::systemLoginName() {
  // An unknown user ID yields the empty string through value_or rather than failing.
  return platform::machineAccounts().userName(::getuid()).value_or("");
}
