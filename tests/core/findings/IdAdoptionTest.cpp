#include "core/findings/IdAdoption.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/findings/EpisodeLookBack.h"
#include "core/findings/FindingID.h"
#include "core/findings/FindingsEngine.h"
#include "core/findings/FindingState.h"
#include "core/findings/UserStateStore.h"
#include "core/storage/RetentionPolicy.h"
#include "core/storage/StoreWriter.h"
#include "tests/support/HeldSleepRecording.h"
#include "tests/support/TempDir.h"

namespace id_adoption_test {

// An hour's start.
constexpr int64_t kHour = 1699999200;

const FindingSubject kPlayer = FindingSubject::forGroup(sleepHolder());

// A finding of `rule` about `subject` with its id anchored on `anchor` and its period from `periodStart`.
FindingReference referenceOf(FindingRule rule, const FindingSubject& subject, int64_t anchor, int64_t periodStart) {
  return FindingReference{FindingID::derive(rule, subject, anchor), std::string(toString(rule)), "Title", subject,
                          periodStart, periodStart + 7200};
}

IdAdoption::StoredID storedAt(FindingRule rule, const FindingSubject& subject, int64_t anchor, int64_t periodStart) {
  return IdAdoption::StoredID{FindingID::derive(rule, subject, anchor), periodStart};
}

TEST(IdAdoptionTest, AFindingAnchoredOnAnHourTakesTheLatestStoredIdOfWhereItMayHaveBegun) {
  const FindingRule sleep = FindingRule::sleepPrevented;
  const int64_t periodStart = kHour + 5 * 3600 + 17;
  // The sleep finding anchored on kHour, before its period.
  const FindingReference onTheHour = referenceOf(sleep, kPlayer, kHour, periodStart);
  // A record made while the minute rows still showed the beginning: its
  // stored period start is that of the data then.
  const auto minute = [&](int64_t anchor) { return storedAt(sleep, kPlayer, anchor, anchor + 600); };
  struct Case {
    std::string name;
    FindingReference finding;
    std::vector<IdAdoption::StoredID> stored;
    std::optional<int64_t> adoptedAnchor;
  };
  const std::vector<Case> cases{
      {"a record of the hour", onTheHour, {minute(kHour + 1320)}, kHour + 1320},
      {"the latest of two", onTheHour, {minute(kHour + 1320), minute(kHour + 600)}, kHour + 1320},
      {"the first reading's interval began in the hour before", onTheHour, {minute(kHour - 30)}, kHour - 30},
      {"a later hour the walk went through", onTheHour, {minute(kHour + 3 * 3600 + 5)}, kHour + 3 * 3600 + 5},
      {"a record anchored on the hour itself is its own", onTheHour, {minute(kHour)}, std::nullopt},
      {"its own record is kept", onTheHour, {minute(kHour), minute(kHour + 1320)}, std::nullopt},
      {"more than an hour before the hour", onTheHour, {minute(kHour - 3601)}, std::nullopt},
      {"a record stored before the hour", onTheHour, {storedAt(sleep, kPlayer, kHour + 60, kHour - 4000)},
       std::nullopt},
      {"from the period start on", onTheHour, {minute(periodStart), minute(periodStart + 60)}, std::nullopt},
      {"another app's", onTheHour, {minute(kHour + 1320)}, std::nullopt},
      {"nothing stored", onTheHour, {}, std::nullopt},
      {"anchored inside its period", referenceOf(sleep, kPlayer, periodStart, periodStart), {minute(kHour + 1320)},
       std::nullopt},
      {"a period that starts on the hour it is anchored on", referenceOf(sleep, kPlayer, kHour, kHour),
       {minute(kHour - 600)}, std::nullopt},
      {"awake and unattended",
       referenceOf(FindingRule::awakeUnattended, FindingSubject::system(), kHour, periodStart),
       {storedAt(FindingRule::awakeUnattended, FindingSubject::system(), kHour + 90, kHour + 600)}, kHour + 90},
      {"memory pressure", referenceOf(FindingRule::memoryGrowth, FindingSubject::system(), kHour, periodStart),
       {storedAt(FindingRule::memoryGrowth, FindingSubject::system(), kHour + 90, kHour + 600)}, kHour + 90},
      {"an app's memory growth is anchored on its hour inside its period",
       referenceOf(FindingRule::memoryGrowth, kPlayer, kHour, periodStart),
       {storedAt(FindingRule::memoryGrowth, kPlayer, kHour + 90, kHour + 600)}, std::nullopt},
      {"a rule that is not looked back", referenceOf(FindingRule::fastDrain, FindingSubject::system(), kHour, periodStart),
       {storedAt(FindingRule::fastDrain, FindingSubject::system(), kHour + 90, kHour + 600)}, std::nullopt},
  };
  for (Case c : cases) {
    if (c.name == "another app's") {
      c.finding.subject.name = "Recorder";
      c.finding.id = FindingID::derive(sleep, c.finding.subject, kHour);
    }
    const std::optional<std::string> adopted = IdAdoption::adoptedID(c.finding, c.stored);
    if (c.adoptedAnchor) {
      const FindingRule rule = *parseFindingRule(c.finding.rule);
      EXPECT_EQ(adopted, FindingID::derive(rule, c.finding.subject, *c.adoptedAnchor)) << c.name;
    } else {
      EXPECT_EQ(adopted, std::nullopt) << c.name;
    }
  }
}

TEST(IdAdoptionTest, RenamingCarriesTheLinksAndNeverGivesAnIdTwice) {
  std::vector<Finding> findings(3);
  findings[0].id = "sleep-0000000001";
  findings[0].relatedFindings = {"awake-0000000002"};
  findings[1].id = "awake-0000000002";
  findings[1].relatedFindings = {"sleep-0000000001"};
  findings[2].id = "sleep-0000000003";
  IdAdoption::rename(findings, {{"sleep-0000000001", "sleep-00000000aa"},
                                {"awake-0000000002", "awake-00000000bb"},
                                {"sleep-0000000003", "sleep-00000000aa"}});
  EXPECT_EQ(findings[0].id, "sleep-00000000aa");
  EXPECT_EQ(findings[0].relatedFindings, std::vector<std::string>{"awake-00000000bb"});
  EXPECT_EQ(findings[1].id, "awake-00000000bb");
  EXPECT_EQ(findings[1].relatedFindings, std::vector<std::string>{"sleep-00000000aa"});
  EXPECT_EQ(findings[2].id, "sleep-0000000003");
}

// One looked-back problem of the recording below.
struct Problem {
  std::string name;
  FindingRule rule;
  FindingSubject subject;
  // Seconds after each whole minute that the readings are taken at.
  int64_t offset;
  // When the problem begins; the first reading after it is the first with it.
  int64_t began;
  // Gives a reading the problem.
  void (*with)(IntervalRecord&);
};

// A collector database that takes a reading every minute and rolls its
// minute rows up into hours after a day, as the collector's maintenance
// does, with one problem in it; the user-state database beside it.
class RolledRecording {
 public:
  explicit RolledRecording(Problem problem) : problem_(std::move(problem)) {}

