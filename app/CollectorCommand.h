#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/CollectorRequest.h"
#include "ui/CollectorController.h"
#include "ui/LaunchJob.h"

// The one-shot "--collector <request>": one request against the controller,
// a report of nine lines (ten with an "error:" line) and an exit status.
namespace CollectorCommand {

// Switches the app's login item; the uninstall requests switch it off.
using LoginItemSwitch = std::function<void(bool enabled)>;

// "running, pid 812, runs 3, last exit -": absent values as "-".
std::string jobSummary(const LaunchJob& job);
// The state's case name, with ": " and the exit code or "-" for `stopped` and
// ": " and the reason for `unavailable`.
std::string stateDebugText(const CollectorState& state);
// The report of the controller's current facts, state and error.
std::vector<std::string> reportLines(const CollectorController& controller);
// 1 when the controller holds an error, else 0.
int32_t exitStatus(const CollectorController& controller);

// Refreshes, then performs the request.
Task perform(CollectorRequest request, CollectorController& controller, LoginItemSwitch loginItem);

}  // namespace CollectorCommand

// Performs the request, prints the report on standard output and calls
// `done` with the exit status.
void runCollectorRequest(CollectorRequest request, CollectorController& controller,
                         std::function<void(int32_t status)> done);
