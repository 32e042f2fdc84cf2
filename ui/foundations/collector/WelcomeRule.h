#pragma once

#include <optional>
#include <string>

#include "ui/foundations/collector/CollectorState.h"

// When the welcome window opens by itself at launch. A collector never set up
// that can be set up opens it at every launch until it is. One that cannot be
// set up from here opens it once per cause: the first time, then only when
// the reason changes; the person can still open it from the tray menu.
namespace WelcomeRule {

// The user default that keeps the cause the window last opened for.
inline constexpr const char* defaultsKey = "welcomeShownForCause";

// What the welcome window speaks to at launch, or none when it has nothing
// to say (the collector was set up from this app, or it is in another state).
std::optional<std::string> cause(const CollectorState& state, bool wasSetUp);

// Whether the window opens at launch, given the cause it last opened for.
bool opensAtLaunch(const CollectorState& state, bool wasSetUp, const std::optional<std::string>& lastShown);

// Whether the cause is worth remembering once shown: only a collector that
// cannot be set up from here stops the window from coming back.
bool isRemembered(const CollectorState& state);

}  // namespace WelcomeRule