  // Readings of from…through, with the problem from its start on; then the
  // maintenance until it is idle.
  void write(int64_t from, int64_t through) {
    std::vector<IntervalRecord> records;
    for (int64_t t = from + problem_.offset; t <= through + problem_.offset; t += 60) {
      IntervalRecord record = sleepRecord(t, 60, false);
      if (t > problem_.began) {
        problem_.with(record);
      }
      records.push_back(record);
    }
    writer_.append(records);
    while (!writer_.maintenanceStep(through, retention_, TimeZone::utc(), 6).isIdle()) {
    }
  }

  // The problem's finding over the last 20 hours as the engine gives it,
  // and under the id the user state gives it.
  std::pair<Finding, Finding> finding(int64_t newest) {
    const std::shared_ptr<Connection> connection = writer_.connection();
    const FindingsData data = FindingsData::load(*connection, newest - 20 * 3600, newest);
    const std::vector<Finding> found = FindingsEngine::evaluateAll(
        data, configuration_, TimeZone::utc(), {problem_.rule}, FindingsEngine::RuleFamilies::standard(),
        EpisodeLookBack::read(*connection, data, configuration_));
    std::vector<Finding> own;
    for (const Finding& f : found) {
      if (f.subject == problem_.subject) {
        own.push_back(f);
      }
    }
    EXPECT_EQ(own.size(), 1u) << newest;
    if (own.empty()) {
      return {};
    }
    std::vector<Finding> adopted = own;
    IdAdoption::rename(adopted, userState_->adoptedIDs({FindingReference::forFinding(own[0])}));
    return {own[0], adopted[0]};
  }

