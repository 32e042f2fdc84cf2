/*
 * Implements CollectorSystem with a systemd user unit. The bundle's property list supplies the
 * label and the program arguments. The label names the unit file and its default.target.wants
 * link, and unitText turns the arguments into the unit's ExecStart. Methods that run systemctl
 * capture the shared Context in a closure on the background runner and report through done;
 * failureOf turns any exception into a Failure. registration, unitPath and serviceFiles read the
 * file system on the calling thread. Registering writes, links and starts the unit and removes
 * both files when a step fails; unregistering stops the service before deleting them.
 */
#include "desktop/linux/SystemdCollectorSystem.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <unistd.h>

#include "core/collector-support/CollectorLock.h"
#include "core/collector-support/ExecutableUUID.h"
#include "base/UnicodeText.h"
#include "core/storage/StoreLocation.h"
#include "desktop/AtomicFile.h"
#include "desktop/CollectorAgentConfiguration.h"
#include "desktop/CollectorFileError.h"
#include "desktop/PathText.h"
#include "desktop/linux/SystemdJob.h"
#include "desktop/linux/SystemdUnit.h"
#include "platform/HomeFolder.h"
#include "platform/PropertyList.h"

namespace fs = std::filesystem;

namespace {

using Context = SystemdCollectorSystem::Context;

// systemctl's status for a unit it has not loaded: stopping it is done.
constexpr int32_t unitNotLoadedStatus = 5;

// A missing or unreadable property list, or one without a Label text, falls back to the default
// label, so paths can still be formed.
std::string labelOf(const std::string& plistPath) {
  const auto plist = platform::readPropertyListFile(plistPath);
  return (plist ? plist->textValue("Label") : std::nullopt).value_or(CollectorAgentConfiguration::defaultLabel);
}

std::string unitPathOf(const Context& context, const std::string& label) {
  return PathText::appending(context.unitFolder, SystemdUnit::name(label));
}

std::string wantsLinkOf(const Context& context, const std::string& label) {
  return PathText::appending(PathText::appending(context.unitFolder, "default.target.wants"), SystemdUnit::name(label));
}

// symlink_status does not follow links, so a dangling link still counts as something. When the
// status cannot be read, its type is none and the answer is false.
bool somethingAt(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  return status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
}

// A unit the user switched off: a link to /dev/null.
bool isMasked(const std::string& unitPath) {
  // The path must itself be a link and its target must read back as exactly "/dev/null"; a target
  // that cannot be read sets error and gives false.
  std::error_code error;
  return fs::is_symlink(fs::symlink_status(unitPath, error)) && fs::read_symlink(unitPath, error) == "/dev/null" &&
         !error;
}

Systemctl::Result runUser(const Context& context, std::vector<std::string> arguments) {
  // Every call in this file talks to the user manager, so "--user" is put ahead of the caller's
  // arguments.
  arguments.insert(arguments.begin(), "--user");
  return Systemctl::run(context.tool, arguments);
}

void runOrThrow(const Context& context, const std::vector<std::string>& arguments) {
  const Systemctl::Result result = runUser(context, arguments);
  // Every nonzero status throws here, including status 5 for a unit that is not loaded; only
  // unregisterUnit lets that one pass.
  if (result.status != 0) {
    throw CollectorFileError(Systemctl::failureSentence(arguments, result));
  }
}

std::string usableLabel(const Context& context) {
  const std::string label = labelOf(context.plistPath);
  if (!SystemdUnit::isUsableLabel(label)) {
    // The label becomes a file name and a systemctl argument, so one that SystemdUnit rejects
    // stops registration before anything is written.
    throw CollectorFileError(context.plistPath + " names no label that can name a service.");
  }
  return label;
}

std::vector<std::string> programArguments(const std::string& plistPath) {
  const auto plist = platform::readPropertyListFile(plistPath);
  const auto arguments = plist ? plist->textListValue("ProgramArguments") : std::nullopt;
  // The first argument is dropped in unitText in favour of the bundle's collector path, so the
  // list must hold at least one.
  if (!arguments || arguments->empty()) {
    throw CollectorFileError(plistPath + " names no program arguments.");
  }
  return *arguments;
}

// The unit the property list gives now: its program arguments after the
// first, with the state home for "~/.local/state/" and "--db" for a database
// other than the default.
std::string unitText(const Context& context) {
  const std::vector<std::string> arguments = programArguments(context.plistPath);
  std::vector<std::string> collectorArguments;
  const auto environment = StoreLocation::processEnvironment();
  // Starting after the first argument: ExecStart runs context.collectorPath instead of whatever
  // program the property list names.
  for (auto argument = arguments.begin() + 1; argument != arguments.end(); ++argument) {
    collectorArguments.push_back(StoreLocation::withStateHome(*argument, environment));
  }
  // "--db" is added only when a database was configured and the arguments lack one; arguments
  // {"run"} with database "/d.db" become {"run", "--db", "/d.db"}.
  if (!context.databasePath.empty() &&
      std::find(collectorArguments.begin(), collectorArguments.end(), "--db") == collectorArguments.end()) {
    collectorArguments.insert(collectorArguments.end(), {"--db", context.databasePath});
  }
  return SystemdUnit::text(context.collectorPath, collectorArguments);
}

// A unit of ours written by an earlier version (another log place, another
// bundle) is written again before it starts, so the service records as this
// version's collector would. A unit that is not a regular file (a mask) or a
// property list that cannot be read leaves it as it is.
void refreshUnit(const Context& context, const std::string& label) {
  const std::string unit = unitPathOf(context, label);
  std::error_code error;
  // A missing unit, or a link such as a mask, is left alone and nothing is rewritten.
  if (!fs::is_regular_file(fs::symlink_status(unit, error))) {
    return;
  }
  try {
    const std::string text = unitText(context);
    std::ifstream in(unit, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A failed read counts as different, so the unit is written again.
    if (in.bad() || written != text) {
      AtomicFile::write(unit, text);
      // The reload makes the manager read the changed file before the caller's start; its result
      // is not checked.
      runUser(context, {"daemon-reload"});
    }
  } catch (const std::exception&) {
    // Started as it stands; a failure shows in the service's state.
  }
}

void registerUnit(const Context& context) {
  const std::string label = usableLabel(context);
  const std::string unit = unitPathOf(context, label);
  const std::string link = wantsLinkOf(context, label);
  const std::string name = SystemdUnit::name(label);
  // A mask is the user's choice, so registration refuses instead of writing over it.
  if (isMasked(unit)) {
    throw CollectorFileError(name + " is masked, so Quillmere leaves it alone; systemctl --user unmask " + name +
                             " allows it again.");
  }
  // Built before any file is touched, so a bad property list throws with nothing to undo.
  const std::string text = unitText(context);
  bool wrote = false;
  try {
    fs::create_directories(PathText::folder(link));
    // From here on, a failure removes the files at both paths; a failure creating the folder
    // leaves them untouched.
    wrote = true;
    AtomicFile::write(unit, text);
    if (somethingAt(link)) {
      // create_symlink fails on an existing path, so whatever sits at the link path, even a
      // dangling link, is removed first.
      fs::remove(link);
    }
    fs::create_symlink(unit, link);
    // Reload before start so the manager knows the new unit. --no-block makes start return without
    // waiting for the service to come up.
    runOrThrow(context, {"daemon-reload"});
    runOrThrow(context, {"--no-block", "start", name});
  } catch (...) {
    if (wrote) {
      std::error_code ignored;
      fs::remove(link, ignored);
      fs::remove(unit, ignored);
      // Forget the removed unit again; the first failure is what counts.
      runUser(context, {"daemon-reload"});
    }
    // The first error is rethrown after cleanup; the rollback reload's own result is never
    // reported.
    throw;
  }
}

// The service's files that are the app's, in the order they are removed: the
// link that enables the unit, then the unit file. A mask is the user's.
std::vector<std::string> ownServiceFiles(const Context& context) {
  const std::string label = labelOf(context.plistPath);
  if (!SystemdUnit::isUsableLabel(label)) {
    // With an unusable label no paths can be formed, so no files are claimed.
    return {};
  }
  std::vector<std::string> files;
  std::error_code error;
  // Only a link at the wants path counts, and only a regular unit file, so a mask (a link) is
  // never listed for removal.
  if (const std::string link = wantsLinkOf(context, label); fs::is_symlink(fs::symlink_status(link, error))) {
    files.push_back(link);
  }
  if (const std::string unit = unitPathOf(context, label); fs::is_regular_file(fs::symlink_status(unit, error))) {
    files.push_back(unit);
  }
  return files;
}

void unregisterUnit(const Context& context) {
  const std::vector<std::string> files = ownServiceFiles(context);
  // With none of these files on disk, nothing is stopped and no reload is run.
  if (files.empty()) {
    return;
  }
  const std::vector<std::string> stop{"stop", SystemdUnit::name(labelOf(context.plistPath))};
  const Systemctl::Result stopped = runUser(context, stop);
  // Status 5 means the manager has no such unit loaded, so nothing runs and removal goes ahead.
  if (stopped.status != 0 && stopped.status != unitNotLoadedStatus) {
    throw CollectorFileError(Systemctl::failureSentence(stop, stopped));
  }
  for (const std::string& file : files) {
    // fs::remove without an error code throws on failure; the exception reaches done as the
    // Failure. Files go in ownServiceFiles' order, link first.
    fs::remove(file);
  }
  // Reloading after removal makes the manager forget the deleted unit.
  runOrThrow(context, {"daemon-reload"});
}

// Runs work that may throw and hands over what it threw.
template <typename Work>
CollectorSystem::Failure failureOf(Work&& work) {
  try {
    work();
    // A null Failure tells done that the work succeeded.
    return nullptr;
  } catch (...) {
    return std::current_exception();
  }
}

}  // namespace

SystemdCollectorSystem::SystemdCollectorSystem(const std::string& plistName, const std::string& bundlePath,
                                               Options options)
    : plistPath_(CollectorAgentConfiguration::plistPath(bundlePath, plistName)),
      runner_(options.runner ? options.runner : ThreadPoolRunner::shared()),
      opener_(std::move(options.opener)) {
  // The runner falls back to the shared pool when Options gives none.
  Context context;
  context.plistPath = plistPath_;
  context.collectorPath = PathText::appending(bundlePath, "Contents/Helpers/quillmered");
  context.unitFolder = options.unitFolder.empty() ? defaultUnitFolder() : options.unitFolder;
  context.tool = std::move(options.tool);
  context.databasePath = std::move(options.databasePath);
  // Held as a shared pointer to const so every background closure keeps its own reference. Pending
  // work can therefore outlive this object, and no thread can change the Context.
  context_ = std::make_shared<const Context>(std::move(context));
}

std::string SystemdCollectorSystem::defaultUnitFolder() {
  return PathText::appending(platform::configFolder(), "systemd/user");
}

// The label is read from the property list on each call, so an edited list changes the paths.
std::string SystemdCollectorSystem::unitPath() const { return unitPathOf(*context_, labelOf(plistPath_)); }

std::string SystemdCollectorSystem::wantsLinkPath() const { return wantsLinkOf(*context_, labelOf(plistPath_)); }

AgentRegistration SystemdCollectorSystem::registration() const {
  const std::string label = labelOf(plistPath_);
  if (SystemdUnit::isUsableLabel(label)) {
    const std::string unit = unitPathOf(*context_, label);
    if (isMasked(unit)) {
      // A mask is reported before anything else, even when a link also exists.
      return AgentRegistration::requiresApproval;
    }
    std::error_code error;
    // fs::exists follows links, so a mask pointing at /dev/null would pass here too, which is why
    // masks are checked first.
    if (fs::exists(unit, error) && somethingAt(wantsLinkOf(*context_, label))) {
      return AgentRegistration::enabled;
    }
  }
  std::error_code error;
  // Not enabled: the property list's presence separates notRegistered from notFound.
  return fs::exists(plistPath_, error) ? AgentRegistration::notRegistered : AgentRegistration::notFound;
}

void SystemdCollectorSystem::registerAgent(std::function<void(Failure)> done) {
  // Copying the shared pointer into the closure keeps the Context alive for the background run.
  runner_->run([context = context_] { return failureOf([&] { registerUnit(*context); }); }, std::move(done));
}

void SystemdCollectorSystem::unregister(std::function<void(Failure)> done) {
  runner_->run([context = context_] { return failureOf([&] { unregisterUnit(*context); }); }, std::move(done));
}

void SystemdCollectorSystem::job(const std::string& label, std::function<void(JobLookup)> done) {
  runner_->run(
      [context = context_, label] {
        if (!SystemdUnit::isUsableLabel(label)) {
          // Checked on the runner rather than up front, so done still receives a lookup.
          return JobLookup::couldNotAsk("'" + label + "' cannot name a service.");
        }
        const Systemctl::Result result =
            runUser(*context, {"show", SystemdUnit::name(label), SystemdJob::propertyArgument()});
        // A failed show becomes couldNotAsk. fromShow then decides between found and not loaded.
        if (result.status != 0) {
          return JobLookup::couldNotAsk(Systemctl::unansweredSentence(result));
        }
        return SystemdJob::fromShow(result.output);
      },
      std::move(done));
}

void SystemdCollectorSystem::runIgnoring(std::vector<std::vector<std::string>> runs, std::function<void()> done) {
  runner_->run(
      [context = context_, runs = std::move(runs)] {
        for (const auto& arguments : runs) {
          // Results are dropped, but each run still reaches the tool's log callback.
          runUser(*context, arguments);
        }
      },
      std::move(done));
}

void SystemdCollectorSystem::terminate(const std::string& label, std::function<void()> done) {
  if (!SystemdUnit::isUsableLabel(label)) {
    // An empty list of runs still goes through the runner, so done is called for an unusable label
    // too.
    return runIgnoring({}, std::move(done));
  }
  // --kill-whom=main signals only the main process, not the rest of the unit's processes.
  runIgnoring({{"kill", "--kill-whom=main", "--signal=SIGTERM", SystemdUnit::name(label)}}, std::move(done));
}

void SystemdCollectorSystem::kickstart(const std::string& label, bool kill, std::function<void()> done) {
  if (!SystemdUnit::isUsableLabel(label)) {
    return runIgnoring({}, std::move(done));
  }
  runner_->run(
      [context = context_, label, kill] {
        // Rewrites a unit that no longer matches the property list before starting it, so the
        // service runs the current arguments.
        refreshUnit(*context, label);
        // restart stops a running service and starts it again; start leaves a running one as it
        // is.
        runUser(*context, {"--no-block", kill ? "restart" : "start", SystemdUnit::name(label)});
      },
      std::move(done));
}

void SystemdCollectorSystem::bootout(const std::string& label, std::function<void()> done) {
  if (!SystemdUnit::isUsableLabel(label)) {
    return runIgnoring({}, std::move(done));
  }
  const std::string name = SystemdUnit::name(label);
  // Runs in order: stop without waiting, then disable, which removes the link from
  // default.target.wants; the unit file stays.
  runIgnoring({{"--no-block", "stop", name}, {"disable", name}}, std::move(done));
}

std::optional<std::string> SystemdCollectorSystem::runningBuild(int32_t pid) const {
  return ExecutableUUID::ofProcess(pid);
}

std::optional<std::string> SystemdCollectorSystem::bundledBuild(const std::string& path) const {
  return ExecutableUUID::ofFile(path);
}

bool SystemdCollectorSystem::databaseLocked(const std::string& path) const { return CollectorLock::isHeld(path); }

std::vector<std::string> SystemdCollectorSystem::serviceFiles() const { return ownServiceFiles(*context_); }

std::optional<CollectorLockHolder::Holder> SystemdCollectorSystem::lockHolder(const std::string& path) const {
  // Searches /proc for a holder running under this process's effective user.
  return CollectorLockHolder::find("/proc", path, ::geteuid());
}

void SystemdCollectorSystem::stopLockHolder(const std::string& path, std::function<void(Failure)> done) {
  runner_->run(
      [path] {
        return failureOf([&] {
          // stop returns advice text when the holder could not be stopped within stopBound; that
          // text becomes the failure.
          if (const auto advice = CollectorLockHolder::stop("/proc", path, ::geteuid(), CollectorLockHolder::stopBound)) {
            throw CollectorFileError(*advice);
          }
        });
      },
      std::move(done));
}

void SystemdCollectorSystem::openLoginItems() {
  // Detached and not waited for; whether the opener starts is not checked.
  QProcess::startDetached(QString::fromStdString(opener_), {QString::fromStdString(unitFolder())});
}
