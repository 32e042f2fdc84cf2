#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/sampling/ProcessGroup.h"
#include "core/sampling/SimulatorDevice.h"

// Readable names, explanations and symbols of system processes, simulator
// services and app groups. The tables are built once, on first use from
// whichever thread comes first, and only read after that. Every name from
// outside reaches the result through DisplayText with a limit of 256
// characters.
namespace SystemServiceNames {

// How a simulator's own service process is shown.
struct SimulatorService {
  std::string displayName;
  std::string symbol;

  friend bool operator==(const SimulatorService&, const SimulatorService&) = default;
};

using Table = std::map<std::string, std::string, std::less<>>;

// The kernel's threads form one process tree under "kthreadd"; it is shown
// under this name.
inline constexpr std::string_view kernelProcessName = "kthreadd";
inline constexpr std::string_view kernelName = "Linux kernel";

// Process name → readable name ("Xorg" → "Screen drawing"): this system's
// services, the kernel and "Other users"; 63 entries.
const Table& readableNames();
// Process name → what the process does and why it may be busy; 49 entries.
const Table& explanations();
// Whether the process draws the screen (the display server or compositor).
bool drawsTheScreen(std::string_view processName);
// Whether a group of this name and desktop id is the kernel's own work: the
// tree of "kthreadd", which counts among the user's own processes when the
// collector runs as root.
bool isKernel(std::string_view name, const std::optional<std::string>& bundleID);
bool isKernel(const ProcessGroup& group);
// "launchd_sim" and the CoreSimulator service.
const std::map<std::string, SimulatorService, std::less<>>& simulatorServices();
// Lower-case process names of shells, interpreters and developer tools; 20 entries.
const std::set<std::string, std::less<>>& terminalTools();

// The tables' entries for exactly that process name, or none.
std::optional<std::string> readableName(std::string_view processName);
std::optional<std::string> explanation(std::string_view processName);
std::optional<SimulatorService> simulatorService(std::string_view processName);
// The name, lower-cased with full Unicode case mapping, is a terminal tool.
bool isTerminalTool(std::string_view processName);

// The simulator service's display name, else the name made safe.
std::string processName(std::string_view name);
// The simulator device's name when it has a non-empty one, else the kernel's
// name for the kernel, else processName of the group's name.
std::string groupName(const ProcessGroup& group);
// The device's symbol; else "app" with a bundle id; else "cpu" for the
// kernel; else the simulator service's symbol; else "apple.terminal" for a
// terminal tool; else "gearshape".
std::string groupSymbol(const ProcessGroup& group);
// "Screen drawing · Xorg" when the readable name differs from the
// process name, else the name alone, made safe.
std::string serviceRowName(std::string_view processName);
// "Simulator · <model> · <runtime>" of those present, each made safe.
std::string simulatorMeta(const SimulatorDevice& device);

}  // namespace SystemServiceNames
