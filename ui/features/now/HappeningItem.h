#pragma once

#include <string>

// One line of what is happening now: an ongoing finding, identified by its id.
struct HappeningItem {
  std::string id;
  // The finding's title and summary, made safe to show.
  std::string title;
  std::string detail;

  friend bool operator==(const HappeningItem&, const HappeningItem&) = default;
};
