/*
 * Builds a collector configuration from a bundle path, a property-list name and a database path.
 * The label comes from the bundle's property list when it holds a text "Label"; the helper and
 * pause-marker paths are joined lexically from the bundle and database paths.
 */
#include "desktop/CollectorAgentConfiguration.h"

#include "core/collector-support/CollectorPause.h"
#include "core/findings/CollectorGroup.h"
#include "desktop/PathText.h"
#include "platform/PropertyList.h"

// defaultPlistName below reads defaultLabel, so it must stay defined after it: statics in one file
// are initialized in the order they appear.
const std::string CollectorAgentConfiguration::defaultLabel(CollectorGroup::defaultServiceLabel);
const std::string CollectorAgentConfiguration::defaultPlistName = defaultLabel + ".plist";

CollectorAgentConfiguration CollectorAgentConfiguration::make(const std::string& bundlePath,
                                                              const std::string& plistName,
                                                              const std::string& databasePath) {
  CollectorAgentConfiguration configuration;
  configuration.plistName = plistName;
  configuration.databasePath = databasePath;
  const auto plist = platform::readPropertyListFile(plistPath(bundlePath, plistName));
  // An unreadable list and a list without a text "Label" both end in defaultLabel.
  configuration.label = (plist ? plist->textValue("Label") : std::nullopt).value_or(defaultLabel);
  configuration.collectorPath = PathText::appending(bundlePath, "Contents/Helpers/quillmered");
  configuration.commandLinePath = PathText::appending(bundlePath, "Contents/Helpers/quillmere");
  return configuration;
}

std::string CollectorAgentConfiguration::plistPath(const std::string& bundlePath, const std::string& plistName) {
  // For example, bundle "/A.app" with "x.plist" gives
  // "/A.app/Contents/Library/LaunchAgents/x.plist".
  return PathText::appending(PathText::appending(bundlePath, agentsFolder), plistName);
}

std::string CollectorAgentConfiguration::pauseMarkerPath() const { return CollectorPause::markerPath(databasePath); }
