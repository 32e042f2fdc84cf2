#pragma once

#include <string_view>

#include "core/findings/FindingRule.h"
#include "core/sampling/SimulatorDevice.h"

// Symbol names of simulator devices and finding rules, as the symbol catalogue
// writes them.

// By the first word of the runtime: "applewatch" for watchOS, "visionpro" for
// visionOS and xrOS, "appletv" for tvOS; otherwise "ipad" when the model
// contains "iPad" (case-sensitive), else "iphone".
std::string_view symbolName(const SimulatorDevice& device);

// "bolt" for fast drain, "moon" for the two sleep rules, …
std::string_view symbolName(FindingRule rule);
