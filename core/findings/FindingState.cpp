/*
 * Turns a finding's stored user record into the state shown with it, and writes and reads that
 * state as JSON. ResurfaceRule::state copies the latest status change, the note figures and the
 * earlier resolution from the record, and through shouldResurface shows a resolution as open again
 * once the finding has kept going past the grace period.
 */
#include "core/findings/FindingState.h"

#include <algorithm>

#include "base/Numeric.h"
#include "core/findings/JsonCoding.h"

using JsonCoding::Json;

// Optional members go into the object only when they hold a value, so a reader finds the key
// absent.
void to_json(Json& json, const FindingState& state) {
  Json out = Json::object();
  out["status"] = state.status;
  if (state.recordedStatus) {
    out["recordedStatus"] = *state.recordedStatus;
  }
  if (state.setAt) {
    out["setAt"] = *state.setAt;
  }
  if (state.setBy) {
    out["setBy"] = *state.setBy;
  }
  if (state.setVia) {
    out["setVia"] = *state.setVia;
  }
  out["resurfaced"] = state.resurfaced;
  out["noteCount"] = state.noteCount;
  if (state.lastNoteAt) {
    out["lastNoteAt"] = *state.lastNoteAt;
  }
  if (state.earlierResolved) {
    out["earlierResolved"] = *state.earlierResolved;
  }
  json = std::move(out);
}

void from_json(const Json& json, FindingState& state) {
  const Json& object = JsonCoding::object(json);
  // Decoding fills a fresh value and assigns it only at the end, so an exception for a missing or
  // mistyped key leaves `state` as it was.
  FindingState read;
  read.status = JsonCoding::required<FindingStatus>(object, "status");
  read.recordedStatus = JsonCoding::optional<FindingStatus>(object, "recordedStatus");
  read.setAt = JsonCoding::optional<int64_t>(object, "setAt");
  read.setBy = JsonCoding::optional<std::string>(object, "setBy");
  read.setVia = JsonCoding::optional<std::string>(object, "setVia");
  read.resurfaced = JsonCoding::required<bool>(object, "resurfaced");
  read.noteCount = JsonCoding::required<int64_t>(object, "noteCount");
  read.lastNoteAt = JsonCoding::optional<int64_t>(object, "lastNoteAt");
  read.earlierResolved = JsonCoding::optional<EarlierResolution>(object, "earlierResolved");
  state = std::move(read);
}

namespace ResurfaceRule {

bool shouldResurface(const FindingStatusChange& change, int64_t periodEnd) {
  if (change.status != FindingStatus::resolved) {
    return false;
  }
  // A resolution counts from when it was set or from the end of the period
  // it was set on, whichever is later. Stored times near the largest value
  // saturate instead of overflowing.
  const int64_t resolvedFrom = std::max(change.at, change.periodEnd);
  // Example: a resolution set at 1000 on a period ending at 1200 counts from 1200; with the
  // 1800-second grace it resurfaces for a current period end of 3001 but not of 3000.
  return Numeric::saturatingAdd(resolvedFrom, graceSeconds) < periodEnd;
}

FindingState state(const FindingUserRecord& record, int64_t periodEnd) {
  FindingState shown;
  // Without any change the shown status stays open and not resurfaced, with no recorded status;
  // notes and the earlier resolution are copied either way.
  if (record.latest) {
    const FindingStatusChange& latest = *record.latest;
    shown.recordedStatus = latest.status;
    shown.setAt = latest.at;
    shown.setBy = latest.author;
    shown.setVia = latest.source;
    shown.resurfaced = shouldResurface(latest, periodEnd);
    shown.status = shown.resurfaced ? FindingStatus::open : latest.status;
  }
  shown.noteCount = record.noteCount;
  shown.lastNoteAt = record.lastNoteAt;
  shown.earlierResolved = record.earlier;
  return shown;
}

}  // namespace ResurfaceRule
