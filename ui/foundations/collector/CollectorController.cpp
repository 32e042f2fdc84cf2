#include "ui/foundations/collector/CollectorController.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

#include "ui/foundations/program/DebugLog.h"
#include "core/collector-support/CollectorPause.h"
#include "core/reader/StoreReader.h"
#include "core/storage/StoreError.h"
#include "core/storage/StoreLocation.h"
#include "desktop/CollectorFileError.h"
#include "desktop/PathText.h"
#include "core/collector-support/CollectorLock.h"
#include "desktop/BackgroundRunner.h"
#include "ui/foundations/collector/DataTrashing.h"
#include "ui/foundations/collector/QuillmereDatabases.h"
#include "ui/foundations/collector/UninstallLook.h"
#include "ui/foundations/services/FileManager.h"
#include "ui/foundations/services/InlineRunner.h"
#include "ui/foundations/services/SchemaGuard.h"
#include "ui/foundations/services/UserDefaults.h"

namespace {

// The facts before the first refresh: nothing observed yet.
CollectorFacts initialFacts(const UserDefaults& defaults) {
  CollectorFacts facts;
  facts.registration = AgentRegistration::notRegistered;
  facts.wasSetUp = defaults.boolValue(CollectorController::wasSetUpKey).value_or(false);
  return facts;
}

void throwIfFailed(const CollectorSystem::Failure& failure) {
  if (failure) {
    std::rethrow_exception(failure);
  }
}

// A read that could not ask the service manager proves nothing: an operation
// that needs its answer fails with the reason instead of taking it as "gone".
[[noreturn]] void failForServiceProblem(const JobLookup& lookup) {
  throw CollectorFileError(lookup.problem.empty() ? std::string(CollectorStates::serviceManagerReason)
                                                  : lookup.problem);
}

}  // namespace

std::string_view CollectorController::activityText(Activity activity) {
  switch (activity) {
    case Activity::starting:
      return "Starting\u2026";
    case Activity::pausing:
      return "Pausing\u2026";
    case Activity::resuming:
      return "Resuming\u2026";
    case Activity::restarting:
      return "Restarting\u2026";
    case Activity::uninstalling:
      return "Uninstalling\u2026";
  }
  return "";
}

CollectorController::Sleep CollectorController::sleepOn(std::shared_ptr<LiveClock> clock) {
  return [clock](std::chrono::nanoseconds duration, std::function<void()> done) {
    clock->sleep(duration, CancellationToken(), [done = std::move(done)](SleepResult) { done(); });
  };
}

CollectorController::CollectorController(CollectorAgentConfiguration configuration, LegacyCollector legacy,
                                         std::string home, std::optional<std::string> filesHome,
                                         std::optional<std::string> locationProblem,
                                         std::shared_ptr<CollectorSystem> system, FileManager& fileManager,
                                         UserDefaults& defaults, Sleep sleep,
                                         std::shared_ptr<BackgroundRunner> fileRunner, QObject* parent)
    : QObject(parent),
      configuration_(std::move(configuration)),
      legacy_(std::move(legacy)),
      home_(std::move(home)),
      filesHome_(filesHome.value_or(home_)),
      locationProblem_(std::move(locationProblem)),
      system_(std::move(system)),
      fileManager_(fileManager),
      defaults_(defaults),
      sleep_(std::move(sleep)),
      fileRunner_(fileRunner ? std::move(fileRunner) : std::make_shared<InlineRunner>()),
      facts_([this] { emit factsChanged(); }, initialFacts(defaults)),
      state_([this] { emit stateChanged(); }, CollectorState::derive(facts_.get())),
      activity_([this] { emit activityChanged(); }),
      lastError_([this] { emit lastErrorChanged(); }),
      filesVersion_([this] { emit filesVersionChanged(); }, 0) {}

CollectorController::~CollectorController() = default;

CommandLineLink CollectorController::commandLineLink() const {
  return CommandLineLink::make(configuration_.commandLinePath, filesHome_);
}

std::vector<AgentGuideFile> CollectorController::guides() const { return AgentGuideFile::all(filesHome_); }

