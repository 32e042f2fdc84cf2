#pragma once

#include <optional>

#include "ui/foundations/environment/AppEnvironment.h"

// When this machine last booted: the wall clock less the time since boot,
// sleep included. None when the clocks cannot be read.
std::optional<Date> machineBoot();
