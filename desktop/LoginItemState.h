#pragma once

#include <string_view>

// Whether the app opens at login.
enum class LoginItemState {
  enabled,        // it opens at login
  disabled,       // it does not
  needsApproval,  // it is set up but the user switched it off
  unavailable,    // the desktop offers no way to set it up here
};

namespace LoginItemStates {

// The case's name.
std::string_view toString(LoginItemState state);

}  // namespace LoginItemStates