std::string CollectorController::userStatePath() const {
  return configuration_.userStatePath.empty() ? RecordedFiles::userStateBeside(configuration_.databasePath)
                                              : configuration_.userStatePath;
}

UninstallPlan CollectorController::uninstallPlan() const {
  UninstallPlan plan;
  // Only an installed service is removed: a masked one stays masked, and
  // without a unit there is nothing of it.
  plan.removesService = system_->registration() == AgentRegistration::enabled;
  const CommandLineLink::State::Kind link = commandLineLink().state().kind;
  plan.removesCommandLineLink =
      link == CommandLineLink::State::Kind::installed || link == CommandLineLink::State::Kind::replaceable;
  for (const AgentGuideFile& guide : guides()) {
    if (guide.state() == AgentGuideFile::State::installed) {
      plan.guides.push_back(PathText::abbreviatingHome(guide.path(), filesHome_));
    }
  }
  plan.removesLegacyAgent = legacy_.isInstalled();
  plan.databasePath = configuration_.databasePath;
  plan.dataFolder = PathText::folder(configuration_.databasePath);
  plan.userStatePath = userStatePath();
  // Every folder is looked at through one descriptor held for the whole
  // look, and each item by its name in it: the plan tells of the folders it
  // saw, whatever is renamed to their paths meanwhile.
  UninstallLook look;
  const uid_t user = ::geteuid();
  const auto lookedStanding = [&look, user](const std::string& path) {
    return RecordedFiles::standing(look.status(path), user);
  };
  const std::string& database = configuration_.databasePath;
  const std::string beside = RecordedFiles::userStateBeside(database);
  const auto identityOf = [&](const std::string& path) {
    return path == database ? look.collectorDatabase(path) : look.userStateDatabase(path);
  };
  // The default data folder goes whole only as a folder of the user's own;
  // from another user's folder there, the user's files go one by one, as
  // from any other folder, and the folder stays, said to be that user's.
  const std::optional<struct stat> folder = look.status(plan.dataFolder);
  const bool atDefaultPlace = PathText::standardizedAbsolute(plan.dataFolder) == defaultDataFolder();
  const bool anotherUsersFolder = folder && S_ISDIR(folder->st_mode) && folder->st_uid != user;
  if (atDefaultPlace && anotherUsersFolder) {
    plan.keptDataFiles.push_back({plan.dataFolder, std::string(RecordedFiles::anotherUsersFolder)});
  }
  // Its entries are judged as the files going one by one would be: a link,
  // another user's file or a database that is not Quillmere's by one of
  // Quillmere's names keeps the folder, so that it stays as it would beside
  // any other file.
  const std::optional<std::vector<FolderListing::Entry>> entries = look.entries(plan.dataFolder);
  plan.trashesDataFolder =
      atDefaultPlace && !anotherUsersFolder && entries &&
      RecordedFiles::holdsOnlyOwnFiles(*entries, plan.dataFolder, database, plan.userStatePath, user) &&
      std::all_of(entries->begin(), entries->end(), [&](const FolderListing::Entry& entry) {
        const std::string path = PathText::appending(plan.dataFolder, entry.name);
        const bool isDatabase = path == database || path == plan.userStatePath || path == beside;
        return !isDatabase || identityOf(path) == UninstallLook::Identity::ours;
      });
  // A database the user named goes only once it proves to be Quillmere's;
  // one that is not stays, with the files SQLite and a collector would keep
  // beside it, which are its own then (each follows its database in the
  // order taken). One the plan could not tell, its folder changing as it
  // looked, stays too, said so.
  std::vector<std::string> notOurs;
  const auto take = [&](const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
      if (std::any_of(notOurs.begin(), notOurs.end(), [&path](const std::string& main) {
            return RecordedFiles::isFileOf(path, main) || path == CollectorLock::lockPath(main) ||
                   path == CollectorPause::markerPath(main);
          })) {
        continue;
      }
      const RecordedFiles::Standing standing = lookedStanding(path);
      const bool isDatabase = path == database || path == plan.userStatePath || path == beside;
      const UninstallLook::Identity identity = standing == RecordedFiles::Standing::moves && isDatabase
                                                   ? identityOf(path)
                                                   : UninstallLook::Identity::ours;
      if (identity != UninstallLook::Identity::ours) {
        notOurs.push_back(path);
        plan.keptDataFiles.push_back({path, std::string(identity == UninstallLook::Identity::notOurs
                                                            ? QuillmereDatabases::notOursReason
                                                            : QuillmereDatabases::unsettledReason)});
      } else if (standing == RecordedFiles::Standing::moves) {
        plan.dataFiles.push_back(path);
      } else if (standing != RecordedFiles::Standing::missing) {
        plan.keptDataFiles.push_back({path, std::string(RecordedFiles::reason(standing))});
      }
    }
  };
  // The statuses and notes the app reads go with the history, wherever they
  // are; the user-state database beside the database, when the app reads
  // another one, goes too, as Quillmere's own file in the data folder.
  if (plan.trashesDataFolder) {
    if (!RecordedFiles::isInside(plan.userStatePath, plan.dataFolder)) {
      take(RecordedFiles::withCompanions(plan.userStatePath));
    }
    if (beside != plan.userStatePath && lookedStanding(beside) != RecordedFiles::Standing::missing) {
      plan.unusedUserState = beside;
    }
  } else {
    const std::vector<std::string> named = RecordedFiles::candidates(database, plan.userStatePath);
    take(named);
    if (beside != plan.userStatePath &&
        std::find(plan.dataFiles.begin(), plan.dataFiles.end(), beside) != plan.dataFiles.end()) {
      plan.unusedUserState = beside;
    }
    // The default data folder's other entries by Quillmere's names, the
    // agent's and the captures' folders and the log, are each judged on
    // their own, whatever lies beside them: one of its own kind (the user's
    // own folder, the user's own file) goes on its own, as it would with the
    // folder; any other (a link, another user's) stays, said to, as the
    // files named above are.
    if (atDefaultPlace && entries) {
      std::vector<std::string> ownFiles;
      std::vector<std::string> ownFolders;
      std::vector<UninstallPlan::KeptFile> strays;
      for (const FolderListing::Entry& entry : *entries) {
        const std::string path = PathText::appending(plan.dataFolder, entry.name);
        if (std::find(named.begin(), named.end(), path) != named.end()) {
          continue;
        }
        const RecordedFiles::NamedEntry judged = RecordedFiles::namedEntry(entry, user);
        switch (judged.fate) {
          case RecordedFiles::NamedEntry::Fate::movesAsFile:
            ownFiles.push_back(path);
            break;
          case RecordedFiles::NamedEntry::Fate::movesAsFolder:
            ownFolders.push_back(path);
            break;
          case RecordedFiles::NamedEntry::Fate::stays:
            strays.push_back({path, std::string(judged.reason)});
            break;
          case RecordedFiles::NamedEntry::Fate::otherName:
            break;
        }
      }
      // In the order of their names, whatever order the folder lists them in.
      std::sort(ownFiles.begin(), ownFiles.end());
      std::sort(ownFolders.begin(), ownFolders.end());
      std::sort(strays.begin(), strays.end(),
                [](const UninstallPlan::KeptFile& one, const UninstallPlan::KeptFile& other) {
                  return one.path < other.path;
                });
      plan.dataFiles.insert(plan.dataFiles.end(), ownFiles.begin(), ownFiles.end());
      plan.dataFolders = std::move(ownFolders);
      plan.keptDataFiles.insert(plan.keptDataFiles.end(), strays.begin(), strays.end());
    }
  }
  const std::string marker = CollectorPause::markerPath(configuration_.databasePath);
  if (const RecordedFiles::Standing standing = lookedStanding(marker); standing != RecordedFiles::Standing::missing) {
    plan.pauseMarker = {marker, standing == RecordedFiles::Standing::moves
                                    ? std::nullopt
                                    : std::optional<std::string>(RecordedFiles::reason(standing))};
  }
  plan.outsideCollector = outsideCollector();
  // The real home's log follows XDG_STATE_HOME as the service's does; a
  // test's files home keeps everything inside it.
  const std::string logFolder = StoreLocation::logFolder(
      filesHome_ == home_ ? StoreLocation::processEnvironment() : std::map<std::string, std::string>(), filesHome_);
  // The log folder may be any folder ($XDG_STATE_HOME/Quillmere): it goes
  // whole only as a folder of the user's holding nothing but the log,
  // else only the log's own files go from it.
  if (const std::optional<struct stat> status = look.status(logFolder)) {
    const std::optional<std::vector<FolderListing::Entry>> logEntries = look.entries(logFolder);
    plan.trashesLogFolder = S_ISDIR(status->st_mode) && status->st_uid == user && logEntries &&
                            RecordedFiles::holdsOnlyLogFiles(*logEntries, user);
    if (!plan.trashesLogFolder) {
      for (const std::string& path : RecordedFiles::logFiles(logFolder)) {
        // A log folder that is the data folder itself: its log is named
        // with the data already.
        if (std::find(plan.dataFiles.begin(), plan.dataFiles.end(), path) != plan.dataFiles.end() ||
            std::any_of(plan.keptDataFiles.begin(), plan.keptDataFiles.end(),
                        [&path](const UninstallPlan::KeptFile& file) { return file.path == path; })) {
          continue;
        }
        const RecordedFiles::Standing standing = lookedStanding(path);
        if (standing == RecordedFiles::Standing::moves) {
          plan.logFiles.push_back(path);
        } else if (standing != RecordedFiles::Standing::missing) {
          plan.keptDataFiles.push_back({path, std::string(RecordedFiles::reason(standing))});
        }
      }
    }
    if (plan.trashesLogFolder || !plan.logFiles.empty()) {
      plan.logFolder = logFolder;
    }
  }
  plan.folders = look.folders();
  return plan;
}

