/*
 * Runs one collector request and reports what happened, recording in an `Outcome` what the
 * controller does not hold. `perform` refreshes the controller and snapshots its state, runs the
 * request, and then fills the outcome. It records a reason the request did nothing, judged from
 * the earlier state, and the database's load error. `reportLines` combines eight fixed lines with
 * optional ones from the controller and the outcome, and escapes every line. `exitStatus` returns
 * 1 for an error, an unperformed request or any file left in place. `runCollectorRequest` keeps
 * the outcome in a shared pointer, so the completion that prints the report still holds it after
 * `perform` ends.
 */
#include "app/shell/CollectorCommand.h"

#include <unistd.h>

#include <algorithm>
#include <memory>

#include "ui/foundations/program/LaunchOptions.h"
#include "app/shell/LoginItem.h"
#include "base/LineEscapes.h"
#include "core/collector-support/CollectorLog.h"
#include "core/collector-support/DatabaseFolderOwner.h"
#include "desktop/AgentRegistration.h"
#include "ui/foundations/services/DatabaseStatus.h"

namespace CollectorCommand {

namespace {

template <typename Number>
std::string orDash(const std::optional<Number>& value) {
  // An absent value prints as "-"; a pid of 812 prints as "812".
  return value ? std::to_string(*value) : "-";
}

std::string_view kindName(CollectorState::Kind kind) {
  switch (kind) {
    case CollectorState::Kind::stopped:
      return "stopped";
    case CollectorState::Kind::unavailable:
      return "unavailable";
    case CollectorState::Kind::firstRun:
      return "firstRun";
    case CollectorState::Kind::notRegistered:
      return "notRegistered";
    case CollectorState::Kind::recording:
      return "recording";
    case CollectorState::Kind::starting:
      return "starting";
    case CollectorState::Kind::paused:
      return "paused";
    case CollectorState::Kind::needsApproval:
      return "needsApproval";
    case CollectorState::Kind::outdated:
      return "outdated";
    case CollectorState::Kind::startedOutside:
      return "startedOutside";
  }
  // Reached only when `kind` holds a value outside the listed cases; the name is then empty.
  return "";
}

// No reason gives no message, so the request counts as performed; with the reason "R", the outcome
// "Nothing was paused. " yields "Nothing was paused. R".
std::optional<std::string> withReason(std::string_view outcome, const std::optional<std::string>& reason) {
  return reason ? std::optional<std::string>(std::string(outcome) + *reason) : std::nullopt;
}

}  // namespace

std::string jobSummary(const LaunchJob& job) {
  return job.state + ", pid " + orDash(job.pid) + ", runs " + orDash(job.runs) + ", last exit " +
         orDash(job.lastExitCode);
}

std::string stateDebugText(const CollectorState& state) {
  std::string text(kindName(state.kind));
  if (state.kind == CollectorState::Kind::stopped) {
    text += ": " + orDash(state.lastExitCode);
  } else if (state.kind == CollectorState::Kind::unavailable || state.kind == CollectorState::Kind::startedOutside) {
    text += ": " + state.reason;
  }
  return text;
}

std::vector<std::string> reportLines(const CollectorController& controller, const Outcome& outcome) {
  const CollectorFacts& facts = controller.facts();
  const CollectorState& state = controller.state();
  std::vector<std::string> lines = {
      "label: " + controller.configuration().label,
      "state: " + state.title() + " (" + stateDebugText(state) + ")",
      "registration: " + std::string(AgentRegistrations::toString(facts.registration)),
      std::string("paused: ") + (facts.paused ? "true" : "false"),
      "job: " + (facts.job ? jobSummary(*facts.job) : "not loaded"),
      "bundled build: " + facts.bundledBuild.value_or("-"),
      "running build: " + facts.runningBuild.value_or("-"),
      "database: " + controller.configuration().databasePath + " (locked: " +
          (facts.databaseLocked ? "true" : "false") + ")",
  };
  // A file there that no reader takes, in the words Settings and the tool use.
  if (outcome.databaseProblem) {
    // Optional lines follow the eight fixed ones in this order: database problem, database folder,
    // script collector, removed login item, uninstalled files, error.
    lines.push_back("database problem: " + *outcome.databaseProblem);
  }
  // A database in a folder that another user owns or others may write, where they can replace it.
  if (const auto folder = DatabaseFolderOwner::noteFor(controller.configuration().databasePath, ::geteuid(),
                                                         ::getegid())) {
    lines.push_back("database folder: " + *folder);
  }
  // A collector that an older developer script installed, only where there is one.
  if (facts.legacyInstalled) {
    lines.push_back("collector installed by a script: " + controller.legacy().label + " (" +
                    controller.legacy().plistPath + ")");
  }
  // What an uninstall did with each file, each on its line.
  if (outcome.removedLoginItem) {
    // The path `loginItem` returned is reported as a removed file, in the same form as the
    // controller's uninstalled files.
    lines.push_back(UninstalledFile{UninstalledFile::Kind::removed, *outcome.removedLoginItem, {}}.line());
  }
  for (const UninstalledFile& file : controller.uninstalled()) {
    lines.push_back(file.line());
  }
  // The controller's own error wins over the unperformed reason, so the report holds at most one
  // error line.
  if (const auto& error = controller.lastError() ? controller.lastError() : outcome.unperformed) {
    lines.push_back("error: " + *error);
  }
  // Paths, labels and errors quote what the user and the system named.
  for (std::string& line : lines) {
    // Escaping runs after every line is built, so the fixed lines are covered as well as the
    // optional ones.
    line = LineEscapes::escaped(line);
  }
  return lines;
}

int32_t exitStatus(const CollectorController& controller, const Outcome& outcome) {
  // A report that says a file was left in place never goes with success.
  const std::vector<UninstalledFile>& files = controller.uninstalled();
  const bool leftAny = std::any_of(files.begin(), files.end(), [](const UninstalledFile& file) {
    return file.kind == UninstalledFile::Kind::leftInPlace;
  });
  // An uninstall with no error that left one file in place still exits 1.
  return controller.lastError() || outcome.unperformed || leftAny ? 1 : 0;
}

// Writes the warning straight to `fd` and returns the status for a mistyped request; no controller
// is needed.
int32_t refuseMistypedRequest(int fd) {
  CollectorLog::writeAll(fd, "Quillmere: " + LaunchOptions::collectorWarning() + "\n");
  return mistypedRequestStatus;
}

// Judged on the state before the request, because the request itself may change the state. `start`
// is also refused when approval is needed, while `check` is refused only for an unusable
// collector. Pause, resume and restart depend on `unmanagedReason`, and status and both uninstalls
// are never reported as unperformed.
std::optional<std::string> unperformedReason(CollectorRequest request, const CollectorState& before) {
  // Nothing of the app's can start or check a collector here.
  const bool unusable =
      before.kind == CollectorState::Kind::unavailable || before.kind == CollectorState::Kind::startedOutside;
  switch (request) {
    case CollectorRequest::start:
      if (unusable || before.kind == CollectorState::Kind::needsApproval) {
        return "Nothing was started. " + before.explanation();
      }
      return std::nullopt;
    case CollectorRequest::check:
      return unusable ? std::optional<std::string>("Nothing was checked. " + before.explanation()) : std::nullopt;
    case CollectorRequest::pause:
      return withReason("Nothing was paused. ", before.unmanagedReason());
    case CollectorRequest::resume:
      return withReason("Nothing was resumed. ", before.unmanagedReason());
    case CollectorRequest::restart:
      return withReason("Nothing was restarted. ", before.unmanagedReason());
    case CollectorRequest::status:
    case CollectorRequest::uninstall:
    case CollectorRequest::uninstallAll:
      return std::nullopt;
  }
  return std::nullopt;
}

Task perform(CollectorRequest request, CollectorController& controller, LoginItemRemoval loginItem,
             Outcome& outcome) {
  co_await controller.refresh();
  // Copied before the request runs, so that `unperformedReason` sees the state the request was
  // asked in.
  const CollectorState before = controller.state();
  switch (request) {
    case CollectorRequest::status:
      break;
    case CollectorRequest::check:
      co_await controller.checkAtLaunch();
      break;
    case CollectorRequest::start:
      co_await controller.start();
      break;
    case CollectorRequest::pause:
      co_await controller.pause();
      break;
    case CollectorRequest::resume:
      co_await controller.resume();
      break;
    case CollectorRequest::restart:
      co_await controller.restart();
      break;
    case CollectorRequest::uninstall:
    case CollectorRequest::uninstallAll: {
      const bool deletingData = request == CollectorRequest::uninstallAll;
      const UninstallPlan plan = controller.uninstallPlan();
      // The login item stays when the plan refuses this kind of uninstall; its result, when set,
      // becomes a report line.
      if (!plan.refusal(deletingData)) {
        outcome.removedLoginItem = loginItem();
      }
      co_await controller.uninstall(plan, deletingData);
      break;
    }
  }
  // Computed after the request has run, but from the earlier snapshot.
  outcome.unperformed = unperformedReason(request, before);
  // The database is loaded after the request, so the problem reflects anything an uninstall
  // changed.
  outcome.databaseProblem = DatabaseStatus::load(controller.configuration().databasePath).error;
}

}  // namespace CollectorCommand


void runCollectorRequest(CollectorRequest request, CollectorController& controller,
                         std::function<void(int32_t status)> done) {
  CollectorController* const target = &controller;
  // `perform` holds only a reference, so the completion also keeps the outcome alive until the
  // report is written.
  auto outcome = std::make_shared<CollectorCommand::Outcome>();
  TaskRunning::run(
      CollectorCommand::perform(request, controller, &LoginItem::switchOff, *outcome),
      [target, outcome, done = std::move(done)] {
        std::string text;
        for (const std::string& line : CollectorCommand::reportLines(*target, *outcome)) {
          text += line + "\n";
        }
        CollectorLog::writeAll(STDOUT_FILENO, text);
        // The exit status is passed on only after the report has been written.
        done(CollectorCommand::exitStatus(*target, *outcome));
      });
}
