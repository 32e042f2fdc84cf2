/*
 * Checks the Consumers list's selection and expansion as pure value changes. ConsumerListState
 * holds the set of expanded row ids and the selected id. moved, activated and activatedSelection
 * each return a new state, or nullopt when there is nothing to do, and never change the state they
 * are called on. The same file checks the filter menu's summary text and which body a section
 * shows.
 */
#include "screens/ConsumerListState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/ConsumersFilterMenu.h"
#include "screens/SectionBody.h"

namespace consumer_list_state_test {

// Only the id and, for an expandable row, one process sub-row are set. The id is what the state's
// set and selection refer to.
ConsumerRow row(std::string id, bool expandable) {
  ConsumerRow made;
  made.id = std::move(id);
  if (expandable) {
    made.processes = {{"1", "worker", "1.0", std::nullopt}};
  }
  return made;
}

// a opens, b does not, c opens through its explanation.
std::vector<ConsumerRow> rows() {
  std::vector<ConsumerRow> made{row("a", true), row("b", false), row("c", false)};
  // An explanation alone makes a row openable, even though it has no processes.
  made[2].explanation = "Part of the system.";
  return made;
}

// The braces fill the state in order: the expanded ids first, then the selection.
ConsumerListState state(std::set<std::string> expanded, std::optional<std::string> selection) {
  return {std::move(expanded), std::move(selection)};
}

TEST(ConsumerListStateTest, ArrowsMoveTheSelectionOpeningTheRowReachedAndClosingTheRowLeft) {
  struct Case {
    const char* name;
    ConsumerListState from;
    int step;
    std::optional<ConsumerListState> expected;
  };
  // Example: from {a} with a selected, +1 removes a from the set and selects b. b cannot open, so
  // the set ends empty. A row opened earlier and not the one being left stays in the set, and an
  // unlisted selection is dropped from the set too.
  const std::vector<Case> cases{
      {"down without a selection opens the first", state({}, std::nullopt), +1, state({"a"}, "a")},
      {"up without a selection takes the last", state({}, std::nullopt), -1, state({"c"}, "c")},
      {"down from a closes a, b cannot open", state({"a"}, "a"), +1, state({}, "b")},
      {"down from b opens c", state({}, "b"), +1, state({"c"}, "c")},
      {"a row opened by a click elsewhere stays open", state({"a", "c"}, "b"), -1, state({"a", "c"}, "a")},
      {"down on the last is handled and changes nothing", state({}, "c"), +1, state({}, "c")},
      {"up on the first keeps it closed if it was", state({}, "a"), -1, state({}, "a")},
      {"a selection no longer listed acts as none", state({"gone"}, "gone"), +1, state({"a"}, "a")},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(test.from.moved(test.step, rows()), test.expected) << test.name;
  }
  // With no rows, moving gives nullopt. At either end of a non-empty list, the same state comes
  // back instead, which marks the key as handled.
  EXPECT_EQ(state({}, std::nullopt).moved(+1, {}), std::nullopt);
  EXPECT_EQ(state({"a"}, "a").moved(-1, {}), std::nullopt);
}

// Activating an openable row selects it and toggles it in the set. In the second case a is closed,
// even though b was selected, because a was open.
TEST(ConsumerListStateTest, ActivationSelectsAndTogglesOnlyRowsThatOpen) {
  EXPECT_EQ(state({}, std::nullopt).activated(rows()[0]), state({"a"}, "a"));
  EXPECT_EQ(state({"a"}, "b").activated(rows()[0]), state({}, "a"));
  // A row with neither an explanation nor processes is only selected.
  EXPECT_EQ(state({"a"}, "a").activated(rows()[1]), state({"a"}, "b"));
  EXPECT_EQ(state({}, "a").activated(rows()[2]), state({"c"}, "c"));
}

// With no selection, or a selection no longer listed, the result is nullopt. Otherwise the result
// is the same as activating the selected row.
TEST(ConsumerListStateTest, ReturnAndSpaceActOnTheSelectedRowOnly) {
  EXPECT_EQ(state({}, std::nullopt).activatedSelection(rows()), std::nullopt);
  EXPECT_EQ(state({}, "gone").activatedSelection(rows()), std::nullopt);
  EXPECT_EQ(state({}, "a").activatedSelection(rows()), state({"a"}, "a"));
  EXPECT_EQ(state({"a"}, "a").activatedSelection(rows()), state({}, "a"));
  EXPECT_EQ(state({}, "b").activatedSelection(rows()), state({}, "b"));
}

// " · scope" is left out only for all. The since-unplugged title depends on the battery flag:
// "Since unplugged" on battery, "Last time on battery" otherwise.
TEST(ConsumersFilterSummaryTest, ThePeriodTitleThenTheScopeUnlessAll) {
  struct Case {
    ConsumerPeriod period;
    ConsumerScope scope;
    bool isOnBattery;
    const char* expected;
  };
  const std::vector<Case> cases{
      {ConsumerPeriod::today, ConsumerScope::all, false, "Today"},
      {ConsumerPeriod::last7Days, ConsumerScope::apps, false, "7 days · Apps"},
      {ConsumerPeriod::today, ConsumerScope::system, true, "Today · System"},
      {ConsumerPeriod::last24Hours, ConsumerScope::simulators, false, "24 hours · Simulators"},
      {ConsumerPeriod::last14Days, ConsumerScope::all, false, "14 days"},
      {ConsumerPeriod::sinceUnplugged, ConsumerScope::all, true, "Since unplugged"},
      {ConsumerPeriod::sinceUnplugged, ConsumerScope::apps, false, "Last time on battery · Apps"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(ConsumersFilterMenu::summary(test.period, test.scope, test.isOnBattery), test.expected);
  }
}

// The first argument decides alone when true. Otherwise the second argument picks content over
// loading.
TEST(SectionBodyTest, AMessageWinsThenContentThenLoading) {
  EXPECT_EQ(sectionBody(true, true), SectionBody::notice);
  EXPECT_EQ(sectionBody(true, false), SectionBody::notice);
  EXPECT_EQ(sectionBody(false, true), SectionBody::content);
  EXPECT_EQ(sectionBody(false, false), SectionBody::loading);
}

}  // namespace consumer_list_state_test
