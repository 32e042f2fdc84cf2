#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/SystemWords.h"
#include "ui/foundations/collector/CollectorFacts.h"

// The one collector state the app shows, derived from the facts of a moment.
struct CollectorState {
  enum class Kind {
    stopped,        // enabled, but no collector process runs
    unavailable,    // the collector cannot be used from this copy of the app
    firstRun,       // never set up from this app
    notRegistered,  // set up before, not registered now
    recording,      // the collector process runs
    starting,       // about to start or just started
    paused,         // the user paused recording
    needsApproval,  // registered but switched off by the user
    outdated,       // a collector of another build than the bundle's runs
    startedOutside, // a collector the app does not run holds the database's lock
  };

  Kind kind = Kind::firstRun;
  // `stopped`: the job's last exit code, when there is one.
  std::optional<int32_t> lastExitCode;
  // `unavailable`: the ready-to-show reason; `startedOutside`: why the app
  // cannot manage that collector, or what holds the database instead.
  std::string reason;
  // `startedOutside`: what holds the database's lock when it is not a
  // collector Quillmere sees: another program with its pid ("flock (pid
  // 4242)"), or "a program Quillmere cannot see"; none for a collector.
  std::optional<std::string> otherProgram;
  // `startedOutside`: no process is seen holding the lock (otherProgram says
  // "a program Quillmere cannot see").
  bool holderUnseen = false;

  static CollectorState stopped(std::optional<int32_t> lastExitCode) {
    return {Kind::stopped, lastExitCode, {}, {}, false};
  }
  static CollectorState unavailable(std::string reason) {
    return {Kind::unavailable, std::nullopt, std::move(reason), {}, false};
  }
  static CollectorState startedOutside(std::string reason) {
    return {Kind::startedOutside, std::nullopt, std::move(reason), {}, false};
  }
  // Something other than a collector Quillmere sees holds the database's
  // lock: another program (CollectorLockHolder::Holder::isOtherProgram), or
  // a program Quillmere cannot see.
  static CollectorState heldByOtherProgram(const CollectorLockHolder::Holder& holder);
  static CollectorState of(Kind kind) { return {kind, std::nullopt, {}, {}, false}; }

  // The first rule that applies to the facts decides. Never fails.
  static CollectorState derive(const CollectorFacts& facts);

  // `recording`, `outdated` and `startedOutside`.
  bool isRecording() const;
  // The short label.
  std::string title() const;
  // The sentence under the title.
  std::string explanation() const;
  // The app can start its own collector from here (Settings offers to
  // start, resume or restart it).
  bool canStart() const;
  // A collector records, starts, or can be started from here: false only
  // where nothing can record (no collector can be used from this copy, or
  // its service is masked).
  bool canRecord() const { return isRecording() || kind == Kind::starting || canStart(); }
  // Why pausing and resuming cannot act here: the app runs no collector it
  // could pause or resume. None while its own service is installed and can
  // be asked (stopped, starting, recording, outdated or paused).
  std::optional<std::string> unmanagedReason() const;

  friend bool operator==(const CollectorState&, const CollectorState&) = default;
};

namespace CollectorStates {

inline constexpr const char* noCollectorReason = "This copy of Quillmere has no collector inside it.";
// Why the app cannot manage a collector that it did not start, by the state
// its own service is in.
inline constexpr const char* notInstalledReason =
    "Quillmere's " SYSTEM_WORD_USER_SERVICE " is not installed, so Quillmere does not manage this collector.";
inline constexpr const char* maskedReason =
    "Quillmere's " SYSTEM_WORD_USER_SERVICE " is masked, so Quillmere does not manage this collector.";
inline constexpr const char* serviceBlockedReason =
    "Quillmere's " SYSTEM_WORD_USER_SERVICE " is set up but cannot record while this collector holds the "
    "database.";
// Why the app has no collector of its own to pause or resume.
inline constexpr const char* noServiceReason =
    "Quillmere's " SYSTEM_WORD_USER_SERVICE " is not installed, so Quillmere runs no collector.";
inline constexpr const char* serviceManagerReason =
    "Quillmere cannot reach the user's service manager (systemctl --user), so it cannot run the collector in the "
    "background.";

}  // namespace CollectorStates
