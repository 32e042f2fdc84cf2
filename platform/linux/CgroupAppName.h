#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the name of a process's cgroup says about its app. Desktops start
// every app in a unit of its own named after its desktop entry:
// "app[-<launcher>]-<desktop id>[@<random>].service" and
// "app[-<launcher>]-<desktop id>-<random>.scope" (Flatpak's launcher is
// "flatpak"), with bytes such as "-" in the id escaped as "\xNN"; Snap's
// are "snap.<name>.<app>-<uuid>.scope", whose entry is "<name>_<app>".
// Other units take the unit's own name: a terminal's per-tab scope
// ("vte-spawn-…", "tmux-spawn-…") and the services and scopes placed
// directly in the user's and the system's slices.
namespace platform::cgroups {

struct AppName {
  // Desktop ids the leaf names, the likeliest first; empty when it names
  // no app (or names one malformed).
  std::vector<std::string> desktopIDs;
  // The unit that names the processes when no entry is found ("pipewire.service");
  // none where the leaf is no such unit.
  std::optional<std::string> unit;
  // Whether that unit is one of a user's manager (else the system's).
  bool userUnit = false;

  friend bool operator==(const AppName&, const AppName&) = default;
};

// What a cgroup path (relative to the mount, or the whole folder) names.
AppName appNameOf(std::string_view cgroupPath);

// A unit name with its "\xNN" escapes decoded; escapes that decode to no
// byte are kept as written.
std::string unescapedUnitName(std::string_view name);

// A unit's name as a person reads it: without its type suffix, escapes decoded.
std::string unitDisplayName(std::string_view unit);

}  // namespace platform::cgroups
