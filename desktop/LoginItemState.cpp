#include "desktop/LoginItemState.h"

namespace LoginItemStates {

std::string_view toString(LoginItemState state) {
  switch (state) {
    case LoginItemState::enabled:
      return "enabled";
    case LoginItemState::disabled:
      return "disabled";
    case LoginItemState::needsApproval:
      return "needsApproval";
    case LoginItemState::unavailable:
      return "unavailable";
  }
  return "unavailable";
}

}  // namespace LoginItemStates
