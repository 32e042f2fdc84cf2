/*
 * Names each menu bar state in lowercase; a value outside the enum falls back to "calm".
 */
#include "ui/popover/MenuBarState.h"

std::string_view toString(MenuBarState state) {
  switch (state) {
    case MenuBarState::calm:
      return "calm";
    case MenuBarState::finding:
      return "finding";
    case MenuBarState::paused:
      return "paused";
  }
  return "calm";
}
