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

// The state of the app's own service, from its registration and job alone.
CollectorState serviceState(const CollectorFacts& facts) {
  const bool enabled = facts.registration == AgentRegistration::enabled;
  if (facts.locationProblem && !enabled) {
    return CollectorState::unavailable(*facts.locationProblem);
  }
  if (facts.registration == AgentRegistration::requiresApproval) {
    return CollectorState::of(Kind::needsApproval);
  }
  if (facts.registration == AgentRegistration::notFound) {
    return CollectorState::unavailable(CollectorStates::noCollectorReason);
  }
  // Without an answer from the service manager nothing below can be told,
  // and the app must not act as if the job were gone.
  if (facts.serviceProblem) {
    return CollectorState::unavailable(facts.serviceProblem->empty() ? CollectorStates::serviceManagerReason
                                                                      : *facts.serviceProblem);
  }
  if (!enabled) {
    if (facts.paused) {
      return CollectorState::of(facts.wasSetUp ? Kind::paused : Kind::firstRun);
    }
    return CollectorState::of(facts.wasSetUp ? Kind::notRegistered : Kind::firstRun);
  }
  return enabledState(facts);
}

// Why the app cannot manage a collector it did not start, given the state of
// its own service; none for the states in which that service records.
std::optional<std::string> outsideReason(const CollectorState& own) {
  switch (own.kind) {
    case Kind::unavailable:
      return own.reason;
    case Kind::firstRun:
    case Kind::notRegistered:
      return std::string(CollectorStates::notInstalledReason);
    case Kind::needsApproval:
      return std::string(CollectorStates::maskedReason);
    case Kind::stopped:
    case Kind::starting:
      return std::string(CollectorStates::serviceBlockedReason);
    case Kind::recording:
    case Kind::paused:
    case Kind::outdated:
    case Kind::startedOutside:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

CollectorState CollectorState::derive(const CollectorFacts& facts) {
  CollectorState own = serviceState(facts);
  // A collector holds the database's lock while the app's service runs no
  // collector process: one started by hand (or where the app cannot run its
  // service) records. Not while paused, as the marker stops that collector at
  // its next reading; and the older script's collector is left to the states
  // that offer to replace it.
  const bool ownProcess = facts.job && facts.job->pid;
  if (facts.databaseLocked && !ownProcess && !facts.paused && !facts.legacyInstalled) {
    // The app's place only matters for starting a collector from here, which
    // is not on offer while another one records: the reason is what keeps
    // the app's own service from managing it.
    CollectorFacts service = facts;
    service.locationProblem.reset();
    if (std::optional<std::string> reason = outsideReason(serviceState(service))) {
      if (facts.lockHolder && !facts.lockHolder->isSeenCollector()) {
        return heldByOtherProgram(*facts.lockHolder);
      }
      return startedOutside(std::move(*reason));
    }
  }
  return own;
}

CollectorState CollectorState::heldByOtherProgram(const CollectorLockHolder::Holder& holder) {
  CollectorState state = startedOutside(CollectorLockHolder::heldSentence(holder));
  state.otherProgram = CollectorLockHolder::describe(holder);
  state.holderUnseen = !holder.pid;
  return state;
}

bool CollectorState::isRecording() const {
  return kind == Kind::recording || kind == Kind::outdated || kind == Kind::startedOutside;
}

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
    case Kind::startedOutside:
      if (holderUnseen) {
        return "A program Quillmere cannot see holds the database";
      }
      return otherProgram ? "Another program holds the database" : "Recording, started outside Quillmere";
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
    case Kind::startedOutside:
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

bool CollectorState::canStart() const {
  switch (kind) {
    case Kind::stopped:
    case Kind::firstRun:
    case Kind::notRegistered:
    case Kind::paused:
    case Kind::outdated:
      return true;
    case Kind::unavailable:
    case Kind::recording:
    case Kind::starting:
    case Kind::needsApproval:
    case Kind::startedOutside:
      return false;
  }
  return false;
}

std::optional<std::string> CollectorState::unmanagedReason() const {
  switch (kind) {
    case Kind::unavailable:
    case Kind::startedOutside:
      return reason;
    case Kind::firstRun:
    case Kind::notRegistered:
      return std::string(CollectorStates::noServiceReason);
    case Kind::needsApproval:
      return explanation();
    case Kind::stopped:
    case Kind::starting:
    case Kind::recording:
    case Kind::outdated:
    case Kind::paused:
      return std::nullopt;
  }
  return std::nullopt;
}
