/*
 * Lists and recognizes the names the collector's own groups may carry. names, candidates and
 * hasCollectorName use the same three names, with the configured one first.
 */
#include "core/findings/CollectorGroup.h"

#include "core/findings/AppLink.h"

namespace CollectorGroup {

// Compile-time check that the service label extends the app's bundle identifier, so changing one
// without the other fails the build.
static_assert(defaultServiceLabel.starts_with(AppLink::bundleIdentifier));

std::vector<std::string> names(const FindingsConfiguration& configuration) {
  return {configuration.collectorName, std::string(serviceDescription), std::string(defaultServiceLabel)};
}

std::vector<ProcessGroup> candidates(const FindingsConfiguration& configuration) {
  std::vector<ProcessGroup> groups;
  for (std::string& name : names(configuration)) {
    groups.emplace_back(std::move(name), std::nullopt, GroupOwner::user, std::nullopt);
  }
  return groups;
}

// Only the name is compared and the owner is ignored, so a system group with one of these names
// matches too.
bool hasCollectorName(const ProcessGroup& group, const FindingsConfiguration& configuration) {
  // Asked per scanned row: compared in place, nothing made.
  return group.name == configuration.collectorName || group.name == serviceDescription ||
         group.name == defaultServiceLabel;
}

}  // namespace CollectorGroup