  UserStateStore& userState() { return *userState_; }

 private:
  Problem problem_;
  testing_support::TempDir folder_;
  StoreWriter writer_{(folder_ / "collector.sqlite").string()};
  std::unique_ptr<UserStateStore> userState_ = UserStateStore::openOrCreate((folder_ / "user.sqlite").string());
  const RetentionPolicy retention_ = RetentionPolicy::fromDays(1, 3);
  const FindingsConfiguration configuration_;
};

void holdsSleep(IntervalRecord& record) { record = sleepRecord(record.timestamp, record.intervalSeconds, true); }
void unattended(IntervalRecord& record) { record.power->display = DisplayState{false, 0}; }
void underPressure(IntervalRecord& record) { record.system.memory.pressureLevel = 2; }

TEST(IdAdoptionRollUpTest, ANoteAndAResolutionStayWithTheProblemWhenTheHourItBeganInIsRolledUp) {
  // The problem begins in the second hour: mid-hour, or with the hour's
  // first reading, whose interval began in the hour before.
  const int64_t second = kHour + 3600;
  const std::vector<Problem> problems{
      {"sleep held", FindingRule::sleepPrevented, kPlayer, 0, second + 22 * 60, holdsSleep},
      {"sleep held from the hour's first reading", FindingRule::sleepPrevented, kPlayer, 30, second, holdsSleep},
      {"awake and unattended", FindingRule::awakeUnattended, FindingSubject::system(), 0, second + 1320, unattended},
      {"memory pressure", FindingRule::memoryGrowth, FindingSubject::system(), 30, second, underPressure},
  };
  for (const Problem& problem : problems) {
    SCOPED_TRACE(problem.name);
    RolledRecording recording(problem);
    // 25 hours: only the first hour is rolled; the minute rows show where
    // the problem began, before the 20 hours read.
    recording.write(kHour + 60, kHour + 25 * 3600);
    const auto [before, same] = recording.finding(kHour + 25 * 3600);
    const int64_t minuteAnchor = problem.offset == 0 ? problem.began : problem.began - 30;
    ASSERT_EQ(before.id, FindingID::derive(problem.rule, problem.subject, minuteAnchor));
    EXPECT_EQ(same.id, before.id);
    const FindingReference reference = FindingReference::forFinding(before);
    recording.userState().addNote(reference, "Seen every night.", kHour + 25 * 3600, "dana", "cli");
    recording.userState().setStatus(FindingStatus::resolved, reference, kHour + 25 * 3600, "dana", "cli");

    // Each later hour rolls one more: from the second on, the engine anchors
    // the problem on that hour, and the finding keeps the id its note and
    // status are stored under.
    for (int64_t hours = 26; hours <= 28; ++hours) {
      recording.write(kHour + (hours - 1) * 3600 + 60, kHour + hours * 3600);
      const auto [engine, shown] = recording.finding(kHour + hours * 3600);
      EXPECT_EQ(engine.id, FindingID::derive(problem.rule, problem.subject, second)) << hours;
      EXPECT_EQ(shown.id, before.id) << hours;
      const std::map<std::string, FindingUserRecord> records =
          recording.userState().userRecords({FindingReference::forFinding(shown)});
      ASSERT_TRUE(records.contains(before.id)) << hours;
      EXPECT_EQ(records.at(before.id).noteCount, 1) << hours;
      EXPECT_EQ(records.at(before.id).latest->status, FindingStatus::resolved) << hours;
    }
  }
}

}  // namespace id_adoption_test
