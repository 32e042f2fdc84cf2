/*
 * Checks the sample findings content itself: the filter labels with their counts, item ids in
 * display order, items agreeing with their sections, the shape of the two battery-drain charts,
 * the resolved disk-writes detail, and a chart window too short to hold any sample. The
 * `filterLabels` helper pulls the chip labels from a list in order, and `chartOf` reaches into a
 * detail's ready chart.
 */
#include "screens/fixtures/FindingsFixtures.h"

#include <gtest/gtest.h>

#include <set>

#include "screens/fixtures/Fixtures.h"

namespace findings_fixtures_test {

std::vector<std::string> filterLabels(const FindingsListContent& list) {
  std::vector<std::string> labels;
  for (const auto& filter : list.filters) {
    labels.push_back(filter.label);
  }
  return labels;
}

// Returns a reference into `detail`, so the detail must outlive it, and std::get throws if the
// chart is not in the ready state.
const FindingChartContent& chartOf(const FindingDetailContent& detail) {
  return std::get<FindingChartReady>(detail.chart).content;
}

TEST(FindingsFixturesTest, ListsCarryTheirCountsAndKeyRepeatedTitlesById) {
  const FindingsListContent list = Fixtures::findingsList();
  // Group chips carry their counts in the label, for example "Open 2", while "All" carries none.
  EXPECT_EQ(filterLabels(list), (std::vector<std::string>{"All", "Open 2", "Ended 2", "Resolved 1"}));
  // itemIDs runs through the sections in order, so this is also the order of the rows.
  EXPECT_EQ(list.itemIDs(), (std::vector<std::string>{"bg", "storm", "drain", "crash", "disk"}));
  EXPECT_EQ(list.filters[0].filter, FindingsFilter::all());
  EXPECT_EQ(list.filters[3].filter, FindingsFilter::only(FindingGroup::fixed));
  EXPECT_EQ(list.emptyLine, std::nullopt);
  EXPECT_EQ(list.sections[2].items[0].badge, "1 note");
  EXPECT_EQ(list.sections[1].items[1].cost, "31×");

  const FindingsListContent longList = Fixtures::findingsListLong();
  EXPECT_EQ(filterLabels(longList),
            (std::vector<std::string>{"All", "Open 4", "Ended 8", "Resolved 2", "Ignored 1"}));
  ASSERT_EQ(longList.sections.size(), 4u);
  EXPECT_EQ(longList.sections[0].items.size(), 4u);
  EXPECT_EQ(longList.sections[1].items.size(), 8u);
  EXPECT_EQ(longList.sections[2].items.size(), 2u);
  EXPECT_EQ(longList.sections[3].items.size(), 1u);
  const std::vector<std::string> ids = longList.itemIDs();
  // 15 distinct ids equals 4 + 8 + 2 + 1 items, so no id repeats, although two items share the
  // title "Fast battery drain".
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 15u);
  int drains = 0;
  for (const auto& section : longList.sections) {
    for (const FindingListItem& item : section.items) {
      EXPECT_EQ(item.accessibilityLabel, item.title);
      EXPECT_EQ(item.group, section.group);
      drains += item.title == "Fast battery drain";
      // Only the "disk" item carries a badge.
      if (item.id != "disk") {
        EXPECT_EQ(item.badge, std::nullopt) << item.id;
      }
    }
  }
  EXPECT_EQ(drains, 2);
}

// The list beside a detail whose status and notes are being read knows no
// status either: the detail's finding is listed in the detail's group, with
// no notes counted, and nothing counts as resolved.
TEST(FindingsFixturesTest, TheListBesideAnUnreadStatusHoldsNoStatusEither) {
  const FindingsListContent list = Fixtures::findingsListStatesUnread();
  const FindingDetailContent detail = Fixtures::diskWritesReadingDetail();
  // The resolved chip stays with a count of 0, and ended counts 3 because no item is placed in the
  // fixed group.
  EXPECT_EQ(filterLabels(list), (std::vector<std::string>{"All", "Open 2", "Ended 3", "Resolved 0"}));
  EXPECT_EQ(list.itemIDs(), (std::vector<std::string>{"bg", "storm", "drain", "crash", "disk"}));
  int listed = 0;
  for (const auto& section : list.sections) {
    EXPECT_NE(section.group, FindingGroup::fixed);
    for (const FindingListItem& item : section.items) {
      EXPECT_EQ(item.group, section.group);
      EXPECT_EQ(item.badge, std::nullopt) << item.id;
      // The detail's finding must be listed exactly once and in the detail's own group.
      if (item.id == detail.id) {
        ++listed;
        EXPECT_EQ(item.group, detail.group);
      }
    }
  }
  EXPECT_EQ(listed, 1);
  EXPECT_FALSE(detail.statusKnown);
}

