// The Consumers section with its sample, also with the Builder row opened, with
// a message and while reading, at the window's default and smallest widths;
// and once with another scope and period in the filter's summary.
#include <QMenu>

#include <optional>
#include <string>
#include <vector>

#include "screens/ConsumersListCard.h"
#include "screens/ConsumersFilterMenu.h"
#include "screens/ConsumersScreen.h"
#include "screens/fixtures/ConsumersFixtures.h"
#include "screens/gallery/GalleryEntry.h"
#include "ui/features/consumers/ConsumerMetric.h"
#include "ui/features/consumers/ConsumerPeriod.h"

namespace {

// These are the window widths for the two layouts; each addAtBothWidths sample is drawn once at
// each.
constexpr int wideWidth = 1000;
constexpr int narrowWidth = 680;

// Builds a screen over held bindings, so its scope, metric (CPU) and period live with the screen
// rather than a host, and entries never share a selection.
ConsumersScreen* consumers(std::optional<ConsumersContent> content, std::optional<StateMessage> message = std::nullopt,
                           ConsumerScope scope = ConsumerScope::all, ConsumerPeriod period = ConsumerPeriod::today) {
  return new ConsumersScreen({std::move(content), std::move(message), heldBinding(scope),
                              heldBinding(ConsumerMetric::cpu), heldBinding(period),
                              std::vector<ConsumerMetric>{ConsumerMetric::cpu, ConsumerMetric::gpu,
                                                          ConsumerMetric::energy, ConsumerMetric::memory,
                                                          ConsumerMetric::disk},
                              std::vector<ConsumerPeriod>(ConsumerPeriods::all.begin(), ConsumerPeriods::all.end()),
                              false});
}

// The sample as the Apps scope over the last 7 days shows it: its app rows,
// and the summary of that period.
ConsumersContent appsOverSevenDays() {
  ConsumersContent content = Fixtures::consumers();
  // The summary is remade for the last 7 days, with CPU as the metric to match the screen's metric
  // binding.
  content.summary =
      ConsumerMetrics::summary(ConsumerMetric::cpu, ConsumerPeriods::phrase(ConsumerPeriod::last7Days, false));
  // Only app rows remain, as the Apps scope would list them; rows of every other kind are dropped.
  std::erase_if(content.rows, [](const ConsumerRow& row) { return row.kind != ConsumerRow::Kind::app; });
  return content;
}

// Both entries share one maker and height and name their width, so the "message" sample becomes
// consumers-message-w1000 and consumers-message-w680.
void addAtBothWidths(GalleryEntries& entries, const std::string& sample, int height,
                     const std::function<QWidget*()>& make) {
  entries.push_back({"consumers", sample, wideWidth, height, true, make});
  entries.push_back({"consumers", sample, narrowWidth, height, true, make});
}

}  // namespace

QWidget* consumersSample() { return consumers(Fixtures::consumers()); }

void addConsumersEntries(GalleryEntries& entries) {
  // A width and height of 0 let the menu take its own size; the screen stays alive, hidden, inside
  // the popped-out menu.
  entries.push_back({"consumersFilterMenu", "apps7Days", 0, 0, false, [] {
                       ConsumersScreen* screen =
                           consumers(appsOverSevenDays(), std::nullopt, ConsumerScope::apps, ConsumerPeriod::last7Days);
                       return poppedOut(screen, screen->filterMenu()->filterMenu());
                     }});
  addAtBothWidths(entries, "consumers", 460, [] { return consumers(Fixtures::consumers()); });
  // The filter's summary names a scope other than all.
  entries.push_back({"consumers", "consumers-apps7Days", wideWidth, 460, true, [] {
                       return consumers(appsOverSevenDays(), std::nullopt, ConsumerScope::apps,
                                        ConsumerPeriod::last7Days);
                     }});
  addAtBothWidths(entries, "consumers-builderOpen", 520, [] {
    ConsumersScreen* screen = consumers(Fixtures::consumers());
    // Row "x" is activated before the picture is drawn, so it shows opened; the taller 520 height
    // leaves it room.
    screen->listCard()->activate("x");
    return screen;
  });
  // The message comes with the full sample, so the picture shows what the screen draws when both
  // are given.
  addAtBothWidths(entries, "message", 300, [] {
    return consumers(Fixtures::consumers(),
                     StateMessage{"Cannot read the report",
                                  "The database could not be opened: it is locked by another program.",
                                  "exclamationmark.triangle", std::nullopt});
  });
  // With neither content nor a message, the screen is in its reading state, which needs only 240
  // of height.
  addAtBothWidths(entries, "loading", 240, [] { return consumers(std::nullopt); });
}
