#include "core/findings/EpisodeLookBack.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/findings/FindingID.h"
#include "core/findings/FindingsEngine.h"
#include "core/storage/RetentionPolicy.h"
#include "core/storage/StoreWriter.h"
#include "tests/core/findings/BatterySleepFixture.h"
#include "tests/support/HeldSleepRecording.h"
#include "tests/support/TempDir.h"

using battery_sleep_fixtures::minute;
using battery_sleep_fixtures::Minute;
using battery_sleep_fixtures::RulesDatabase;

namespace episode_look_back_test {

using RunWalk::Step;

// The rows of a walk, newest first.
RunWalk::Rows rowsOf(std::vector<Step> steps) {
  auto next = std::make_shared<size_t>(0);
  return [steps = std::move(steps), next]() -> std::optional<Step> {
    if (*next == steps.size()) {
      return std::nullopt;
    }
    return steps[(*next)++];
  };
}

Step met(int64_t timestamp) { return Step{timestamp, 60, true}; }
Step unmet(int64_t timestamp) { return Step{timestamp, 60, false}; }

TEST(EpisodeLookBackTest, AWalkFindsWhereTheRunOpenAtTheFirstSampleBegan) {
  struct Case {
    std::string name;
    std::vector<Step> rows;
    double tolerance;
    RunWalk::Result expected;
  };
  const Step first{1000, 60, true};
  const std::vector<Case> cases{
      {"back to a sample without it", {met(940), met(880), unmet(820), met(760)}, -1, {RunBefore{820, 940}, false}},
      {"back to the oldest row", {met(940), met(880)}, -1, {RunBefore{820, 940}, true}},
      {"back to a gap", {met(940), met(700)}, -1, {RunBefore{880, 940}, false}},
      {"a gap right before the data", {met(780)}, -1, {}},
      {"the newest row lacks it", {unmet(940), met(880)}, -1, {}},
      {"dips within the tolerance are bridged",
       {unmet(940), met(880), unmet(820), unmet(760), met(700), unmet(640), unmet(580), unmet(520), met(460),
        unmet(400), unmet(340), unmet(280), unmet(220), unmet(160), met(100)},
       180,
       {RunBefore{400, 880}, false}},
      {"a dip too long before the data", {unmet(940), unmet(880), unmet(820), unmet(760), met(700)}, 180, {}},
      {"nothing recorded before", {}, 180, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunWalk::walk(first, rowsOf(c.rows), c.tolerance, 150), c.expected) << c.name;
  }
}

// One recording in which each changed rule family has a problem that the
// periods below cut: an app holding a sleep assertion for ten hours, the
// machine awake with every display off for five hours, memory pressure for
// over three hours; and of the families whose anchor no cut moves, a fast
// drain (anchored where it began in every period) and a process storm
// (anchored on its local day).
class StableIdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const int64_t player = db_.group("Player", "org.example.player");
    db_.minutes(1, 699, Minute{});
    db_.minutes(700, 1000, Minute{.displayOn = false});
    db_.minutes(1001, 1399, Minute{});
    db_.minutes(1400, 1460, Minute{.dischargeWatts = 30.0});
    db_.minutes(1461, 1600, Minute{});
    db_.blockerMinutes(1, 600, player, "system");
    // A build tool starting 200 short-lived tasks a minute.
    const int64_t builder = db_.group("Builder", "org.example.builder");
    for (int64_t n = 1200; n <= 1500; ++n) {
      db_.database().addGroupUsage({.timestamp = minute(n), .groupID = builder, .cpuSeconds = 60, .tasksStarted = 200});
    }
    db_.database().execute("UPDATE sample SET mem_pressure_level = 2 WHERE ts > " + std::to_string(minute(1050)) +
                           " AND ts <= " + std::to_string(minute(1250)));
  }

  // The findings of one rule over the data of from < ts <= until, with or
  // without the look-back before them.
  std::vector<Finding> evaluate(FindingRule rule, int64_t from, int64_t until, bool lookBack = true) {
    Connection& connection = db_.connection();
    const FindingsData data = FindingsData::load(connection, from, until);
    const EpisodeOrigins origins =
        lookBack ? EpisodeLookBack::read(connection, data, configuration_) : EpisodeOrigins{};
    return FindingsEngine::evaluateAll(data, configuration_, TimeZone::utc(), {rule},
                                       FindingsEngine::RuleFamilies::standard(), origins);
  }

  RulesDatabase db_;
  FindingsConfiguration configuration_;
};

