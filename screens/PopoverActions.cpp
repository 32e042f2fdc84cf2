/*
 * Builds the two stock action sets: one of callbacks that do nothing, and one whose callbacks look
 * up the current actions on every call.
 */
#include "screens/PopoverActions.h"

#include <memory>

PopoverActions PopoverActions::none() {
  return {[] {}, [] {}, [](const std::string&) {}, [] {}, {}, [] {}};
}

PopoverActions PopoverActions::forwarding(std::function<const PopoverActions&()> current) {
  // Shared, so all six lambdas hold the same single getter.
  auto source = std::make_shared<std::function<const PopoverActions&()>>(std::move(current));
  return {
      [source] { call((*source)().openDetails); },
      [source] { call((*source)().analyze); },
      [source](const std::string& findingID) { call((*source)().openFinding, findingID); },
      [source] { call((*source)().openSettings); },
      [source] { call((*source)().checkForUpdates); },
      [source] { call((*source)().quit); },
  };
}