std::string CollectorController::message(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const CollectorFileError& error) {
    return error.description();
  } catch (const std::filesystem::filesystem_error& error) {
    if (error.path1().empty()) {
      return error.code().message();
    }
    return error.path1().string() + ": " + error.code().message();
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "An unknown error occurred.";
  }
}

CollectorFacts CollectorController::withLocalFacts(CollectorFacts facts) const {
  facts.registration = system_->registration();
  const std::string markerPath = CollectorPause::markerPath(configuration_.databasePath);
  CollectorPause::Marker marker = CollectorPause::marker(markerPath, fileManager_.status(markerPath));
  // Beside a file that is not Quillmere's database, a file by the marker's
  // name is that file's companion, no marker: it pauses nothing.
  if (marker.standing != CollectorPause::Marker::Standing::absent &&
      !QuillmereDatabases::isCollectorDatabase(configuration_.databasePath)) {
    marker = {};
  }
  facts.paused = marker.pauses();
  facts.ignoredMarkerOwner.reset();
  if (marker.standing == CollectorPause::Marker::Standing::another) {
    facts.ignoredMarkerOwner = marker.owner;
  }
  facts.bundledBuild = system_->bundledBuild(configuration_.collectorPath);
  facts.databaseLocked = system_->databaseLocked(configuration_.databasePath);
  // Which process holds the lock matters only while the app's service runs
  // none: the states tell a collector from another program by it.
  facts.lockHolder = facts.databaseLocked && !(facts.job && facts.job->pid)
                         ? system_->lockHolder(configuration_.databasePath)
                         : std::nullopt;
  facts.legacyInstalled = legacy_.isInstalled();
  facts.wasSetUp = defaults_.boolValue(wasSetUpKey).value_or(false);
  facts.locationProblem = locationProblem_;
  return facts;
}

