#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/foundations/program/StateMessage.h"
#include "ui/features/now/AwakeNotice.h"
#include "ui/features/now/HappeningItem.h"
#include "ui/features/now/MiniTileContent.h"
#include "ui/foundations/content/PowerHeroContent.h"
#include "ui/foundations/content/UsingEnergyContent.h"

// Everything the main window's Now section shows, top to bottom. The screen
// redraws only when the new content differs from the one it shows.
struct NowWindowContent {
  // The sentence at the top.
  std::string headline;
  // "<app> uses the most".
  std::optional<std::string> subline;
  // The battery's charge and state in one chip.
  std::optional<std::string> batteryChip;
  PowerHeroContent hero;
  UsingEnergyContent energy;
  std::optional<AwakeNotice> awake;
  // In display order; empty without a live reading.
  std::vector<MiniTileContent> tiles;
  // At most three lines.
  std::vector<HappeningItem> happening;
  // About the database or the collector.
  std::optional<StateMessage> notice;

  friend bool operator==(const NowWindowContent&, const NowWindowContent&) = default;
};
