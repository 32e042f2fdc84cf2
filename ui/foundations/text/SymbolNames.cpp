/*
 * Maps simulator devices and finding rules to symbol names, each a string literal returned as a
 * view.
 */
#include "ui/foundations/text/SymbolNames.h"

#include <optional>
#include <string>

std::string_view symbolName(const SimulatorDevice& device) {
  const std::optional<std::string> platform = device.platformName();
  // An absent platform name compares unequal to every literal, so such a device is judged by its
  // model alone.
  if (platform == "watchOS") {
    return "applewatch";
  }
  if (platform == "visionOS" || platform == "xrOS") {
    return "visionpro";
  }
  if (platform == "tvOS") {
    return "appletv";
  }
  // A missing model, or one without "iPad", ends at "iphone".
  if (device.model && device.model->find("iPad") != std::string::npos) {
    return "ipad";
  }
  return "iphone";
}

std::string_view symbolName(FindingRule rule) {
  switch (rule) {
    case FindingRule::fastDrain:
      return "bolt";
    case FindingRule::highBackground:
      return "waveform.path.ecg";
    case FindingRule::heavyDiskWrites:
      return "internaldrive";
    case FindingRule::memoryGrowth:
      return "memorychip";
    case FindingRule::busyServiceOnBattery:
      return "gearshape.2";
    case FindingRule::weeklyRegression:
      return "chart.line.uptrend.xyaxis";
    case FindingRule::processStorm:
      return "square.stack.3d.up";
    case FindingRule::collectorOverBudget:
      return "gauge.with.dots.needle.67percent";
    case FindingRule::sleepPrevented:
    case FindingRule::awakeUnattended:
      return "moon";
    case FindingRule::crashLoop:
      return "exclamationmark.triangle";
    case FindingRule::resourceReport:
      return "doc.text.magnifyingglass";
  }
  // Reached only by a rule value outside the listed enumerators, since every case above returns.
  return "exclamationmark.triangle";
}
