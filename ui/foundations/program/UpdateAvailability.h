#pragma once

#include <optional>
#include <string>

#include "ui/foundations/environment/AppEnvironment.h"

// What the menus and screens know about updates: a newer release that was
// found and not skipped, and when the app last asked quietly whether one
// exists. Neither is kept across launches.
struct UpdateAvailability {
  // At most one quiet probe per half hour.
  static constexpr double probeInterval = 1800;

  // The display version of a newer release; absent when none is known.
  std::optional<std::string> version;
  // When the last quiet probe started; absent before the first.
  std::optional<Date> lastProbe;

  // "Install Quillmere 0.2.0…" with a version, else "Check for Updates…".
  std::string menuTitle() const;
  // True before the first probe, once `probeInterval` has passed since the
  // last one, and when the clock went back past it.
  bool shouldProbe(Date now) const;
  void markProbed(Date now) { lastProbe = now; }
  void record(std::string newVersion) { version = std::move(newVersion); }
  void clearVersion() { version.reset(); }

  friend bool operator==(const UpdateAvailability&, const UpdateAvailability&) = default;
};
