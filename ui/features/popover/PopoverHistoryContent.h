#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/foundations/content/AttentionItem.h"
#include "ui/foundations/content/BarRowContent.h"
#include "ui/foundations/content/PowerHeroContent.h"

// The content of the popover's Battery or Today tab.
struct PopoverHistoryContent {
  PowerHeroContent hero;
  // "Who used it".
  std::string title;
  // "CPU minutes".
  std::string unitChip;
  // At most five rows, largest first.
  std::vector<BarRowContent> bars;
  // Shown in place of the list.
  std::optional<std::string> placeholder;
  // At most three.
  std::vector<AttentionItem> findings;
  // A line under the list.
  std::optional<std::string> note;
  // Shown in place of the hero, its chart and the list, when the tab has
  // nothing of this computer to show ("This computer has no battery.").
  std::optional<std::string> unavailable = std::nullopt;

  friend bool operator==(const PopoverHistoryContent&, const PopoverHistoryContent&) = default;
};
