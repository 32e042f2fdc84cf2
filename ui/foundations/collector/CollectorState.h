#pragma once

#include <cstdint>
#include <optional>
#include <string>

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
  };

  Kind kind = Kind::firstRun;
  // `stopped`: the job's last exit code, when there is one.
  std::optional<int32_t> lastExitCode;
  // `unavailable`: the ready-to-show reason.
  std::string reason;

  static CollectorState stopped(std::optional<int32_t> lastExitCode) { return {Kind::stopped, lastExitCode, {}}; }
  static CollectorState unavailable(std::string reason) { return {Kind::unavailable, std::nullopt, std::move(reason)}; }
  static CollectorState of(Kind kind) { return {kind, std::nullopt, {}}; }

  // The first rule that applies to the facts decides. Never fails.
  static CollectorState derive(const CollectorFacts& facts);

  // `recording` and `outdated`.
  bool isRecording() const;
  // The short label.
  std::string title() const;
  // The sentence under the title.
  std::string explanation() const;

  friend bool operator==(const CollectorState&, const CollectorState&) = default;
};

namespace CollectorStates {

inline constexpr const char* noCollectorReason = "This copy of Quillmere has no collector inside it.";
inline constexpr const char* serviceManagerReason =
    "Quillmere cannot reach the user's service manager (systemctl --user), so it cannot run the collector in the "
    "background.";

}  // namespace CollectorStates