TEST(FindingsFixturesTest, HighDrainChartRisesAtTheStartAndEndsNowWithADot) {
  const FindingDetailContent detail = Fixtures::highDrainDetail();
  EXPECT_EQ(detail.group, FindingGroup::open);
  const FindingChartContent& chart = chartOf(detail);
  ASSERT_EQ(chart.series.size(), 65u);
  // The start sits 3000 seconds, 50 minutes, before the reference date.
  const double start = unixSeconds(Fixtures::referenceDate()) - 3000;
  const std::vector<double> curve = Fixtures::wave(65, 0, 0.09, 1);
  for (size_t index = 0; index < chart.series.size(); ++index) {
    const bool before = unixSeconds(chart.series[index].date) < start;
    // The first 15 samples fall before the start; they follow the same 65-value wave scaled by 3.4
    // W, and the rest follow it scaled by 8.1 W.
    EXPECT_EQ(before, index < 15) << index;
    EXPECT_DOUBLE_EQ(chart.series[index].watts, (before ? 3.4 : 8.1) * curve[index]) << index;
  }
  EXPECT_EQ(chart.startLabel, "10:55");
  EXPECT_EQ(chart.endLabel, "Now");
  EXPECT_TRUE(chart.endIsNow);
  EXPECT_TRUE(chart.showsEndDot);
  EXPECT_EQ(chart.placeholder, std::nullopt);
  EXPECT_EQ(detail.actions, FindingStatePresentation::actions(FindingStatus::open));
}

TEST(FindingsFixturesTest, FastDrainChartDropsAfterTheEndAndEndsInThePast) {
  const FindingDetailContent detail = Fixtures::fastDrainDetail();
  const FindingChartContent& chart = chartOf(detail);
  ASSERT_EQ(chart.series.size(), 80u);
  const std::vector<double> curve = Fixtures::wave(80, 0, 0.09, 1);
  for (size_t index = 0; index < chart.series.size(); ++index) {
    // Three levels over 80 samples: indices 0–14 at 5.2 W, 15–64 at 19.5 W and 65–79 at 6.4 W,
    // each times the same wave value.
    const double level = index < 15 ? 5.2 : index < 65 ? 19.5 : 6.4;
    EXPECT_DOUBLE_EQ(chart.series[index].watts, level * curve[index]) << index;
  }
  EXPECT_EQ(chart.startLabel, "06:45");
  EXPECT_EQ(chart.endLabel, "08:05");
  EXPECT_FALSE(chart.endIsNow);
  EXPECT_FALSE(chart.showsEndDot);
}

TEST(FindingsFixturesTest, DiskWritesIsFixedWithANoteAndNoChart) {
  const FindingDetailContent detail = Fixtures::diskWritesDetail();
  EXPECT_EQ(detail.group, FindingGroup::fixed);
  // A resolved finding gets a hidden chart and a single "Reopen" action.
  EXPECT_EQ(detail.chart, FindingChartState(FindingChartHidden{}));
  ASSERT_EQ(detail.notes.size(), 1u);
  EXPECT_EQ(detail.notes[0].header, "claude-code · 2026-11-10 18:02 · CLI");
  EXPECT_FALSE(detail.notes[0].cut);
  ASSERT_EQ(detail.actions.size(), 1u);
  EXPECT_EQ(detail.actions[0].title, "Reopen");
  EXPECT_EQ(detail.chips[0], (ChipContent{"Resolved", ChipTone::done}));
}

TEST(FindingsFixturesTest, AChartWindowShorterThanABucketHasNoSamples) {
  // Twenty days back only hourly buckets are kept, and the half-hour window
  // around a moment holds none of them.
  const Date old = dateFromUnixSeconds(unixSeconds(Fixtures::referenceDate()) - 20 * 86400);
  // Start and end are the same moment, 20 × 86400 = 1,728,000 seconds before the reference date.
  const FindingChartContent chart = Fixtures::findingChart(old, old, false, 1, 2, std::nullopt);
  EXPECT_TRUE(chart.series.empty());
  // An empty series comes with a placeholder line instead of a chart.
  EXPECT_EQ(chart.placeholder, "No power readings in this period.");
}

}  // namespace findings_fixtures_test
