#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// An app bundle found in an executable path.
struct AppBundle {
  // The app's display name, or the bundle folder's name.
  std::string name;
  // The identifier from its Info.plist; absent for bundles outside the
  // trusted locations.
  std::optional<std::string> bundleID;

  friend bool operator==(const AppBundle&, const AppBundle&) = default;
};

template <>
struct std::hash<AppBundle> {
  size_t operator()(const AppBundle& bundle) const noexcept {
    size_t seed = std::hash<std::string>{}(bundle.name);
    const auto mix = [&seed](size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(bundle.bundleID.has_value() ? 1 : 0);
    if (bundle.bundleID) {
      mix(std::hash<std::string>{}(*bundle.bundleID));
    }
    return seed;
  }
};
