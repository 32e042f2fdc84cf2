/*
 * Checks FindingsScreenPresentation, which lays out the findings screen: filter chips with group
 * counts, list items in sections, ended-range and day texts, detail tiles and detail content. A
 * finding's group comes from findingGroup, which combines the period's ongoing flag with the
 * status, and the chip counts cover all findings whatever the filter. The detail content takes a
 * FindingDetail built first by FindingsPresentation::detail, so status, notes and facts flow from
 * that step into the screen. All times are fixed seconds around now, 15:00 UTC, read in UTC,
 * Kolkata or Berlin.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ui/features/findings/FindingsScreenPresentation.h"

namespace findings_screen_presentation_test {

// Friday 13 November 2026, 15:00 UTC.
constexpr int64_t now = 1794582000;
const Date nowDate = dateFromUnixSeconds(static_cast<double>(now));
// 12:40 UTC that day.
constexpr int64_t todayAt1240 = 1794573600;
// The zone most cases read times in; the day tests swap in Kolkata and Berlin.
const TimeZone utc = TimeZone::utc();

// Builds an Xcode app finding whose awake time equals its whole span, by default 12:40 to 13:30 on
// the day of now.
Finding finding(const std::string& id, bool ongoing, int64_t start = todayAt1240, int64_t end = todayAt1240 + 3000) {
  Finding result;
  result.id = id;
  result.rule = FindingRule::fastDrain;
  result.title = "Fast drain " + id;
  result.period = FindingPeriod{start, end, ongoing, static_cast<double>(end - start)};
  result.subject.kind = FindingSubject::Kind::app;
  result.subject.name = "Xcode";
  return result;
}

FindingState stateWith(FindingStatus status, int64_t notes = 0) {
  FindingState state;
  state.status = status;
  // Only a status other than open is recorded, so stateWith(open) stands for a finding with no
  // recorded status, such as the reopened one below.
  if (status != FindingStatus::open) state.recordedStatus = status;
  state.noteCount = notes;
  return state;
}

std::vector<std::string> labelsOf(const FindingsListContent& content) {
  std::vector<std::string> labels;
  for (const FindingsListContent::Filter& filter : content.filters) labels.push_back(filter.label);
  return labels;
}

TEST(FindingsScreenPresentationTest, GroupsHaveRawValuesAndTitles) {
  EXPECT_EQ(parseFindingGroup("ended"), FindingGroup::ended);
  // Parsing is case sensitive, so the capitalised form is refused.
  EXPECT_EQ(parseFindingGroup("Ended"), std::nullopt);
  // The fixed group is titled Resolved.
  EXPECT_EQ(title(FindingGroup::fixed), "Resolved");
  EXPECT_EQ(FindingsFilter::all().id(), "all");
  EXPECT_EQ(FindingsFilter::only(FindingGroup::ignored).id(), "ignored");
  // Resolved and ignored override the ongoing flag; only an open status is split by it, into open
  // and ended.
  EXPECT_EQ(findingGroup(finding("a", true), FindingStatus::open), FindingGroup::open);
  EXPECT_EQ(findingGroup(finding("a", false), FindingStatus::open), FindingGroup::ended);
  EXPECT_EQ(findingGroup(finding("a", true), FindingStatus::resolved), FindingGroup::fixed);
  EXPECT_EQ(findingGroup(finding("a", true), FindingStatus::ignored), FindingGroup::ignored);
}

TEST(FindingsScreenPresentationTest, AnEmptyListHasTheFiltersAndAnEmptyLine) {
  const FindingsListContent all = FindingsScreenPresentation::listContent({}, {}, FindingsFilter::all(), nowDate, utc);
  // The Ignored chip is left out when no finding is ignored, while the other groups show a zero
  // count.
  EXPECT_EQ(labelsOf(all), (std::vector<std::string>{"All", "Open 0", "Ended 0", "Resolved 0"}));
  EXPECT_TRUE(all.sections.empty());
  EXPECT_EQ(all.emptyLine, "No findings in the last 7 days.");

  // Under the fixed filter one open finding still counts as Open 1, yet there is no section and
  // the empty line names the filtered group.
  const FindingsListContent fixed = FindingsScreenPresentation::listContent(
      {finding("a", true)}, {}, FindingsFilter::only(FindingGroup::fixed), nowDate, utc);
  EXPECT_EQ(labelsOf(fixed), (std::vector<std::string>{"All", "Open 1", "Ended 0", "Resolved 0"}));
  EXPECT_TRUE(fixed.sections.empty());
  EXPECT_EQ(fixed.emptyLine, "No resolved findings in the last 7 days.");
}

// While the findings are read no count is known: the chips name their
// groups alone, and Ignored is left out as it is without ignored findings.
TEST(FindingsScreenPresentationTest, AListNotReadYetCountsNothing) {
  for (const FindingsFilter& filter : {FindingsFilter::all(), FindingsFilter::only(FindingGroup::fixed)}) {
    SCOPED_TRACE(filter.id());
    const FindingsListContent reading = FindingsScreenPresentation::readingListContent(filter);
    // The same four chips as the empty list, without counts.
    EXPECT_EQ(labelsOf(reading), (std::vector<std::string>{"All", "Open", "Ended", "Resolved"}));
    EXPECT_TRUE(reading.sections.empty());
    // The empty line matches that of an empty list under the same filter.
    EXPECT_EQ(reading.emptyLine, FindingsScreenPresentation::listContent({}, {}, filter, nowDate, utc).emptyLine);
  }
}

TEST(FindingsScreenPresentationTest, FindingsAreCountedAndSortedIntoSections) {
  const std::vector<Finding> findings{finding("live", true), finding("done", false), finding("quiet", false),
                                      finding("past", false), finding("live2", true)};
  const std::map<std::string, FindingState> states{{"done", stateWith(FindingStatus::resolved, 1)},
                                                   {"quiet", stateWith(FindingStatus::ignored)}};
  const FindingsListContent all =
      FindingsScreenPresentation::listContent(findings, states, FindingsFilter::all(), nowDate, utc);
  // done is resolved, quiet ignored, past ended without a state, and live and live2 ongoing.
  EXPECT_EQ(labelsOf(all), (std::vector<std::string>{"All", "Open 2", "Ended 1", "Resolved 1", "Ignored 1"}));
  // Items run section by section, open, ended, resolved, ignored, keeping the input order inside
  // each section.
  EXPECT_EQ(all.itemIDs(), (std::vector<std::string>{"live", "live2", "past", "done", "quiet"}));
  ASSERT_EQ(all.sections.size(), 4u);
  // All four groups have items, so the resolved section is third.
  EXPECT_EQ(all.sections[2].group, FindingGroup::fixed);
  EXPECT_EQ(all.emptyLine, std::nullopt);
  // A resolved finding shows its day and no status label, but its notes.
  EXPECT_EQ(all.sections[2].items[0].subtitle, "Xcode · Nov 13");
  EXPECT_EQ(all.sections[2].items[0].badge, "1 note");

  const FindingsListContent ended =
      FindingsScreenPresentation::listContent(findings, states, FindingsFilter::only(FindingGroup::ended), nowDate, utc);
  // The counts stay those of all findings whatever the filter.
  EXPECT_EQ(labelsOf(ended), labelsOf(all));
  EXPECT_EQ(ended.itemIDs(), (std::vector<std::string>{"past"}));

  // Reopening the ignored finding takes the ignored chip away again.
  const FindingsListContent reopened = FindingsScreenPresentation::listContent(
      findings, {{"quiet", stateWith(FindingStatus::open)}}, FindingsFilter::all(), nowDate, utc);
  // With no state done counts as ended, as do past and quiet, giving Ended 3, and with nothing
  // ignored the Ignored chip disappears.
  EXPECT_EQ(labelsOf(reopened), (std::vector<std::string>{"All", "Open 2", "Ended 3", "Resolved 0"}));
}

TEST(FindingsScreenPresentationTest, ListItemsNameSubjectTimeCostAndBadge) {
  Finding cameBack = finding("drain-1", false);
  cameBack.cost = {FindingValue("energyWh", "energy", 16.7, "Wh"), FindingValue("pct", "of battery", 3, "percent")};
  // An open state with two notes and an earlier resolution of another finding: the badge reads
  // Came back, joined to the note count by a middle dot.
  FindingState state = stateWith(FindingStatus::open, 2);
  state.earlierResolved = EarlierResolution{"drain-0", now - 86400, "ann"};
  const FindingListItem item = FindingsScreenPresentation::listItem(cameBack, state, nowDate, utc);
  EXPECT_EQ(item.group, FindingGroup::ended);
  EXPECT_EQ(item.symbol, "bolt");
  EXPECT_EQ(item.title, "Fast drain drain-1");
  EXPECT_EQ(item.subtitle, "Xcode · 12:40\u201313:30");
  // Of the two cost values only the energy figure appears on the item.
  EXPECT_EQ(item.cost, "16.7 Wh");
  EXPECT_EQ(item.badge, "Came back · 2 notes");
  // The accessibility label joins the group title, title, subtitle, cost and badge with commas.
  EXPECT_EQ(item.accessibilityLabel, "Ended, Fast drain drain-1, Xcode · 12:40\u201313:30, 16.7 Wh, Came back · 2 notes");

  // The day before, in the zone; an open finding without a state has no time part and no badge.
  Finding yesterday = finding("old", false, 1794506520, 1794509040);  // Nov 12, 18:02–18:44 UTC
  yesterday.subject = FindingSubject{};
  yesterday.subject.kind = FindingSubject::Kind::app;
  const FindingListItem old = FindingsScreenPresentation::listItem(yesterday, stateWith(FindingStatus::open), nowDate, utc);
  // An app with no name reads an app here, and the range starting the day before now carries its
  // day.
  EXPECT_EQ(old.subtitle, "an app · Nov 12, 18:02\u201318:44");
  EXPECT_EQ(old.badge, std::nullopt);
  const FindingListItem live =
      FindingsScreenPresentation::listItem(finding("live", true), std::nullopt, nowDate, utc);
  EXPECT_EQ(live.subtitle, "Xcode");
  EXPECT_EQ(live.cost, std::nullopt);
  EXPECT_EQ(live.accessibilityLabel, "Open, Fast drain live, Xcode");
}

TEST(FindingsScreenPresentationTest, EndedRangesCarryTheDayUnlessTheyStartedToday) {
  const TimeZone kolkata = TimeZone::named("Asia/Kolkata").value();
  // The range started today in UTC, so only the clock times are shown.
  EXPECT_EQ(FindingsScreenPresentation::endedRangeText(todayAt1240, todayAt1240 + 3000, nowDate, utc),
            "12:40\u201313:30");
  // 12:40 UTC is 18:10 in Kolkata, the same day as 20:30 there.
  EXPECT_EQ(FindingsScreenPresentation::endedRangeText(todayAt1240, todayAt1240 + 3000, nowDate, kolkata),
            "18:10\u201319:00");
  // 23:00 UTC the day before is 04:30 today in Kolkata.
  EXPECT_EQ(FindingsScreenPresentation::endedRangeText(1794524400, 1794528000, nowDate, utc),
            "Nov 12, 23:00\u201300:00");
  EXPECT_EQ(FindingsScreenPresentation::endedRangeText(1794524400, 1794528000, nowDate, kolkata), "04:30\u201305:30");
  // A day or more names both days, so it never reads as the same clock twice.
  EXPECT_EQ(FindingsScreenPresentation::endedRangeText(1794524400 - 7 * 86400, 1794524400, nowDate, utc),
            "Nov 5, 23:00\u2013Nov 12, 23:00");
}

TEST(FindingsScreenPresentationTest, AFindingReadsAsTheSameDayInEveryListChipAndDetail) {
  const TimeZone berlin = TimeZone::named("Europe/Berlin").value();
  // day is the text that findingDayText gives and that resolved or ignored items show; ended is
  // what an open, ended item shows.
  struct Case {
    const char* what;
    const TimeZone* zone;
    int64_t start;
    int64_t end;
    std::string day;
    std::string ended;
  };
  // Whole local days shrink to dates alone; the Berlin cases cross the daylight-saving changes,
  // where a whole day lasts 25 or 23 hours.
  const Case cases[] = {
      {"a whole day", &utc, 1794355200, 1794441600, "Nov 11", "Nov 11"},
      {"two whole days", &utc, 1794268800, 1794441600, "Nov 10\u2013Nov 11", "Nov 10\u2013Nov 11"},
      {"part of a day", &utc, 1794388500, 1794418800, "Nov 11", "Nov 11, 09:15\u201317:40"},
      {"up to midnight", &utc, 1794420000, 1794441600, "Nov 11", "Nov 11, 18:00\u201300:00"},
      {"across midnight", &utc, 1794438000, 1794445200, "Nov 11", "Nov 11, 23:00\u201301:00"},
      {"a UTC day read in Berlin", &berlin, 1794355200, 1794441600, "Nov 11", "Nov 11, 01:00\u2013Nov 12, 01:00"},
      {"the 25-hour day", &berlin, 1792879200, 1792969200, "Oct 25", "Oct 25"},
      {"the 23-hour day", &berlin, 1774738800, 1774821600, "Mar 29", "Mar 29"},
      {"24 hours from the 23-hour day's midnight", &berlin, 1774738800, 1774738800 + 86400, "Mar 29",
       "Mar 29, 00:00\u2013Mar 30, 01:00"},
      {"today", &utc, todayAt1240, todayAt1240 + 3000, "Nov 13", "12:40\u201313:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Finding ended = finding("f", false, c.start, c.end);
    EXPECT_EQ(FindingsScreenPresentation::findingDayText(ended.period, *c.zone), c.day);
    // With no state the ended finding is open and its subtitle carries the range text.
    EXPECT_EQ(FindingsScreenPresentation::listItem(ended, std::nullopt, nowDate, *c.zone).subtitle,
              "Xcode · " + c.ended);
    // Resolved and ignored items show only the day text.
    for (FindingStatus status : {FindingStatus::resolved, FindingStatus::ignored}) {
      EXPECT_EQ(FindingsScreenPresentation::listItem(ended, stateWith(status), nowDate, *c.zone).subtitle,
                "Xcode · " + c.day);
    }
    // Only row.status is set on a default detail; the third chip has to stay the day text for each
    // status and whether the finding is ongoing or not.
    FindingDetail detail;
    for (FindingStatus status : {FindingStatus::open, FindingStatus::resolved, FindingStatus::ignored}) {
      detail.row.status = status;
      for (bool ongoing : {false, true}) {
        const Finding shown = finding("f", ongoing, c.start, c.end);
        const FindingDetailContent content =
            FindingsScreenPresentation::detailContent(shown, detail, *c.zone, FindingChartLoading{});
        ASSERT_EQ(content.chips.size(), 3u);
        EXPECT_EQ(content.chips[2].text, c.day);
      }
    }
  }
}

TEST(FindingsScreenPresentationTest, TilesSplitANumberFromItsUnit) {
  struct Case {
    std::string text;
    std::string value;
    std::optional<std::string> unit;
  };
  // A split needs a number, one space and a unit that is not itself a number; 1h 2m fails as 1h is
  // no number, and 12 followed by a space has no unit.
  const std::vector<Case> cases{
      {"12.3 W", "12.3", "W"},
      {"1h 2m", "1h 2m", std::nullopt},
      {"50m", "50m", std::nullopt},
      {"12 ", "12 ", std::nullopt},
      {"about W", "about W", std::nullopt},
      {"1.25 GB", "1.25", "GB"},
      {"\u0665 W", "\u0665", "W"},  // an Arabic-Indic digit counts as a number
      {"3 \u00BD", "3 \u00BD", std::nullopt},  // so does a vulgar fraction
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindingsScreenPresentation::tile("L", c.text), (DetailTile{"L", c.value, c.unit})) << c.text;
  }
}

TEST(FindingsScreenPresentationTest, TheCostTileSkipsZerosAfterAProcessorTime) {
  using V = FindingValue;
  // No cost values give no tile value.
  EXPECT_EQ(FindingsScreenPresentation::costTileValue({}), std::nullopt);
  // The first value is processor time (cpu_s), so the zero energy after it is skipped and the 2
  // percent is chosen.
  const std::vector<V> cpuFirst{V("cpu", "CPU time", 30, "cpu_s"), V("e", "energy", 0, "Wh"),
                                V("p", "of battery", 2, "percent")};
  EXPECT_EQ(FindingsScreenPresentation::costTileValue(cpuFirst), cpuFirst[2]);
  const std::vector<V> allZero{V("cpu", "CPU time", 30, "s"), V("p", "of battery", 0.2, "percent")};
  // The first value is kept here, where the case name treats 0.2 percent as zero.
  EXPECT_EQ(FindingsScreenPresentation::costTileValue(allZero), allZero[0]);
  const std::vector<V> energyFirst{V("e", "energy", 0, "Wh"), V("p", "of battery", 2, "percent")};
  // A first value that is not processor time is kept even when it is zero.
  EXPECT_EQ(FindingsScreenPresentation::costTileValue(energyFirst), energyFirst[0]);
}

// peakWatts repeats the average power of 3.2 W, and the cost puts CPU time before a zero energy
// figure, so the cost tile resolves to the battery percent.
Finding detailedFinding() {
  Finding result = finding("drain-1", true);
  result.subject.bundleID = "com.apple.dt.Xcode";
  result.summary = "Drained fast.";
  result.advice = "Unplug less.";
  result.evidence = {FindingValue("averageWatts", "average power", 3.2, "W"),
                     FindingValue("peakWatts", "\u00E9nergie peak", 3.2, "W"),
                     FindingValue("seconds", "time on battery", 3720, "s")};
  result.cost = {FindingValue("cpu", "CPU time", 60, "cpu_s"), FindingValue("e", "energy", 0, "Wh"),
                 FindingValue("p", "of battery", 2, "percent")};
  result.confidence = FindingConfidence{FindingConfidence::Level::measured, "Gauge."};
  result.relatedFindings = {"busy-2"};
  return result;
}

// Builds the detail with no record, then the screen content from it, and returns only the tiles.
std::vector<DetailTile> tilesFor(const Finding& subject) {
  const FindingDetail detail = FindingsPresentation::detail(subject, std::nullopt, nowDate, utc, std::nullopt);
  return FindingsScreenPresentation::detailContent(subject, detail, utc, FindingChartLoading{}).tiles;
}

TEST(FindingsScreenPresentationTest, DetailTilesTakeTheFirstFigureTheCostAndTheConfidence) {
  Finding subject = detailedFinding();
  // The first evidence label is capitalised; the cost tile shows 2%, and with no space in it no
  // unit is split off.
  EXPECT_EQ(tilesFor(subject), (std::vector<DetailTile>{{"Average power", "3.2", "W"},
                                                          {"Cost", "2%", std::nullopt},
                                                          {"Confidence", "Measured", std::nullopt}}));
  // A cost that repeats the first tile gives way to the next different evidence figure.
  subject.cost = {FindingValue("w", "power", 3.2, "W")};
  // The peak power also reads 3.2 W and is skipped too, so 3720 s of time on battery, shown as 1h
  // 2m, takes the slot.
  EXPECT_EQ(tilesFor(subject), (std::vector<DetailTile>{{"Average power", "3.2", "W"},
                                                          {"Time on battery", "1h 2m", std::nullopt},
                                                          {"Confidence", "Measured", std::nullopt}}));
  // Upper-casing reaches letters beyond ASCII.
  subject.evidence.erase(subject.evidence.begin());
  subject.cost.clear();
  EXPECT_EQ(tilesFor(subject)[0], (DetailTile{"\u00C9nergie peak", "3.2", "W"}));
  subject.evidence.clear();
  subject.confidence.level = FindingConfidence::Level::estimated;
  // With no evidence and no cost only the confidence tile is left.
  EXPECT_EQ(tilesFor(subject), (std::vector<DetailTile>{{"Confidence", "Estimated", std::nullopt}}));
}

TEST(FindingsScreenPresentationTest, TheDetailContentCarriesChipsFactsAndTheDetail) {
  const Finding subject = detailedFinding();
  FindingUserRecord record;
  // The record counts 60 notes but carries 50; the content shows those 50, captioned as the user
  // state captions them.
  record.noteCount = 60;
  for (int index = 0; index < 50; ++index) record.notes.push_back(FindingNote{index, now - 100, "ann", "cli", "n"});
  const FindingDetail detail = FindingsPresentation::detail(subject, record, nowDate, utc, std::nullopt);
  const FindingDetailContent content =
      FindingsScreenPresentation::detailContent(subject, detail, utc, FindingChartHidden{});
  EXPECT_EQ(content.id, "drain-1");
  EXPECT_EQ(content.group, FindingGroup::open);
  EXPECT_EQ(content.symbol, "bolt");
  EXPECT_EQ(content.title, "Fast drain drain-1");
  // The status chip uses the severity tone while the subject and day chips stay neutral.
  EXPECT_EQ(content.chips, (std::vector<ChipContent>{{"Open", ChipTone::severity},
                                                       {"Xcode", ChipTone::neutral},
                                                       {"Nov 13", ChipTone::neutral}}));
  EXPECT_EQ(content.summary, "Drained fast.");
  EXPECT_EQ(content.advice, "Unplug less.");
  EXPECT_EQ(content.statusLine, "Not resolved or ignored yet.");
  EXPECT_EQ(content.notes.size(), 50u);
  EXPECT_EQ(content.notesCaption, detail.userState.notesCaption());
  EXPECT_EQ(content.actions, detail.userState.actions);
  // Facts run Period, Rule, Confidence, Id, Linked, with texts taken from the detail.
  EXPECT_EQ(content.facts, (std::vector<LabeledValue>{
                               {"Period", detail.period, std::nullopt},
                               {"Rule", "fast-drain", std::nullopt},
                               {"Confidence", "Measured: Gauge.", std::nullopt},
                               {"Id", "drain-1", std::nullopt},
                               {"Linked", "busy-2 (same time; the costs overlap, so do not add them up)", std::nullopt},
                           }));
  EXPECT_EQ(content.evidence, detail.evidence);
  // The chart state given to detailContent comes back unchanged.
  EXPECT_EQ(content.chart, FindingChartState(FindingChartHidden{}));
}

TEST(FindingsScreenPresentationTest, TheStatusChipFollowsStatusAndWhetherTheFindingGoesOn) {
  struct Case {
    bool ongoing;
    FindingUserRecord record;
    FindingGroup group;
    ChipContent chip;
  };
  // Builds a record whose latest change sets status at time at, noting periodEnd as the period end
  // at that moment.
  const auto recordOf = [](FindingStatus status, int64_t at, int64_t periodEnd) {
    FindingUserRecord record;
    record.latest = FindingStatusChange{status, at, "ann", "app", periodEnd};
    return record;
  };
  const int64_t end = todayAt1240 + 3000;
  // Resolved at 12:40 with a period end of 12:40, 50 min before the finding's real end at 13:30,
  // so it reads Open again.
  const FindingUserRecord resurfaced = recordOf(FindingStatus::resolved, todayAt1240, todayAt1240);
  const std::vector<Case> cases{
      {true, FindingUserRecord::empty(), FindingGroup::open, {"Open", ChipTone::severity}},
      {false, FindingUserRecord::empty(), FindingGroup::ended, {"Ended", ChipTone::neutral}},
      {true, resurfaced, FindingGroup::open, {"Open again", ChipTone::severity}},
      {false, resurfaced, FindingGroup::ended, {"Open again", ChipTone::neutral}},
      {false, recordOf(FindingStatus::resolved, end, end), FindingGroup::fixed, {"Resolved", ChipTone::done}},
      {true, recordOf(FindingStatus::ignored, end, end), FindingGroup::ignored, {"Ignored", ChipTone::neutral}},
  };
  for (const Case& c : cases) {
    Finding subject = finding("f", c.ongoing);
    // A system subject makes the second chip read System in every case.
    subject.subject = FindingSubject::system();
    const FindingDetail detail = FindingsPresentation::detail(subject, c.record, nowDate, utc, std::nullopt);
    const FindingDetailContent content =
        FindingsScreenPresentation::detailContent(subject, detail, utc, FindingChartLoading{});
    EXPECT_EQ(content.group, c.group) << c.chip.text;
    EXPECT_EQ(content.chips[0], c.chip);
    EXPECT_EQ(content.chips[1].text, "System");
  }
}

}  // namespace findings_screen_presentation_test
