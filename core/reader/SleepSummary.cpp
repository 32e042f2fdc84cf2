/*
 * Compares sleep blocker totals and writes them, and sleep summaries, as JSON objects whose keys
 * follow each struct's jsonKeys in the same order.
 */
#include "core/reader/SleepSummary.h"

#include <utility>

#include "core/reader/ResultEquality.h"

bool operator==(const SleepBlockerTotal& a, const SleepBlockerTotal& b) {
  using ResultEquality::sameText;
  using ResultEquality::sameOptionalText;
  // Two bundle IDs match only when both are absent or both present and canonically equal; a NaN in
  // any seconds field makes the totals unequal.
  return sameText(a.name, b.name) && sameOptionalText(a.bundleID, b.bundleID) && sameText(a.kind, b.kind) &&
         a.heldSeconds == b.heldSeconds && a.heldDisplayOffSeconds == b.heldDisplayOffSeconds &&
         a.longestHeldSeconds == b.longestHeldSeconds && a.sampleCount == b.sampleCount &&
         a.lastSeenAt == b.lastSeenAt;
}

void to_json(JsonForm::Json& json, const SleepBlockerTotal& total) {
  JsonForm::Json object = JsonForm::object();
  JsonForm::put(object, "name", total.name);
  JsonForm::put(object, "bundleID", total.bundleID);
  JsonForm::put(object, "kind", total.kind);
  JsonForm::put(object, "heldSeconds", total.heldSeconds);
  JsonForm::put(object, "heldDisplayOffSeconds", total.heldDisplayOffSeconds);
  JsonForm::put(object, "longestHeldSeconds", total.longestHeldSeconds);
  JsonForm::put(object, "sampleCount", total.sampleCount);
  JsonForm::put(object, "lastSeenAt", total.lastSeenAt);
  // The finished object replaces whatever `json` held before.
  json = std::move(object);
}

void to_json(JsonForm::Json& json, const SleepSummary& summary) {
  JsonForm::Json object = JsonForm::object();
  JsonForm::put(object, "samplesWithPowerData", summary.samplesWithPowerData);
  JsonForm::put(object, "asleepSeconds", summary.asleepSeconds);
  JsonForm::put(object, "awakeSeconds", summary.awakeSeconds);
  JsonForm::put(object, "awakeDisplayOffSeconds", summary.awakeDisplayOffSeconds);
  JsonForm::put(object, "awakeDisplayOnUnattendedSeconds", summary.awakeDisplayOnUnattendedSeconds);
  JsonForm::put(object, "sleepBlockers", summary.sleepBlockers);
  // The summary's own == is defaulted, so it compares the blocker lists element by element with
  // the operator above.
  json = std::move(object);
}
