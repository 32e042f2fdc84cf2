/*
 * Maps each popover tab to its title and to its raw text through one table, and maps the raw text
 * back to a tab.
 */
#include "ui/features/popover/PopoverTab.h"

#include "base/EnumText.h"

namespace PopoverTabs {

std::string_view title(PopoverTab tab) {
  switch (tab) {
    case PopoverTab::battery:
      return "Battery";
    case PopoverTab::today:
      return "Today";
    case PopoverTab::now:
      break;
  }
  // A value outside the three cases also falls through to "Now".
  return "Now";
}

}  // namespace PopoverTabs

namespace {

constexpr EnumText::Table<PopoverTab, 3> texts{{
    {PopoverTab::now, "now"},
    {PopoverTab::battery, "battery"},
    {PopoverTab::today, "today"},
}};

}  // namespace

std::string_view toString(PopoverTab tab) {
  // `PopoverTab::now` is passed as the fallback for a value the table lacks.
  return EnumText::text(texts, tab, PopoverTab::now);
}

std::optional<PopoverTab> parsePopoverTab(std::string_view text) {
  return EnumText::value(texts, text);
}
