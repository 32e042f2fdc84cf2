/*
 * Both rules standardize the bundle path against the home folder, then match it by prefix,
 * returning the platform's message for a refused place and nullopt for a fine one.
 */
#include "ui/foundations/collector/AppLocation.h"

#include <array>
#include <string_view>

#include "desktop/PathText.h"

namespace AppLocation {

std::optional<std::string> problem(const std::string& bundlePath, const std::string& home) {
  const std::string path = PathText::standardized(bundlePath, home);
  // Checked before the Applications test, so "/Volumes/Disk/Applications/Quillmere.app" is still
  // refused.
  if (path.find("/AppTranslocation/") != std::string::npos || path.starts_with("/Volumes/")) {
    return message;
  }
  if (path.starts_with("/Applications/") || path.starts_with(home + "/Applications/")) {
    return std::nullopt;
  }
  // Any other place, such as the home folder itself, is refused on a Mac.
  return message;
}

std::optional<std::string> linuxProblem(const std::string& bundlePath, const std::string& home) {
  // The trailing slashes keep "/mntdata/" and "/tmpfiles/" from matching.
  static constexpr std::array<std::string_view, 5> passingPlaces{"/media/", "/run/media/", "/mnt/", "/var/tmp/",
                                                                 "/tmp/"};
  const std::string path = PathText::standardized(bundlePath, home);
  for (const std::string_view place : passingPlaces) {
    if (path.starts_with(place)) {
      return linuxMessage;
    }
  }
  return std::nullopt;
}

}  // namespace AppLocation
