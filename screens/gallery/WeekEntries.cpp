// The Week section with its sample at the window's default width and on both
// sides of the three-tile threshold (a content width of 560), its CPU form on
// a desktop without energy or battery, with no regressions, with a message
// and while reading.
#include <optional>
#include <string>

#include "screens/WeekScreen.h"
#include "screens/fixtures/WeekFixtures.h"
#include "screens/gallery/GalleryEntry.h"

namespace {

// The screen's padding takes 48 of the window's width.
constexpr int wideWidth = 1000;
constexpr int threeTilesWidth = 560 + 48;
constexpr int oneTileWidth = threeTilesWidth - 1;

WeekScreen* week(std::optional<WeekContent> content, std::optional<StateMessage> message = std::nullopt) {
  return new WeekScreen({std::move(content), std::move(message), [](const std::string&) {}});
}

}  // namespace

QWidget* weekSample() { return week(Fixtures::week()); }

void addWeekEntries(GalleryEntries& entries) {
  entries.push_back({"week", "week", wideWidth, 560, true, [] { return week(Fixtures::week()); }});
  entries.push_back({"week", "week", threeTilesWidth, 580, true, [] { return week(Fixtures::week()); }});
  entries.push_back({"week", "week", oneTileWidth, 840, true, [] { return week(Fixtures::week()); }});
  entries.push_back({"week", "weekCpu", wideWidth, 560, true, [] { return week(Fixtures::weekCpu()); }});
  entries.push_back({"week", "weekCpu", oneTileWidth, 840, true, [] { return week(Fixtures::weekCpu()); }});
  entries.push_back({"week", "week-noRegressions", wideWidth, 560, true, [] {
                       WeekContent content = Fixtures::week();
                       content.regressions.clear();
                       return week(content);
                     }});
  entries.push_back({"week", "message", wideWidth, 300, true, [] {
                       return week(Fixtures::week(),
                                   StateMessage{"Cannot read the week", "The database is locked by another program.",
                                                "exclamationmark.triangle", std::nullopt});
                     }});
  entries.push_back({"week", "loading", wideWidth, 240, true, [] { return week(std::nullopt); }});
}
