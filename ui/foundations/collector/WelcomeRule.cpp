/*
 * Decides from the collector's state whether the welcome window opens at launch, comparing the
 * current cause with the last one shown.
 */
#include "ui/foundations/collector/WelcomeRule.h"

namespace WelcomeRule {

std::optional<std::string> cause(const CollectorState& state, bool wasSetUp) {
  if (state.kind == CollectorState::Kind::firstRun) {
    return std::string("set up");
  }
  // The cause includes the reason, so a new reason makes a new cause, and the window opens again
  // for it.
  if (state.kind == CollectorState::Kind::unavailable && !wasSetUp) {
    return "unavailable: " + state.reason;
  }
  return std::nullopt;
}

bool isRemembered(const CollectorState& state) { return state.kind == CollectorState::Kind::unavailable; }

bool opensAtLaunch(const CollectorState& state, bool wasSetUp, const std::optional<std::string>& lastShown) {
  const std::optional<std::string> now = cause(state, wasSetUp);
  if (!now) {
    return false;
  }
  // A first run opens every time. An unavailable collector opens only when its cause differs from
  // `lastShown`, so "unavailable: X" shown once stays closed until X changes.
  return !isRemembered(state) || now != lastShown;
}

}  // namespace WelcomeRule
