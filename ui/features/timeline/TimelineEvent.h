#pragma once

#include <optional>
#include <string>

#include "ui/foundations/environment/AppEnvironment.h"

// One row of the Timeline's "What happened" list. Identified by `id`.
struct TimelineEvent {
  // The colour of the row's dot: power changes and "now", findings, the rest.
  enum class Dot { data, warn, neutral };

  // Unique; its prefix ("power:", "peak:", "wake:", "finding:", "reports:") also
  // orders events of one date.
  std::string id;
  Date date;
  // The clock time, or none when it equals the row before.
  std::optional<std::string> time;
  // The row of the present moment.
  bool isNow = false;
  std::string title;
  std::optional<std::string> detail;
  std::optional<std::string> chip;
  Dot dot = Dot::neutral;
  // The finding a finding row stands for.
  std::optional<std::string> findingID;

  friend bool operator==(const TimelineEvent&, const TimelineEvent&) = default;
};
