#pragma once

#include <optional>
#include <vector>

#include "ui/foundations/program/StateMessage.h"
#include "ui/foundations/content/AttentionItem.h"
#include "ui/foundations/content/PowerHeroContent.h"
#include "ui/foundations/content/UsingEnergyContent.h"

// Everything the popover's Now tab shows. A screen redraws only when the new
// content differs from the one it shows.
struct PopoverNowContent {
  PowerHeroContent hero;
  UsingEnergyContent energy;
  // At most three lines.
  std::vector<AttentionItem> attention;
  // A notice about the database or the collector.
  std::optional<StateMessage> notice;
  // Whether handing the findings to a coding agent is offered.
  bool canAnalyze = false;

  friend bool operator==(const PopoverNowContent&, const PopoverNowContent&) = default;
};
