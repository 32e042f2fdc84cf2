/*
 * Maps a login-item state to whether the open-at-login switch shows on and to the line beneath it.
 */
#include "ui/features/settings/LoginItemTexts.h"
#include "base/SystemWords.h"

namespace LoginItemStates {

// `needsApproval` shows the switch on; its detail line tells where it must still be turned on.
bool isOn(LoginItemState state) { return state == LoginItemState::enabled || state == LoginItemState::needsApproval; }

std::optional<std::string> detail(LoginItemState state) {
  switch (state) {
    case LoginItemState::enabled:
    case LoginItemState::disabled:
      return std::nullopt;
    case LoginItemState::needsApproval:
      return "Turned off in " SYSTEM_WORD_AUTOSTART "; turn it on there";
    case LoginItemState::unavailable:
      return "Not available for this copy of the app";
  }
  // Reached only by a value outside the listed states.
  return std::nullopt;
}

}  // namespace LoginItemStates