TEST_F(StableIdsTest, EveryFamilyKeepsItsIdsWhenThePeriodMovesOrGrows) {
  struct Case {
    FindingRule rule;
    // The minute after which the first period starts: inside the problem.
    int64_t cut;
    // Whether the cut moves the id without the look-back.
    bool cutMovesIt;
    // Anchored on the local day rather than on where the problem began.
    bool perDay = false;
  };
  const std::vector<Case> cases{
      {FindingRule::sleepPrevented, 300, true},
      {FindingRule::awakeUnattended, 750, true},
      {FindingRule::memoryGrowth, 1090, true},
      {FindingRule::fastDrain, 1200, false},
      {FindingRule::processStorm, 1220, false, true},
  };
  const int64_t end = minute(1600);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(toString(c.rule)));
    const std::vector<std::pair<int64_t, int64_t>> periods{
        {minute(c.cut), end}, {minute(c.cut) + 60, end + 60}, {minute(c.cut) + 7200, end}, {minute(0) - 3600, end}};
    std::set<std::string> ids;
    for (const auto& [from, until] : periods) {
      const std::vector<Finding> found = evaluate(c.rule, from, until);
      ASSERT_EQ(found.size(), 1u) << from;
      ids.insert(found[0].id);
      // What the finding shows stays the period's.
      EXPECT_GE(found[0].period.start, from) << from;
    }
    EXPECT_EQ(ids.size(), 1u);
    // Over the longer period the problem begins inside, and its id is made
    // as it always was: from its own start.
    const Finding whole = evaluate(c.rule, minute(0) - 3600, end)[0];
    const int64_t anchor =
        c.perDay ? TimeZone::utc().startOfLocalDay(whole.period.end - 1) : whole.period.start;
    EXPECT_EQ(whole.id, FindingID::derive(c.rule, whole.subject, anchor));

    // Without the look-back the cut moves the id of what began before it.
    const std::vector<Finding> cut = evaluate(c.rule, minute(c.cut), end, false);
    const std::vector<Finding> later = evaluate(c.rule, minute(c.cut) + 60, end, false);
    ASSERT_EQ(cut.size(), 1u);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(cut[0].id != later[0].id, c.cutMovesIt);
  }
}

TEST_F(StableIdsTest, TheOriginsAreThoseOfTheRunsThatReachTheFirstSample) {
  Connection& connection = db_.connection();
  // Cut inside the hold: only the holder is looked back for.
  const FindingsData held = FindingsData::load(connection, minute(300), minute(1600));
  const EpisodeOrigins origins = EpisodeLookBack::read(connection, held, configuration_);
  ASSERT_EQ(origins.sleepHeld.size(), 1u);
  EXPECT_EQ(origins.sleepHeld.begin()->second, (RunBefore{minute(0), minute(300)}));
  EXPECT_FALSE(origins.unattended.has_value());
  EXPECT_FALSE(origins.pressure.has_value());

  // Cut two minutes after the display came on again: the unattended time
  // before it no longer reaches the data (the dip is within the tolerance,
  // but no unattended sample follows).
  const FindingsData after = FindingsData::load(connection, minute(1002), minute(1600));
  EXPECT_EQ(EpisodeLookBack::read(connection, after, configuration_), EpisodeOrigins{});
  // Cut within the unattended time and within the pressure.
  const FindingsData unattended = FindingsData::load(connection, minute(800), minute(1600));
  EXPECT_EQ(EpisodeLookBack::read(connection, unattended, configuration_).unattended,
            (RunBefore{minute(699), minute(800)}));
  const FindingsData pressure = FindingsData::load(connection, minute(1100), minute(1600));
  EXPECT_EQ(EpisodeLookBack::read(connection, pressure, configuration_).pressure,
            (RunBefore{minute(1050), minute(1100)}));
}

// Retention rolls the minute rows an hour at a time into the hourly tier:
// once the hour an assertion began in is rolled, its finding is anchored on
// that hour's start, found in the hourly tier, and keeps that anchor while
// later hours are rolled.
TEST(EpisodeLookBackRetentionTest, AHoldOlderThanTheMinuteRowsKeepsTheHourItBeganIn) {
  testing_support::TempDir folder;
  const std::string path = (folder / "collector.sqlite").string();
  // An hour's start; the hold begins at 01:23 after it.
  const int64_t h0 = 1699999200;
  const int64_t began = h0 + 3600 + 22 * 60;
  StoreWriter writer(path);
  const RetentionPolicy retention = RetentionPolicy::fromDays(1, 3);
  const FindingsConfiguration configuration;
  const auto write = [&](int64_t from, int64_t through) {
    std::vector<IntervalRecord> records;
    for (int64_t t = from; t <= through; t += 60) {
      records.push_back(sleepRecord(t, 60, t > began));
    }
    writer.append(records);
    while (!writer.maintenanceStep(through, retention, TimeZone::utc(), 6).isIdle()) {
    }
  };
  // The sleep finding's id over the last 20 hours, and the oldest minute row.
  const auto idNow = [&](int64_t newest) {
    const std::shared_ptr<Connection> connection = writer.connection();
    const FindingsData data = FindingsData::load(*connection, newest - 20 * 3600, newest);
    const std::vector<Finding> found = FindingsEngine::evaluateAll(
        data, configuration, TimeZone::utc(), {FindingRule::sleepPrevented}, FindingsEngine::RuleFamilies::standard(),
        EpisodeLookBack::read(*connection, data, configuration));
    EXPECT_EQ(found.size(), 1u) << newest;
    return found.empty() ? std::string() : found[0].id;
  };
  const FindingSubject player = FindingSubject::forGroup(sleepHolder());

  // 25 hours: only the first hour is rolled, and the minute rows show where the hold began.
  write(h0 + 60, h0 + 25 * 3600);
  EXPECT_EQ(idNow(h0 + 25 * 3600), FindingID::derive(FindingRule::sleepPrevented, player, began));
  // Each later hour rolls one more: from the one the hold began in on, the
  // hourly tier tells the hour.
  for (int64_t hours = 26; hours <= 29; ++hours) {
    write(h0 + (hours - 1) * 3600 + 60, h0 + hours * 3600);
    EXPECT_EQ(idNow(h0 + hours * 3600), FindingID::derive(FindingRule::sleepPrevented, player, h0 + 3600)) << hours;
  }
}

}  // namespace episode_look_back_test
