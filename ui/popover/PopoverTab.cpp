/*
 * Gives each popover tab a title and a lowercase name, with now as the fallback for both; parsing
 * matches text against PopoverTabs::all through RawValues.
 */
#include "ui/popover/PopoverTab.h"

#include "ui/text/RawValues.h"

namespace PopoverTabs {

std::string_view title(PopoverTab tab) {
  switch (tab) {
    case PopoverTab::battery:
      return "Battery";
    case PopoverTab::today:
      return "Today";
    case PopoverTab::now:
      // The now case breaks out so that it shares the fallback return with any value outside the
      // enum.
      break;
  }
  return "Now";
}

}  // namespace PopoverTabs

std::string_view toString(PopoverTab tab) {
  switch (tab) {
    case PopoverTab::battery:
      return "battery";
    case PopoverTab::today:
      return "today";
    case PopoverTab::now:
      break;
  }
  return "now";
}

std::optional<PopoverTab> parsePopoverTab(std::string_view text) { return RawValues::parse(PopoverTabs::all, text); }
