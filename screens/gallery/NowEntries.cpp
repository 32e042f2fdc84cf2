// The Now section with each sample at a window width for each of its
// layouts: wide, medium, and narrow with four and with two tiles to a row.
#include <optional>
#include <string>

#include "screens/NowScreen.h"
#include "screens/fixtures/Fixtures.h"
#include "screens/fixtures/NowHistoryFixtures.h"
#include "screens/gallery/GalleryEntry.h"

namespace {

struct WindowSize {
  int width;
  int height;
};

// Content widths of 952 (wide), 700 (medium), 600 (narrow, 4 tiles) and 500
// (narrow, 2 tiles), with the section's padding.
constexpr WindowSize wide{1000, 1000};
constexpr WindowSize medium{748, 1250};
constexpr WindowSize narrowFourTiles{648, 1350};
constexpr WindowSize narrowTwoTiles{548, 1400};

// The metric control shows the metric the content was built for.
NowScreen* now(NowWindowContent content, NowRange range, std::optional<Date> selection = std::nullopt) {
  const NowChartMetric metric = content.hero.metric;
  return new NowScreen({std::move(content),
                        {[](const std::string&) { return std::optional<std::string>(); }, [](const std::string&) {}},
                        heldBinding(range), heldBinding(selection),
                        heldBinding(metric), heldBinding(std::optional<ClosedDateRange>()),
                        std::nullopt});
}

void addAtEveryWidth(GalleryEntries& entries, const std::string& sample, const std::function<QWidget*()>& make) {
  for (const WindowSize size : {wide, medium, narrowFourTiles, narrowTwoTiles}) {
    entries.push_back({"now", sample, size.width, size.height, true, make});
  }
}

}  // namespace

QWidget* nowSample() { return now(Fixtures::nowWindow(), NowRange::oneHour); }

void addNowEntries(GalleryEntries& entries) {
  addAtEveryWidth(entries, "nowWindow", [] { return now(Fixtures::nowWindow(), NowRange::oneHour); });
  addAtEveryWidth(entries, "nowWindowEmpty", [] { return now(Fixtures::nowWindowEmpty(), NowRange::oneHour); });
  addAtEveryWidth(entries, "nowWindowNotMeasured",
                  [] { return now(Fixtures::nowWindowNotMeasured(), NowRange::oneHour); });
  addAtEveryWidth(entries, "nowWindowNotMeasuredMoment", [] {
    return now(Fixtures::nowWindowNotMeasuredMoment(), NowRange::oneHour, Fixtures::notMeasuredMomentDate());
  });
  addAtEveryWidth(entries, "historyNowWindow", [] { return now(Fixtures::historyNowWindow(), NowRange::sixHours); });
  addAtEveryWidth(entries, "historyNowWindowCPU", [] { return now(Fixtures::historyNowWindowCPU(), NowRange::sixHours); });
  addAtEveryWidth(entries, "historyNowWindowMoment",
                  [] { return now(Fixtures::historyNowWindowMoment(), NowRange::sixHours, Fixtures::peakStoredDate()); });
}
