#pragma once

#include <string>

#include "core/storage/MaintenanceStep.h"

// The text of a maintenance run in the collector's log lines, for example
// "rolled 720 minute sample(s) up into 12 hour(s), rolled 24 hour(s) up into
// 1 day(s) (3 step(s), longest 35 ms)"; "nothing old enough to roll up (0
// step(s))" when the run rolled nothing.
std::string maintenanceSummaryText(const MaintenanceSummary& summary);
