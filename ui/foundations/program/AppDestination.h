#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "ui/foundations/program/AppSection.h"

// Where a link or a launch option leads: a section of the main window, or the
// Settings window.
struct AppDestination {
  struct Settings {
    friend bool operator==(const Settings&, const Settings&) = default;
  };

  std::variant<AppSection, Settings> target;

  static AppDestination section(AppSection section) { return AppDestination{section}; }
  static AppDestination settings() { return AppDestination{Settings{}}; }

  bool isSettings() const { return std::holds_alternative<Settings>(target); }
  // The section, or none for the Settings window.
  std::optional<AppSection> appSection() const;

  // The destination of a link's name, compared after lower-casing: "settings",
  // "today" (the Timeline section) or a section's raw value; anything else
  // gives none.
  static std::optional<AppDestination> fromLinkName(std::string_view name);

  friend bool operator==(const AppDestination&, const AppDestination&) = default;
};
