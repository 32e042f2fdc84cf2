#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "desktop/CollectorAgentConfiguration.h"
#include "desktop/CollectorSystem.h"
#include "ui/foundations/agent/AgentGuideFile.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/collector/CollectorFacts.h"
#include "ui/foundations/collector/CollectorState.h"
#include "ui/foundations/collector/CommandLineLink.h"
#include "ui/foundations/collector/LegacyCollector.h"
#include "ui/foundations/services/LiveClock.h"
#include "ui/foundations/environment/ObservedValue.h"
#include "ui/foundations/services/Task.h"
#include "ui/foundations/collector/RecordedFiles.h"
#include "ui/foundations/collector/UninstallPlan.h"
#include "ui/foundations/collector/UninstallReport.h"

class BackgroundRunner;
class FileManager;
class UserDefaults;

// The app's one controller of the collector's background service. It
// gathers the facts of the moment, publishes the state derived from them,
// runs the user's collector operations one at a time, keeps the message of
// the last failure and counts the changes it made to files. It never talks to
// the collector process itself, only to the CollectorSystem, the file manager
// and the user defaults. Main thread only.
//
// Operations are coroutines: `co_await controller.start();` in a coroutine,
// or `TaskRunning::run(controller.start(), done)` from plain code. None of
// them throws; failures end up in lastError().
class CollectorController final : public QObject {
  Q_OBJECT

 public:
  // The operation that runs now; its text is what screens show meanwhile.
  enum class Activity { starting, pausing, resuming, restarting, uninstalling };
  // "Starting…", "Pausing…", "Resuming…", "Restarting…", "Uninstalling…".
  static std::string_view activityText(Activity activity);

  // Waits the duration, then calls the callback on the main thread; never
  // cut short.
  using Sleep = std::function<void(std::chrono::nanoseconds, std::function<void()>)>;
  // A sleep on a clock that no one cancels.
  static Sleep sleepOn(std::shared_ptr<LiveClock> clock);

  // The user default that says the collector was started from this app.
  static constexpr const char* wasSetUpKey = "collectorWasSetUp";
  // The pause marker's text.
  static constexpr std::string_view pauseMarkerText = "Recording paused in Quillmere.\n";
  // Polls of a stopping job, of a job booted out, of a restarted job.
  static constexpr int stopPolls = 70;
  static constexpr int restartPolls = 10;
  static constexpr std::chrono::milliseconds pollInterval{500};
  static constexpr std::chrono::seconds unregisterPause{2};

  // Makes no system call: the facts start as "not registered, nothing
  // observed", with the stored set-up flag. `fileRunner` moves the data to
  // the Trash, which may take a while (a folder across file systems), off
  // the main thread; none: on the calling thread.
  CollectorController(CollectorAgentConfiguration configuration, LegacyCollector legacy, std::string home,
                      std::optional<std::string> filesHome, std::optional<std::string> locationProblem,
                      std::shared_ptr<CollectorSystem> system, FileManager& fileManager, UserDefaults& defaults,
                      Sleep sleep, std::shared_ptr<BackgroundRunner> fileRunner = nullptr, QObject* parent = nullptr);
  ~CollectorController() override;

  const CollectorAgentConfiguration& configuration() const { return configuration_; }
  const LegacyCollector& legacy() const { return legacy_; }
  const std::string& home() const { return home_; }
  const std::string& filesHome() const { return filesHome_; }
  const std::optional<std::string>& locationProblem() const { return locationProblem_; }
  CollectorSystem& system() const { return *system_; }

  const CollectorFacts& facts() const { return facts_; }
  const CollectorState& state() const { return state_; }
  const std::optional<Activity>& activity() const { return activity_; }
  const std::optional<std::string>& lastError() const { return lastError_; }
  // The operation whose failure lastError tells; none for a file action's.
  const std::optional<Activity>& lastErrorActivity() const { return lastErrorActivity_; }
  int64_t filesVersion() const { return filesVersion_; }
  bool isPaused() const { return state_.get().kind == CollectorState::Kind::paused; }

  // The link to the bundle's command-line tool in filesHome/.local/bin.
  CommandLineLink commandLineLink() const;
  // The two agent guides under filesHome, Claude Code first.
  std::vector<AgentGuideFile> guides() const;
  // The statuses and notes the app reads: its user-state database.
  std::string userStatePath() const;
  // What an uninstall would remove now.
  UninstallPlan uninstallPlan() const;

