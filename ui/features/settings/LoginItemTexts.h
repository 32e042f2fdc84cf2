#pragma once

#include <optional>
#include <string>

#include "desktop/LoginItemState.h"

// What the Settings window's open-at-login switch shows for each state.
namespace LoginItemStates {

// The switch is on: `enabled` and `needsApproval`.
bool isOn(LoginItemState state);
// The line under the switch; none for `enabled` and `disabled`.
std::optional<std::string> detail(LoginItemState state);

}  // namespace LoginItemStates
