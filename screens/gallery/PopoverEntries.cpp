// The popover with each Now sample on the Now tab, the Battery and Today
// samples on their tabs (also on a desktop that measures no power and has no
// battery), the Now tab drawn from live history (with a chart,
// and still waiting for one), and the full sample with an update available.
#include <QMenu>

#include <optional>
#include <string>

#include "screens/PopoverMenu.h"
#include "screens/PopoverScreen.h"
#include "screens/fixtures/Fixtures.h"
#include "screens/fixtures/NowHistoryFixtures.h"
#include "screens/gallery/GalleryEntry.h"

namespace {

// Only `checkForUpdates` is set, to a callable that does nothing; every other action keeps what
// `PopoverActions::none()` gives.
PopoverActions sampleActions() {
  PopoverActions actions = PopoverActions::none();
  actions.checkForUpdates = [] {};
  return actions;
}

// The range is fixed at one hour and the tab is held, so the screen shows the requested tab.
// `history` is nullopt for the Now-tab samples and a fixture for the Battery and Today tabs.
// `availableUpdate` stays empty unless given.
PopoverScreen* popover(PopoverTab tab, PopoverNowContent now, std::optional<PopoverHistoryContent> history,
                       std::optional<std::string> availableUpdate = std::nullopt) {
  return new PopoverScreen({heldBinding(tab), std::move(now), std::move(history), {}, "Analyze with agent",
                            sampleActions(), heldBinding(NowRange::oneHour), std::nullopt,
                            std::move(availableUpdate)});
}

}  // namespace

// Every popover entry uses `PopoverScreen::screenWidth` and a height of 0, so `render` takes the
// height from the screen's height-for-width or size hint. The push order is the order of the files
// and manifest lines.
void addPopoverEntries(GalleryEntries& entries) {
  const int width = PopoverScreen::screenWidth;
  // Width and height are 0, so the drawn widget keeps its own size. The widget comes from
  // `poppedOut`, given a screen built from the full Now sample with an update available and that
  // screen's menu.
  entries.push_back({"popoverMenu", "more", 0, 0, false, [] {
                       PopoverScreen* screen =
                           popover(PopoverTab::now, Fixtures::popoverNow(), std::nullopt, std::string("2.4.0"));
                       return poppedOut(screen, screen->menu()->menu());
                     }});
  entries.push_back({"popover", "popoverNow", width, 0, false,
                     [] { return popover(PopoverTab::now, Fixtures::popoverNow(), std::nullopt); }});
  entries.push_back({"popover", "popoverNowCharging", width, 0, false,
                     [] { return popover(PopoverTab::now, Fixtures::popoverNowCharging(), std::nullopt); }});
  entries.push_back({"popover", "popoverNowCollectorStopped", width, 0, false,
                     [] { return popover(PopoverTab::now, Fixtures::popoverNowCollectorStopped(), std::nullopt); }});
  entries.push_back({"popover", "popoverNowEmpty", width, 0, false,
                     [] { return popover(PopoverTab::now, Fixtures::popoverNowEmpty(), std::nullopt); }});
  entries.push_back({"popover", "popoverNowNotMeasured", width, 0, false,
                     [] { return popover(PopoverTab::now, Fixtures::popoverNowNotMeasured(), std::nullopt); }});
  // The Battery and Today samples keep the ordinary Now content; only the history and the tab
  // differ.
  entries.push_back({"popover", "batteryHistory", width, 0, false, [] {
                       return popover(PopoverTab::battery, Fixtures::popoverNow(), Fixtures::batteryHistory());
                     }});
  entries.push_back({"popover", "todayHistory", width, 0, false, [] {
                       return popover(PopoverTab::today, Fixtures::popoverNow(), Fixtures::todayHistory());
                     }});
  // The Now content and the history are both not-measured variants, so the two halves of the
  // popover agree.
  entries.push_back({"popover", "todayHistoryNotMeasured", width, 0, false, [] {
                       return popover(PopoverTab::today, Fixtures::popoverNowNotMeasured(),
                                      Fixtures::todayHistoryNotMeasured());
                     }});
  entries.push_back({"popover", "batteryHistoryNoBattery", width, 0, false, [] {
                       return popover(PopoverTab::battery, Fixtures::popoverNowNotMeasured(),
                                      Fixtures::batteryHistoryNoBattery());
                     }});
  // These come from live history fixtures; they have no tab history, and the second has no chart
  // yet.
  entries.push_back({"popover", "historyPopoverNow", width, 0, false,
                     [] { return popover(PopoverTab::now, Fixtures::historyPopoverNow(), std::nullopt); }});
  entries.push_back({"popover", "historyPopoverWaiting", width, 0, false,
                     [] { return popover(PopoverTab::now, Fixtures::historyPopoverWaiting(), std::nullopt); }});
  // This is the same content as `popoverNow`. The string literal becomes the `optional<string>`
  // update version.
  entries.push_back({"popover", "popoverNow-update", width, 0, false,
                     [] { return popover(PopoverTab::now, Fixtures::popoverNow(), std::nullopt, "0.2.0"); }});
}
