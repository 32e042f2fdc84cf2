#pragma once

#include <array>
#include <optional>
#include <string_view>

// The popover's tabs, in the order of its tab row.
enum class PopoverTab { now, battery, today };

namespace PopoverTabs {
inline constexpr std::array<PopoverTab, 3> all{PopoverTab::now, PopoverTab::battery, PopoverTab::today};

// "Now", "Battery", "Today".
std::string_view title(PopoverTab tab);
}  // namespace PopoverTabs

// The raw value, which is also the tab's identity: "now", "battery", "today".
std::string_view toString(PopoverTab tab);
// The tab of exactly that raw text (case-sensitive), or none.
std::optional<PopoverTab> parsePopoverTab(std::string_view text);