Task CollectorController::refresh() {
  const JobLookup lookup = co_await system_->awaitJob(configuration_.label);
  // The job first: the local facts ask who holds the lock only where it
  // runs no collector process.
  CollectorFacts seed;
  seed.job = lookup.job;
  CollectorFacts next = withLocalFacts(std::move(seed));
  if (!lookup.couldAsk()) {
    next.serviceProblem = lookup.problem;
  }
  // The build of the collector that records: the service's process, else a
  // collector seen holding the database's lock (one run in a terminal).
  if (next.job && next.job->isRunning()) {
    next.runningBuild = system_->runningBuild(*next.job->pid);
  } else if (next.lockHolder && next.lockHolder->isSeenCollector()) {
    next.runningBuild = system_->runningBuild(*next.lockHolder->pid);
  }
  facts_.set(next);
  state_.set(CollectorState::derive(next));
  jobAsked_ = true;
}

Task CollectorController::refreshIfChanged() {
  if (jobAsked_ && withLocalFacts(facts_.get()) == facts_.get()) {
    co_return;
  }
  co_await refresh();
}

Task CollectorController::guarded(Activity activity, Task body) {
  if (activity_.get().has_value()) {
    co_return;
  }
  activity_.set(activity);
  lastErrorActivity_.reset();
  lastError_.set(std::nullopt);
  std::exception_ptr failure;
  try {
    co_await body;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    lastErrorActivity_ = activity;
    lastError_.set(message(failure));
  }
  co_await refresh();
  activity_.set(std::nullopt);
}

