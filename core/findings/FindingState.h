#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/findings/FindingStatus.h"
#include "core/findings/FindingUserRecord.h"

// The user state shown with a finding, after resurfacing.
struct FindingState {
  // The effective status.
  FindingStatus status = FindingStatus::open;
  // The status last stored; absent when none was ever set.
  std::optional<FindingStatus> recordedStatus;
  // When, by whom and through which program that status was set.
  std::optional<int64_t> setAt;
  std::optional<std::string> setBy;
  std::optional<std::string> setVia;
  // Resolved, but counting as open again.
  bool resurfaced = false;
  int64_t noteCount = 0;
  std::optional<int64_t> lastNoteAt;
  std::optional<EarlierResolution> earlierResolved;

  // A recorded status, at least one note, or an earlier resolution.
  bool hasUserState() const { return recordedStatus.has_value() || noteCount > 0 || earlierResolved.has_value(); }

  friend bool operator==(const FindingState&, const FindingState&) = default;
};

// Absent optionals are left out; "status", "resurfaced" and "noteCount" are
// always written.
void to_json(nlohmann::ordered_json& json, const FindingState& state);
void from_json(const nlohmann::ordered_json& json, FindingState& state);

// Whether a resolved finding that is still happening counts as open again.
namespace ResurfaceRule {

// How long past its resolution a finding may still run and stay resolved.
inline constexpr int64_t graceSeconds = 1800;

// Whether `change`, taken as the latest, makes a finding whose period now
// ends at `periodEnd` resurface: it must be a resolution, and the period must
// end more than the grace after the later of the time it was set and the end
// of the period it was set on.
bool shouldResurface(const FindingStatusChange& change, int64_t periodEnd);

// The state shown for a finding with this stored record and current period
// end. Only the latest change counts; nothing is written back.
FindingState state(const FindingUserRecord& record, int64_t periodEnd);

}  // namespace ResurfaceRule
