// The Timeline section with its sample day at window widths for the wide
// arrangement, the narrow one with four tiles to a row and the narrow one
// with two; and its message and loading states, also the one of a day
// stepped to.
#include <QMenu>
#include <QTimer>

#include <optional>
#include <string>

#include "screens/TimelineChartCard.h"
#include "screens/TimelineScreen.h"
#include "screens/fixtures/TimelineFixtures.h"
#include "screens/gallery/GalleryEntry.h"

namespace {

// Content widths of 952, 752 and 632.
constexpr int wideWidth = 1000;
constexpr int narrowFourTilesWidth = 800;
constexpr int narrowTwoTilesWidth = 680;

TimelineScreen* timeline(std::optional<TimelineScreenContent> content, std::optional<StateMessage> message = {}) {
  return new TimelineScreen(
      {std::move(content), std::move(message), {}, heldBinding<std::optional<Date>>(std::nullopt), std::nullopt});
}

}  // namespace

QWidget* timelineSample() { return timeline(Fixtures::timeline()); }

void addTimelineEntries(GalleryEntries& entries) {
  entries.push_back({"timelinePeriodMenu", "timeline", 0, 0, false, [] {
                       TimelineScreen* screen = timeline(Fixtures::timeline());
                       return poppedOut(screen, screen->chartCard()->periodMenu());
                     }});
  for (const auto& [width, height] : {std::pair{wideWidth, 660}, std::pair{narrowFourTilesWidth, 1000},
                                      std::pair{narrowTwoTilesWidth, 1100}}) {
    entries.push_back({"timeline", "timeline", width, height, true, [] { return timeline(Fixtures::timeline()); }});
  }
  // A desktop without a battery: three tiles, in a row or two to a row.
  for (const auto& [width, height] : {std::pair{wideWidth, 660}, std::pair{narrowTwoTilesWidth, 1100}}) {
    entries.push_back({"timeline", "timelineCpu", width, height, true, [] { return timeline(Fixtures::timelineCpu()); }});
  }
  entries.push_back({"timeline", "timelineCpuNoReports", wideWidth, 660, true,
                     [] { return timeline(Fixtures::timelineCpuNoReports()); }});
  entries.push_back({"timeline", "timelineWithMoment", wideWidth, 760, true,
                     [] { return timeline(Fixtures::timelineWithMoment()); }});
  entries.push_back({"timeline", "timelineCpuPastDay", wideWidth, 660, true,
                     [] { return timeline(Fixtures::timelineCpuPastDay()); }});
  entries.push_back({"timeline", "message", wideWidth, 200, false, [] {
                       return timeline(Fixtures::timeline(),
                                       StateMessage{"Cannot read the day",
                                                    "The database could not be opened: it is locked by another "
                                                    "program.",
                                                    "exclamationmark.triangle", std::nullopt});
                     }});
  entries.push_back({"timeline", "loading", wideWidth, 200, false, [] { return timeline(std::nullopt); }});
  // A step from the sample day to the day before: its date and controls at
  // once, and the reading line until its own day is in, with the room of the
  // tiles and cards kept empty so that the controls stay where they were.
  for (const auto& [width, height] : {std::pair{wideWidth, 660}, std::pair{narrowTwoTilesWidth, 1100}}) {
    entries.push_back({"timeline", "readingSteppedDay", width, height, true, [] {
                         TimelineScreen* screen = timeline(Fixtures::timeline());
                         // The step comes once the day is on screen at its width.
                         QTimer::singleShot(0, screen, [screen] {
                           screen->update({Fixtures::timelineReadingPastDay(), std::nullopt, {},
                                           heldBinding<std::optional<Date>>(std::nullopt), std::nullopt});
                         });
                         return screen;
                       }});
  }
}