Task CollectorController::checkAtLaunch() {
  co_await refresh();
  const CollectorFacts facts = facts_.get();
  const CollectorState::Kind kind = state_.get().kind;
  if (kind == CollectorState::Kind::outdated) {
    co_await restart();
  } else if (kind == CollectorState::Kind::paused && facts.job && facts.job->isRunning()) {
    co_await guarded(Activity::pausing, stopRunningCollector());
  } else if (!facts.paused && facts.registration == AgentRegistration::enabled && facts.job && facts.job->failed()) {
    co_await guarded(Activity::restarting, registerAgain());
  }
}

Task CollectorController::start() {
  switch (state_.get().kind) {
    case CollectorState::Kind::paused:
      co_await resume();
      break;
    case CollectorState::Kind::needsApproval:
      system_->openLoginItems();
      break;
    case CollectorState::Kind::stopped:
    case CollectorState::Kind::firstRun:
    case CollectorState::Kind::notRegistered:
      co_await guarded(Activity::starting, startBody());
      break;
    case CollectorState::Kind::unavailable:
    case CollectorState::Kind::recording:
    case CollectorState::Kind::starting:
    case CollectorState::Kind::outdated:
    case CollectorState::Kind::startedOutside:
      break;
  }
}

Task CollectorController::startBody() {
  removePauseMarker();
  const CollectorFacts facts = facts_.get();
  if (facts.registration != AgentRegistration::enabled) {
    const CollectorSystem::Failure failure = co_await system_->awaitRegister();
    throwIfFailed(failure);
  } else if (facts.job && !facts.job->failed()) {
    co_await system_->awaitKickstart(configuration_.label, false);
  } else {
    co_await registerAgain();
  }
  defaults_.setBool(wasSetUpKey, true);
  if (legacy_.isInstalled()) {
    co_await removeLegacy(true);
  }
}

Task CollectorController::pause() {
  // Only the app's own service is paused: a marker written where it runs
  // none would end a collector started by hand and stay behind it.
  if (isPaused() || state_.get().unmanagedReason()) {
    co_return;
  }
  co_await guarded(Activity::pausing, pauseBody());
}

Task CollectorController::pauseBody() {
  writePauseMarker();
  co_await stopRunningCollector();
}

Task CollectorController::resume() {
  if (state_.get().unmanagedReason()) {
    co_return;
  }
  co_await guarded(Activity::resuming, resumeBody());
}

Task CollectorController::resumeBody() {
  removePauseMarker();
  switch (system_->registration()) {
    case AgentRegistration::enabled: {
      const JobLookup lookup = co_await system_->awaitJob(configuration_.label);
      if (lookup.job && !lookup.job->failed()) {
        co_await system_->awaitKickstart(configuration_.label, false);
      } else {
        co_await registerAgain();
      }
      break;
    }
    case AgentRegistration::notRegistered: {
      const CollectorSystem::Failure failure = co_await system_->awaitRegister();
      throwIfFailed(failure);
      break;
    }
    case AgentRegistration::requiresApproval:
      system_->openLoginItems();
      break;
    case AgentRegistration::notFound:
      throw CollectorFileError(CollectorStates::noCollectorReason);
  }
}

