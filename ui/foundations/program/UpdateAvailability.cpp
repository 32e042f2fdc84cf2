/*
 * Builds the update menu title and decides from the last probe time whether a quiet probe is due.
 */
#include "ui/foundations/program/UpdateAvailability.h"

std::string UpdateAvailability::menuTitle() const {
  if (version) {
    return "Install Quillmere " + *version + "\u2026";
  }
  return "Check for Updates\u2026";
}

bool UpdateAvailability::shouldProbe(Date now) const {
  if (!lastProbe) {
    return true;
  }
  const double elapsed = secondsBetween(now, *lastProbe);
  return elapsed >= probeInterval || elapsed < 0;
}
