#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

#include "core/collector-support/CollectorLockHolder.h"
#include "desktop/AgentRegistration.h"
#include "desktop/LaunchJob.h"

// What the app observed of the collector at one moment, from outside: the
// service's registration and job, files and build identities.
struct CollectorFacts {
  AgentRegistration registration = AgentRegistration::notRegistered;
  // The user's own pause marker of the collector database exists (beside a
  // file that is not Quillmere's database, a file by that name is its
  // companion and pauses nothing).
  bool paused = false;
  // Another user's file at the pause marker's place, which does not pause
  // recording: its owner.
  std::optional<uid_t> ignoredMarkerOwner;
  // None when the service manager has no such job loaded.
  std::optional<LaunchJob> job;
  // Build identities (UUID texts) of the collector in the bundle and of the
  // running collector (the service's, else the one seen holding the
  // database's lock); none when they cannot be read.
  std::optional<std::string> bundledBuild;
  std::optional<std::string> runningBuild;
  // A collector holds the database's lock (the probe the command-line tool's
  // status uses too); with no process of the app's service it is one started
  // outside the app.
  bool databaseLocked = false;
  // What holds that lock while the app's service runs no collector process,
  // as the kernel and /proc name it; none otherwise.
  std::optional<CollectorLockHolder::Holder> lockHolder;
  // The older, script-installed collector's property list exists.
  bool legacyInstalled = false;
  // The collector was started from this app at least once.
  bool wasSetUp = false;
  // A ready-to-show message when the app runs from a place the collector
  // cannot stay tied to.
  std::optional<std::string> locationProblem;
  // Why the user's service manager could not be asked about the job (a
  // ready-to-show sentence), so that `job` says nothing; none when it answered.
  std::optional<std::string> serviceProblem;

  friend bool operator==(const CollectorFacts&, const CollectorFacts&) = default;
};