Task CollectorController::restart() {
  // Restarting a service that is not set up, or beside a collector started
  // outside Quillmere, would start one where nothing of the app's records.
  if (state_.get().unmanagedReason()) {
    co_return;
  }
  co_await guarded(Activity::restarting, restartBody());
}

Task CollectorController::restartBody() {
  co_await system_->awaitKickstart(configuration_.label, true);
  for (int poll = 0; poll < restartPolls; ++poll) {
    const JobLookup lookup = co_await system_->awaitJob(configuration_.label);
    if (!lookup.couldAsk() || !lookup.job || lookup.job->isRunning() || lookup.job->failed()) {
      break;
    }
    co_await sleepFor(pollInterval);
  }
  const JobLookup last = co_await system_->awaitJob(configuration_.label);
  if (!last.couldAsk()) {
    failForServiceProblem(last);
  }
  if (last.job && last.job->failed()) {
    co_await registerAgain();
  }
}

void CollectorController::openLoginItems() { system_->openLoginItems(); }

Task CollectorController::stopRunningCollector() {
  const JobLookup lookup = co_await system_->awaitJob(configuration_.label);
  if (!lookup.job || !lookup.job->isRunning()) {
    co_return;
  }
  co_await system_->awaitTerminate(configuration_.label);
  for (int poll = 0; poll < stopPolls; ++poll) {
    const JobLookup current = co_await system_->awaitJob(configuration_.label);
    if (!current.couldAsk() || !current.job || !current.job->isRunning()) {
      co_return;
    }
    co_await sleepFor(pollInterval);
  }
}

Task CollectorController::registerAgain() {
  const CollectorSystem::Failure unregistered = co_await system_->awaitUnregister();
  throwIfFailed(unregistered);
  co_await sleepFor(unregisterPause);
  const JobLookup lookup = co_await system_->awaitJob(configuration_.label);
  if (lookup.job) {
    DebugLog::bootingOutCollector(configuration_.label);
    co_await system_->awaitBootout(configuration_.label);
    for (int poll = 0; poll < stopPolls; ++poll) {
      const JobLookup current = co_await system_->awaitJob(configuration_.label);
      if (!current.couldAsk() || !current.job) {
        break;
      }
      co_await sleepFor(pollInterval);
    }
  }
  const CollectorSystem::Failure registered = co_await system_->awaitRegister();
  throwIfFailed(registered);
}

Task CollectorController::removeLegacy(bool relink) {
  const LegacyCollector::Files files = legacy_.files();
  co_await system_->awaitBootout(legacy_.label);
  for (int poll = 0; poll < stopPolls; ++poll) {
    const JobLookup lookup = co_await system_->awaitJob(legacy_.label);
    if (!lookup.couldAsk() || !lookup.job) {
      break;
    }
    co_await sleepFor(pollInterval);
  }
  const JobLookup last = co_await system_->awaitJob(legacy_.label);
  if (!last.couldAsk()) {
    failForServiceProblem(last);
  }
  if (last.job) {
    throw CollectorFileError("The developer script's collector (" + legacy_.label + ") did not stop.");
  }
  LegacyCollector::remove(files);
  if (relink && files.link && legacy_.linkDirectory == PathText::appending(filesHome_, ".local/bin")) {
    try {
      commandLineLink().install();
    } catch (...) {
      // The app's own link is a courtesy here; the removal itself succeeded.
    }
  }
  bumpFilesVersion();
}

Task CollectorController::uninstall(UninstallPlan plan, bool deletingData) {
  co_await guarded(Activity::uninstalling, uninstallBody(std::move(plan), deletingData));
}

