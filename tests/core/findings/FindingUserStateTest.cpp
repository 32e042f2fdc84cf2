/*
 * Tests how a finding's stored user record becomes the state shown for it, and how the value types
 * involved are coded to and from JSON. ResurfaceRule::shouldResurface judges one status change
 * against the end of the current period. ResurfaceRule::state builds a FindingState from the
 * record's latest change, note count, last note time and earlier resolution. The JSON tests check
 * that keys come out in field order and that unset optionals are left out on writing and read as
 * absent when null. They also check that a failed read raises a DecodingError naming the offending
 * key.
 */
#include "core/findings/FindingState.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/findings/FindingUserRecord.h"
#include "core/findings/JsonCoding.h"

using JsonCoding::Json;

namespace finding_user_state_test {

// Author and source are fixed, so each test varies only the status, the time it was set and the
// end of the period it was set on.
FindingStatusChange change(FindingStatus status, int64_t at, int64_t periodEnd) {
  return FindingStatusChange{status, at, "dana", "app", periodEnd};
}

// A record whose history holds only its latest change, as after a single status update.
FindingUserRecord recordWithLatest(const FindingStatusChange& latest) {
  FindingUserRecord record;
  record.latest = latest;
  record.history = {latest};
  return record;
}

// The cases pin the rule: a resolution resurfaces only when the current period ends more than 1800
// seconds after the later of its set time and its own period end. Set at 1000 on period end 2000,
// the base is 2000, so 3800 stays resolved and 3801 resurfaces. Set at 5000, the base is 5000, so
// the edge moves to 6800/6801.
TEST(ResurfaceRuleTest, ResolutionCountsFromTheLaterOfSettingAndPeriodEnd) {
  struct Case {
    const char* name;
    FindingStatusChange change;
    int64_t currentEnd;
    bool resurfaces;
  };
  // The last case puts the set time at the int64_t maximum, where adding the grace would overflow,
  // and the rule must still answer false.
  const Case cases[] = {
      {"period end 2000, exactly grace later", change(FindingStatus::resolved, 1000, 2000), 3800, false},
      {"period end 2000, one past the grace", change(FindingStatus::resolved, 1000, 2000), 3801, true},
      {"set at 5000 on an older period", change(FindingStatus::resolved, 5000, 2000), 6800, false},
      {"set at 5000, one past the grace", change(FindingStatus::resolved, 5000, 2000), 6801, true},
      {"ignored never resurfaces", change(FindingStatus::ignored, 1000, 2000), 1'000'000, false},
      {"open is not resurfaced", change(FindingStatus::open, 1000, 2000), 1'000'000, false},
      {"current end before the resolution", change(FindingStatus::resolved, 1000, 2000), 100, false},
      {"times at the largest value do not overflow",
       change(FindingStatus::resolved, std::numeric_limits<int64_t>::max(), 0), std::numeric_limits<int64_t>::max(),
       false},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    EXPECT_EQ(ResurfaceRule::shouldResurface(testCase.change, testCase.currentEnd), testCase.resurfaces);
  }
}

TEST(ResurfaceRuleTest, ResurfacedStateKeepsWhoResolvedIt) {
  const FindingUserRecord record = recordWithLatest(change(FindingStatus::resolved, 1000, 2000));

  const FindingState stillResolved = ResurfaceRule::state(record, 3800);
  EXPECT_EQ(stillResolved.status, FindingStatus::resolved);
  EXPECT_FALSE(stillResolved.resurfaced);

  // One second past the grace, status turns open while recordedStatus, setAt, setBy and setVia
  // keep the resolution, so who resolved it stays visible.
  const FindingState resurfaced = ResurfaceRule::state(record, 3801);
  EXPECT_EQ(resurfaced, (FindingState{FindingStatus::open, FindingStatus::resolved, 1000, "dana", "app", true, 0,
                                      std::nullopt, std::nullopt}));
  EXPECT_TRUE(resurfaced.hasUserState());
}

TEST(ResurfaceRuleTest, OnlyTheLatestChangeCounts) {
  // An old resolution followed by "ignored": the finding stays ignored however long it runs.
  FindingUserRecord record;
  // The ignored change is the latest, and ignored never resurfaces, so even a current end of
  // 1,000,000 leaves it ignored.
  record.history = {change(FindingStatus::resolved, 1000, 2000), change(FindingStatus::ignored, 3000, 2500)};
  record.latest = record.history.back();
  const FindingState state = ResurfaceRule::state(record, 1'000'000);
  EXPECT_EQ(state.status, FindingStatus::ignored);
  EXPECT_EQ(state.recordedStatus, FindingStatus::ignored);
  EXPECT_FALSE(state.resurfaced);
}

TEST(ResurfaceRuleTest, RecordsWithoutStatus) {
  const FindingState empty = ResurfaceRule::state(FindingUserRecord::empty(), 5000);
  EXPECT_EQ(empty, FindingState{});
  EXPECT_EQ(empty.status, FindingStatus::open);
  // With no status, notes or earlier resolution, the state carries nothing user-made.
  EXPECT_FALSE(empty.hasUserState());

  // Notes alone count as user state even though no status was recorded: status stays open and the
  // set fields stay empty.
  FindingUserRecord notesOnly;
  notesOnly.noteCount = 2;
  notesOnly.lastNoteAt = 4200;
  const FindingState withNotes = ResurfaceRule::state(notesOnly, 5000);
  EXPECT_EQ(withNotes.status, FindingStatus::open);
  EXPECT_FALSE(withNotes.recordedStatus.has_value());
  EXPECT_FALSE(withNotes.setBy.has_value());
  EXPECT_EQ(withNotes.noteCount, 2);
  EXPECT_EQ(withNotes.lastNoteAt, 4200);
  EXPECT_TRUE(withNotes.hasUserState());

  FindingUserRecord earlierOnly;
  // An earlier resolution alone is passed through unchanged and also counts as user state.
  earlierOnly.earlier = EarlierResolution{"drain-0000000001", 900, "dana"};
  const FindingState withEarlier = ResurfaceRule::state(earlierOnly, 5000);
  EXPECT_EQ(withEarlier.earlierResolved, earlierOnly.earlier);
  EXPECT_TRUE(withEarlier.hasUserState());
}

TEST(FindingUserStateJsonTest, StateLeavesOutWhatIsAbsent) {
  // Unset optionals are omitted, while status, resurfaced and noteCount are written even at their
  // defaults.
  EXPECT_EQ(Json(FindingState{}).dump(), R"({"status":"open","resurfaced":false,"noteCount":0})");

  const FindingState full{FindingStatus::open, FindingStatus::resolved, 1000, "dana", "app", true, 2, 4200,
                          EarlierResolution{"drain-0000000001", 900, "lee"}};
  const Json json = full;
  // Keys follow FindingState's field order, with earlierResolved nested as an object of its own.
  EXPECT_EQ(json.dump(),
            R"({"status":"open","recordedStatus":"resolved","setAt":1000,"setBy":"dana","setVia":"app",)"
            R"("resurfaced":true,"noteCount":2,"lastNoteAt":4200,)"
            R"("earlierResolved":{"id":"drain-0000000001","resolvedAt":900,"resolvedBy":"lee"}})");
  EXPECT_EQ(json.get<FindingState>(), full);

  // Absent optionals may also be null on reading.
  const Json withNulls = Json::parse(R"({"status":"ignored","setAt":null,"resurfaced":false,"noteCount":1})");
  // Null for an optional reads as absent, the same as a key that is missing.
  EXPECT_EQ(withNulls.get<FindingState>(), (FindingState{FindingStatus::ignored, std::nullopt, std::nullopt,
                                                         std::nullopt, std::nullopt, false, 1, std::nullopt,
                                                         std::nullopt}));
}

TEST(FindingUserStateJsonTest, ValueTypesRoundTripInFieldOrder) {
  FindingSubject subject;
  subject.kind = FindingSubject::Kind::app;
  subject.name = "Mail";
  subject.bundleID = "com.apple.mail";
  // owner is left unset, so the subject's JSON below has no owner key.
  const FindingReference reference{"sleep-0123456789", "sleep-prevented", "Kept awake", subject, 100, 200};
  EXPECT_EQ(Json(reference).dump(),
            R"({"id":"sleep-0123456789","rule":"sleep-prevented","title":"Kept awake",)"
            R"("subject":{"kind":"app","name":"Mail","bundleID":"com.apple.mail"},"periodStart":100,"periodEnd":200})");
  EXPECT_EQ(Json(reference).get<FindingReference>(), reference);

  const FindingStatusChange statusChange = change(FindingStatus::ignored, 10, 20);
  EXPECT_EQ(Json(statusChange).dump(),
            R"({"status":"ignored","at":10,"author":"dana","source":"app","periodEnd":20})");
  EXPECT_EQ(Json(statusChange).get<FindingStatusChange>(), statusChange);

  const FindingNote note{7, 30, "dana", "quillmere", "line one\nline two"};
  // The C++ literal holds a real newline, and the dump escapes it as a backslash followed by n.
  EXPECT_EQ(Json(note).dump(), R"({"id":7,"at":30,"author":"dana","source":"quillmere","text":"line one\nline two"})");
  EXPECT_EQ(Json(note).get<FindingNote>(), note);
}

TEST(FindingUserStateJsonTest, ReadingIsStrict) {
  struct Case {
    const char* name;
    const char* json;
    const char* key;
  };
  const Case cases[] = {
      {"missing required key", R"({"status":"resolved","at":10,"author":"a","source":"app"})", "periodEnd"},
      {"null required key", R"({"status":"resolved","at":10,"author":null,"source":"app","periodEnd":1})", "author"},
      {"unknown status", R"({"status":"done","at":10,"author":"a","source":"app","periodEnd":1})", "status"},
      {"fractional time", R"({"status":"open","at":10.5,"author":"a","source":"app","periodEnd":1})", "at"},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    try {
      (void)Json::parse(testCase.json).get<FindingStatusChange>();
      ADD_FAILURE() << "read without error";
    } catch (const JsonCoding::DecodingError& error) {
      // key() names the field that failed, so each case checks which key was blamed, not only that
      // reading failed.
      EXPECT_EQ(error.key(), testCase.key);
    }
  }
  // Unknown keys are ignored.
  EXPECT_EQ(Json::parse(R"({"id":"x","resolvedAt":1,"resolvedBy":"a","extra":true})").get<EarlierResolution>(),
            (EarlierResolution{"x", 1, "a"}));
}

TEST(FindingUserStateTest, ReferenceOfAFinding) {
  Finding finding;
  finding.id = "disk-00007c9c71";
  finding.rule = FindingRule::heavyDiskWrites;
  finding.title = "Heavy disk writes";
  finding.subject.kind = FindingSubject::Kind::app;
  finding.subject.name = "Backup";
  finding.subject.owner = GroupOwner::system;
  // Only the period's start and end, 86400 and 90000, are carried into the reference.
  finding.period = FindingPeriod{86400, 90000, true, 3600};
  // forFinding turns the rule into its text form and copies the subject whole, owner included.
  EXPECT_EQ(FindingReference::forFinding(finding),
            (FindingReference{"disk-00007c9c71", "heavy-disk-writes", "Heavy disk writes", finding.subject, 86400,
                              90000}));
}

TEST(FindingUserStateTest, StatusRawTexts) {
  // The loop relies on all listing exactly open, resolved and ignored, in that order.
  ASSERT_EQ(FindingStatuses::all.size(), 3u);
  const char* texts[] = {"open", "resolved", "ignored"};
  for (size_t index = 0; index < FindingStatuses::all.size(); ++index) {
    EXPECT_EQ(toString(FindingStatuses::all[index]), texts[index]);
    EXPECT_EQ(parseFindingStatus(texts[index]), FindingStatuses::all[index]);
  }
  // Parsing is case-sensitive, and empty text is not a status.
  EXPECT_FALSE(parseFindingStatus("Open").has_value());
  EXPECT_FALSE(parseFindingStatus("").has_value());
}

}  // namespace finding_user_state_test
