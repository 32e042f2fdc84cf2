/*
 * Runs one collector request and reports on it. `perform` refreshes the controller and then runs
 * the request as a coroutine. `runCollectorRequest` hands that task to `TaskRunning::run`. When
 * the task finishes, it builds the report from the controller's facts, state and last error,
 * writes it to standard output and passes the exit status to `done`. The report is read only after
 * the task ends, so it shows the state that the request left behind.
 */
#include "app/CollectorCommand.h"

#include <unistd.h>

#include "app/LoginItem.h"
#include "core/collector-support/CollectorLog.h"
#include "ui/AgentRegistration.h"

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
  }
  // Reached only when `kind` holds a value outside the listed cases; the name is then empty.
  return "";
}

}  // namespace

std::string jobSummary(const LaunchJob& job) {
  return job.state + ", pid " + orDash(job.pid) + ", runs " + orDash(job.runs) + ", last exit " +
         orDash(job.lastExitCode);
}

std::string stateDebugText(const CollectorState& state) {
  std::string text(kindName(state.kind));
  if (state.kind == CollectorState::Kind::stopped) {
    // A stopped collector with exit code 0 reads "stopped: 0", and one without a code reads
    // "stopped: -".
    text += ": " + orDash(state.lastExitCode);
  } else if (state.kind == CollectorState::Kind::unavailable) {
    text += ": " + state.reason;
  }
  return text;
}

std::vector<std::string> reportLines(const CollectorController& controller) {
  const CollectorFacts& facts = controller.facts();
  const CollectorState& state = controller.state();
  // The nine lines always come in this fixed order, so readers of the output can rely on their
  // positions.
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
      "script agent " + controller.legacy().label + ": " + (facts.legacyInstalled ? "installed" : "not installed"),
  };
  // An error adds a tenth line; without one the report stays at nine.
  if (controller.lastError()) {
    lines.push_back("error: " + *controller.lastError());
  }
  return lines;
}

// The status depends only on whether an error is held, not on the state's kind, so a stopped
// collector still exits 0.
int32_t exitStatus(const CollectorController& controller) { return controller.lastError() ? 1 : 0; }

Task perform(CollectorRequest request, CollectorController& controller, LoginItemSwitch loginItem) {
  // The refresh comes first so that the request acts on current facts and a plain `status` reports
  // them fresh.
  co_await controller.refresh();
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
      // The login item is switched off before the uninstall runs, whatever the uninstall then
      // does.
      loginItem(false);
      const UninstallPlan plan = controller.uninstallPlan();
      co_await controller.uninstall(plan, request == CollectorRequest::uninstallAll);
      break;
    }
  }
}

}  // namespace CollectorCommand


void runCollectorRequest(CollectorRequest request, CollectorController& controller,
                         std::function<void(int32_t status)> done) {
  // The completion reads the controller only after the task ends, through this pointer, so the
  // controller must outlive the task.
  CollectorController* const target = &controller;
  TaskRunning::run(CollectorCommand::perform(request, controller, [](bool enabled) { setLoginItem(enabled); }),
                   [target, done = std::move(done)] {
                     std::string text;
                     for (const std::string& line : CollectorCommand::reportLines(*target)) {
                       text += line + "\n";
                     }
                     CollectorLog::writeAll(STDOUT_FILENO, text);
                     // `done` runs only after the whole report has been written.
                     done(CollectorCommand::exitStatus(*target));
                   });
}