Task CollectorController::uninstallBody(UninstallPlan plan, bool deletingData) {
  uninstalled_ = {};
  const std::string& database = configuration_.databasePath;
  // A collector that records into the data and may not be stopped from here
  // keeps everything as it is, as the confirmation said.
  if (deletingData) {
    plan.outsideCollector = outsideCollector();
    if (const std::optional<std::string> refused = plan.refusal(true)) {
      throw CollectorFileError(*refused);
    }
  }
  if (system_->registration() != AgentRegistration::notRegistered) {
    const std::vector<std::string> serviceFiles = system_->serviceFiles();
    const CollectorSystem::Failure failure = co_await system_->awaitUnregister();
    noteGone(serviceFiles);
    throwIfFailed(failure);
  }
  if (legacy_.isInstalled()) {
    const LegacyCollector::Files files = legacy_.files();
    std::vector<std::string> paths = files.binaries;
    paths.insert(paths.begin(), files.plist);
    if (files.link) {
      paths.push_back(*files.link);
    }
    paths = present(paths);
    std::exception_ptr failure;
    try {
      co_await removeLegacy(false);
    } catch (...) {
      failure = std::current_exception();
    }
    noteGone(paths);
    if (failure) {
      std::rethrow_exception(failure);
    }
  }
  // With the services gone, whatever still holds the database's lock is
  // stopped before its files move: it would record on into the moved file.
  if (deletingData && system_->databaseLocked(database)) {
    throwIfFailed(co_await system_->awaitStopLockHolder(database));
  }
  settlePauseMarker(plan, deletingData);
  const CommandLineLink link = commandLineLink();
  noteRemoved({link.linkPath()}, [&link] { link.remove(); });
  for (const AgentGuideFile& guide : guides()) {
    noteRemoved({guide.path()}, [&guide] { guide.remove(); });
  }
  defaults_.remove(wasSetUpKey);
  if (deletingData) {
    co_await trashData(plan);
  }
  bumpFilesVersion();
  // Anything left where it was, at any step, is an uninstall that did not
  // complete.
  if (const std::optional<std::string> failure = uninstalled_.failure()) {
    throw CollectorFileError(*failure);
  }
}

void CollectorController::settlePauseMarker(const UninstallPlan& plan, bool deletingData) {
  if (!plan.pauseMarker) {
    return;
  }
  const std::string& marker = plan.pauseMarker->path;
  // Beside a database that is not Quillmere's (or that the plan could not
  // tell), a file by the marker's name is that database's companion: it
  // stays with it.
  if (plan.databaseKept()) {
    return;
  }
  const bool inDataFolder = plan.trashesDataFolder && PathText::folder(marker) == plan.dataFolder;
  const bool listedWithData =
      std::find(plan.dataFiles.begin(), plan.dataFiles.end(), marker) != plan.dataFiles.end() ||
      std::any_of(plan.keptDataFiles.begin(), plan.keptDataFiles.end(),
                  [&marker](const UninstallPlan::KeptFile& file) { return file.path == marker; });
  // With the data it goes, or stays, as the data's own list says.
  if (deletingData && (inDataFolder || listedWithData)) {
    return;
  }
  if (plan.pauseMarker->keptBecause) {
    keepMarker(marker, *plan.pauseMarker->keptBecause);
    return;
  }
  // Looked at again: only the user's own file is removed, never a link.
  if (const RecordedFiles::Standing standing = standingOf(marker); standing != RecordedFiles::Standing::moves) {
    if (standing != RecordedFiles::Standing::missing) {
      keepMarker(marker, RecordedFiles::reason(standing));
    }
    return;
  }
  noteRemoved({marker}, [this] { removePauseMarker(); });
}

void CollectorController::noteRemoved(const std::vector<std::string>& paths, const std::function<void()>& act) {
  const std::vector<std::string> there = present(paths);
  act();
  noteGone(there);
}

std::vector<std::string> CollectorController::present(const std::vector<std::string>& paths) const {
  std::vector<std::string> there;
  std::copy_if(paths.begin(), paths.end(), std::back_inserter(there),
               [this](const std::string& path) { return standingOf(path) != RecordedFiles::Standing::missing; });
  return there;
}