  // Re-reads the facts and derives the state; runs beside any operation.
  Task refresh();
  // The same for a beat that follows a collector started or ended elsewhere:
  // reads again what files and the kernel tell (the lock, the pause marker,
  // the service's files, the bundle's build), and asks the service manager
  // for the job, which takes a process, only when one of those changed or
  // no refresh asked it yet; otherwise it sets nothing. Runs beside any
  // operation.
  Task refreshIfChanged();
  // Refresh, then the repairs a launch makes (a collector of another build,
  // one running while paused, one whose start failed).
  Task checkAtLaunch();
  Task start();
  // Pause, resume and restart act only on the app's own service: in a state
  // with an unmanagedReason() they change nothing.
  Task pause();
  Task resume();
  Task restart();
  // With the plan shown to the user just before. Each file of the plan is
  // looked at again just before it moves: one gone meanwhile is passed over,
  // one that is no longer the user's own file stays, and a move that fails
  // (no Trash of the user's own on its volume) leaves it in place, after the
  // others have moved. Whatever stays fails the uninstall, whichever step
  // left it: a file the plan keeps (a link, another user's file or folder, a
  // database named that is not Quillmere's) as much as one refused as it
  // moves (UninstallReport). Before
  // the data moves, nothing may record into it: a collector that the plan
  // refuses for (UninstallPlan::refusal) fails the uninstall before anything
  // is touched, and any other holder of the database's lock is stopped
  // through the CollectorSystem, which fails the uninstall when it cannot.
  Task uninstall(UninstallPlan plan, bool deletingData);
  // What the last uninstall did with each file it removed, moved to the
  // Trash or left in place, in order.
  const std::vector<UninstalledFile>& uninstalled() const { return uninstalled_.files(); }
  Task removeLegacyCollector();
  // Moves aside a database that a newer Quillmere wrote in schema `schema`.
  Task setDatabaseAside(int64_t schema);
  void openLoginItems();

  // File actions: no activity, no refresh; each clears lastError first and
  // raises filesVersion, also when it fails.
  void installCommandLine();
  void removeCommandLine();
  void installGuide(const AgentGuideFile& guide);
  void removeGuide(const AgentGuideFile& guide);

  // The ready-to-show message of a failure.
  static std::string message(const std::exception_ptr& failure);

 signals:
  void factsChanged();
  void stateChanged();
  void activityChanged();
  void lastErrorChanged();
  void filesVersionChanged();

 private:
  // Runs `body` unless another operation runs: sets the activity, clears the
  // error, records the body's failure, refreshes, clears the activity.
  Task guarded(Activity activity, Task body);

  Task startBody();
  Task pauseBody();
  Task resumeBody();
  Task restartBody();
  Task uninstallBody(UninstallPlan plan, bool deletingData);
  Task setAsideBody(int64_t schema);
  // Ends the running collector and waits until it is gone (never fails).
  Task stopRunningCollector();
  // Unregisters, waits, boots out a job still loaded, registers.
  Task registerAgain();
  Task removeLegacy(bool relink);
  // Moves the plan's data to the Trash through the file runner, recording
  // what moved and what stayed.
  Task trashData(const UninstallPlan& plan);
  // The default data folder: the one that may go whole.
  std::string defaultDataFolder() const;
  // Removes the plan's pause marker unless it goes with the data, and says
  // what became of it.
  void settlePauseMarker(const UninstallPlan& plan, bool deletingData);
  // Runs `act` and notes each of `paths` that was there before and is gone
  // after it.
  void noteRemoved(const std::vector<std::string>& paths, const std::function<void()>& act);
  // Those of `paths` where something is (links not followed).
  std::vector<std::string> present(const std::vector<std::string>& paths) const;
  // Notes each of `paths` that is gone now as removed.
  void noteGone(const std::vector<std::string>& paths);
  // Notes the pause marker as left in place for `reason`.
  void keepMarker(const std::string& marker, std::string_view reason);
  // What holds the database's lock besides a process of the app's service.
  std::optional<CollectorLockHolder::Holder> outsideCollector() const;
  RecordedFiles::Standing standingOf(const std::string& path) const;
  // `facts` with what files and the kernel tell read again: all but the job,
  // the service manager's problem and the running build.
  CollectorFacts withLocalFacts(CollectorFacts facts) const;

  void writePauseMarker();
  void removePauseMarker();
  void fileAction(const std::function<void()>& action);
  void bumpFilesVersion();

  auto sleepFor(std::chrono::nanoseconds duration) {
    return awaitCompletion<std::monostate>([this, duration](Completion<std::monostate> done) {
      sleep_(duration, [done] { done({}); });
    });
  }

  CollectorAgentConfiguration configuration_;
  LegacyCollector legacy_;
  std::string home_;
  std::string filesHome_;
  std::optional<std::string> locationProblem_;
  std::shared_ptr<CollectorSystem> system_;
  FileManager& fileManager_;
  UserDefaults& defaults_;
  Sleep sleep_;
  std::shared_ptr<BackgroundRunner> fileRunner_;

  ObservedValue<CollectorFacts> facts_;
  ObservedValue<CollectorState> state_;
  ObservedValue<std::optional<Activity>> activity_;
  ObservedValue<std::optional<std::string>> lastError_;
  std::optional<Activity> lastErrorActivity_;
  ObservedValue<int64_t> filesVersion_;
  UninstallReport uninstalled_;
  // A refresh has asked the service manager for the job.
  bool jobAsked_ = false;
};
