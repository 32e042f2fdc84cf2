#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/reader/GroupTotal.h"

// Small builders of usage-report rows, shared by the presentation tests.
namespace ReportFixtures {

inline GroupTotal group(std::string name, GroupOwner owner = GroupOwner::user,
                        std::optional<std::string> bundleID = std::nullopt, double cpuSeconds = 60) {
  GroupTotal total;
  total.name = std::move(name);
  total.owner = owner;
  total.bundleID = std::move(bundleID);
  total.cpuSeconds = cpuSeconds;
  return total;
}

}  // namespace ReportFixtures
