#include "ui/foundations/collector/CollectorState.h"
#include "base/SystemWords.h"

namespace {

using Kind = CollectorState::Kind;

// The agent is enabled from here on.
CollectorState enabledState(const CollectorFacts& facts) {
  if (facts.paused) {
    return CollectorState::of(Kind::paused);
  }
  if (!facts.job) {
    return CollectorState::stopped(std::nullopt);
  }
  const LaunchJob& job = *facts.job;
  if (job.pid) {
    if (job.state == "running") {
      const bool otherBuild = facts.runningBuild && facts.bundledBuild && *facts.runningBuild != *facts.bundledBuild;
      return CollectorState::of(otherBuild ? Kind::outdated : Kind::recording);
    }
    return job.failed() ? CollectorState::stopped(job.lastExitCode) : CollectorState::of(Kind::starting);
  }
  if (job.failed()) {
    return CollectorState::stopped(job.lastExitCode);
  }
  if (job.isSpawnScheduled() || job.runs.value_or(0) == 0) {
    return CollectorState::of(Kind::starting);
  }
  return CollectorState::stopped(job.lastExitCode);
}

}  // namespace

CollectorState CollectorState::derive(const CollectorFacts& facts) {
  const bool enabled = facts.registration == AgentRegistration::enabled;
  if (facts.locationProblem && !enabled) {
    return unavailable(*facts.locationProblem);
  }
  if (facts.registration == AgentRegistration::requiresApproval) {
    return of(Kind::needsApproval);
  }
  if (facts.registration == AgentRegistration::notFound) {
    return unavailable(CollectorStates::noCollectorReason);
  }
  // Without an answer from the service manager nothing below can be told,
  // and the app must not act as if the job were gone.
  if (facts.serviceProblem) {
    return unavailable(facts.serviceProblem->empty() ? CollectorStates::serviceManagerReason : *facts.serviceProblem);
  }
  if (!enabled) {
    if (facts.paused) {
      return of(facts.wasSetUp ? Kind::paused : Kind::firstRun);
    }
    return of(facts.wasSetUp ? Kind::notRegistered : Kind::firstRun);
  }
  return enabledState(facts);
}

bool CollectorState::isRecording() const { return kind == Kind::recording || kind == Kind::outdated; }

std::string CollectorState::title() const {
  switch (kind) {
    case Kind::stopped:
      return "Not running";
    case Kind::unavailable:
      return "Unavailable";
    case Kind::firstRun:
    case Kind::notRegistered:
      return "Not set up";
    case Kind::recording:
    case Kind::outdated:
      return "Recording";
    case Kind::starting:
      return "Starting";
    case Kind::paused:
      return "Paused";
    case Kind::needsApproval:
      return "Masked in " SYSTEM_WORD_SERVICE_MANAGER;
  }
  return "Unavailable";
}

std::string CollectorState::explanation() const {
  switch (kind) {
    case Kind::stopped:
      if (!lastExitCode) {
        return "The collector is registered but not loaded. Quillmere can register it again.";
      }
      if (*lastExitCode == LaunchJob::spawnFailureExitCode) {
        return SYSTEM_WORD_THE_SYSTEM_START
            " refused to start the collector: this copy of Quillmere is signed differently from the one "
            "that set it up. Start registers it again.";
      }
      return "The collector stopped (exit code " + std::to_string(*lastExitCode) +
             "). Quillmere can start it again; its log is in ~/.local/state/Quillmere.";
    case Kind::unavailable:
      return reason;
    case Kind::firstRun:
    case Kind::notRegistered:
      return "Nothing is recorded until the collector is started. It runs in the background, also when Quillmere "
             "is closed.";
    case Kind::recording:
      return "One reading a minute of awake time, also when Quillmere is closed.";
    case Kind::starting:
      return "The collector starts within a minute.";
    case Kind::paused:
      return "Nothing is recorded until you resume, also after a restart. History is kept.";
    case Kind::needsApproval:
      return "Quillmere's " SYSTEM_WORD_USER_SERVICE " is masked, so " SYSTEM_WORD_SERVICE_MANAGER
             " will not start it. "
             "Unmask it to record.";
    case Kind::outdated:
      return "The collector from the previous version is still running; Quillmere restarts it with this version.";
  }
  return reason;
}