void CollectorController::noteGone(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (standingOf(path) == RecordedFiles::Standing::missing) {
      uninstalled_.removed(path);
    }
  }
}

void CollectorController::keepMarker(const std::string& marker, std::string_view reason) {
  uninstalled_.leftInPlace(marker, std::string(reason), marker + " was not removed: it is " + std::string(reason) + ".");
}

std::optional<CollectorLockHolder::Holder> CollectorController::outsideCollector() const {
  std::optional<CollectorLockHolder::Holder> holder = system_->lockHolder(configuration_.databasePath);
  // The app's own service's collector stops with the service.
  const std::optional<LaunchJob>& job = facts_.get().job;
  if (holder && holder->pid && job && job->pid && *holder->pid == *job->pid) {
    return std::nullopt;
  }
  return holder;
}

Task CollectorController::trashData(const UninstallPlan& plan) {
  FileManager* const files = &fileManager_;
  const auto move = [files, plan, uid = ::geteuid()] { return DataTrashing::move(*files, plan, uid); };
  uninstalled_.append(co_await fileRunner_->result(move));
}

std::string CollectorController::defaultDataFolder() const {
  return PathText::standardizedAbsolute(
      PathText::folder(StoreLocation::defaultDatabasePath(StoreLocation::processEnvironment(), home_)));
}

RecordedFiles::Standing CollectorController::standingOf(const std::string& path) const {
  return RecordedFiles::standing(fileManager_.status(path), ::geteuid());
}

Task CollectorController::removeLegacyCollector() { co_await guarded(Activity::starting, removeLegacy(true)); }

Task CollectorController::setDatabaseAside(int64_t schema) {
  co_await guarded(Activity::restarting, setAsideBody(schema));
}

Task CollectorController::setAsideBody(int64_t schema) {
  const std::string& path = configuration_.databasePath;
  // Only a database that really carries that newer schema moves: the status
  // the user saw may have been of another file, or out of date.
  bool newer = false;
  try {
    StoreReader reader(path);
  } catch (const StoreError& error) {
    const auto* unsupported = error.as<StoreError::UnsupportedSchemaVersion>();
    newer = unsupported != nullptr && unsupported->found == schema;
  } catch (...) {
  }
  if (!newer) {
    throw CollectorFileError(path + " was not written by a newer Quillmere; it was left in place.");
  }
  SchemaGuard::setAside(path, schema, std::chrono::system_clock::now(), fileManager_, *system_);
  const CollectorFacts& facts = facts_.get();
  if (facts.registration == AgentRegistration::enabled && !facts.paused) {
    co_await system_->awaitKickstart(configuration_.label, true);
  }
}

void CollectorController::installCommandLine() {
  fileAction([this] { commandLineLink().install(); });
}

void CollectorController::removeCommandLine() {
  fileAction([this] { commandLineLink().remove(); });
}

void CollectorController::installGuide(const AgentGuideFile& guide) {
  fileAction([&guide] { guide.install(); });
}

void CollectorController::removeGuide(const AgentGuideFile& guide) {
  fileAction([&guide] { guide.remove(); });
}

void CollectorController::fileAction(const std::function<void()>& action) {
  lastErrorActivity_.reset();
  lastError_.set(std::nullopt);
  try {
    action();
  } catch (...) {
    lastError_.set(message(std::current_exception()));
  }
  bumpFilesVersion();
}

void CollectorController::bumpFilesVersion() {
  filesVersion_.edit([](int64_t& version) { ++version; });
}

void CollectorController::writePauseMarker() {
  const std::string path = CollectorPause::markerPath(configuration_.databasePath);
  fileManager_.createDirectories(PathText::folder(path), 0700);
  try {
    fileManager_.writeFile(path, std::string(pauseMarkerText), 0600);
  } catch (...) {
    throw CollectorFileError("Could not write " + path + ".");
  }
}

void CollectorController::removePauseMarker() {
  try {
    fileManager_.removeItem(CollectorPause::markerPath(configuration_.databasePath));
  } catch (...) {
    // A missing marker is the usual case.
  }
}
