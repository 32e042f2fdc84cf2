#pragma once

#include <string>

#include "ui/foundations/environment/AppEnvironment.h"

// A capsule in the lanes above the Timeline chart: the time of a finding or of
// a burst of diagnostic reports. Identified by `id`.
struct TimelineCapsule {
  // `neutral` is for capsules the screens add themselves.
  enum class Tone { finding, crash, neutral };

  // "finding:" + the finding's id, or "reports:" + name + "|" + kind.
  std::string id;
  Tone tone = Tone::neutral;
  std::string symbol;
  std::string text;
  Date start;
  Date end;

  friend bool operator==(const TimelineCapsule&, const TimelineCapsule&) = default;
};
