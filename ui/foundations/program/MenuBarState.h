#pragma once

#include <array>
#include <string_view>

// The summary that the status item turns into its menu-bar image.
enum class MenuBarState {
  calm,     // nothing needs attention (also while there is no data yet)
  finding,  // at least one recent finding is open or has no status
  paused,   // the collector is paused or not recording into the database
};

namespace MenuBarStates {
inline constexpr std::array<MenuBarState, 3> all{MenuBarState::calm, MenuBarState::finding, MenuBarState::paused};
}  // namespace MenuBarStates

// The case name: "calm", "finding", "paused".
std::string_view toString(MenuBarState state);
