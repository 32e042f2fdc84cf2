/*
 * Tests RuleFunctions, which builds SQL condition text for evidence queries (a time range, an app
 * or device subject, quoted literals) and formats counts, sizes and local times. Each literal is
 * read back through an in-memory SQLite connection to prove it yields exactly the original text.
 * Subject conditions run against a version-9 fixture database holding two same-named groups that
 * differ only by owner plus a device group, and must pick the right rows in the app_usage,
 * sleep_blocker_usage and usage views. Calendar arithmetic is checked across a clock change.
 */
#include "core/findings/RuleFunctions.h"

#include <gtest/gtest.h>

#include "core/reader/Format.h"
#include "core/storage/Connection.h"
#include "core/storage/Statement.h"
#include "core/storage/StoreError.h"
#include "tests/core/findings/FindingsFixtures.h"
#include "tests/support/TempDir.h"

using findings_fixtures::FixtureDatabase;
using findings_fixtures::appSubject;
using findings_fixtures::rowCount;
using testing_support::TempDir;

namespace rule_functions_test {

TEST(RuleFunctionsTest, ConditionTexts) {
  // The range excludes its start and includes its end, matching how a sample belongs to the
  // interval that ends at it.
  EXPECT_EQ(RuleFunctions::timeCondition(-5, 1700000000), "ts > -5 AND ts <= 1700000000");
  EXPECT_EQ(RuleFunctions::subjectCondition(appSubject("Bob's App", std::nullopt)),
            "group_name = 'Bob''s App' AND group_bundle_id IS NULL");
  EXPECT_EQ(RuleFunctions::subjectCondition(appSubject(std::nullopt, "com.x", GroupOwner::otherUser)),
            "group_name = '' AND group_bundle_id IS 'com.x' AND group_owner = 'other-user'");
  EXPECT_EQ(RuleFunctions::subjectCondition(appSubject("iPhone (sim)", std::nullopt, std::nullopt, "AB'C")),
            "group_device_id = 'AB''C'");
  // Without an owner the usage view takes the same condition.
  EXPECT_EQ(RuleFunctions::usageSubjectCondition(appSubject("Bob's App", "com.b")),
            RuleFunctions::subjectCondition(appSubject("Bob's App", "com.b")));
  // Both quotes are doubled, then the whole is quoted: 2 × 2 + 2 = 6 quotes.
  EXPECT_EQ(RuleFunctions::sqlLiteral("''"), "''''''");
}

// A literal is one line however the text breaks or reorders lines, and
// SQLite reads it back as exactly the text.
TEST(RuleFunctionsTest, SqlLiteralsStayOnTheirLineAndReadBackExactly) {
  struct Case {
    std::string text;
    std::string literal;
  };
  // Control and invisible format characters leave the quotes as char() codes, neighbours sharing
  // one call, and the pieces are joined with ||.
  const std::vector<Case> cases{
      {"", "''"},
      {"Bob's App", "'Bob''s App'"},
      {"\n", "char(10)"},
      {"a\nb", "('a' || char(10) || 'b')"},
      {"x\x1b[31m\x1b]0;t\x07'", "('x' || char(27) || '[31m' || char(27) || ']0;t' || char(7) || '''')"},
      {"\r\n\t\x7f", "char(13, 10, 9, 127)"},
      {"\u0085\u009b\u2028\u2029a", "(char(133, 155, 8232, 8233) || 'a')"},
      {"\u202egnp.exe\u2066", "(char(8238) || 'gnp.exe' || char(8294))"},
      {"\u200b\u200fa\ufeff", "(char(8203, 8207) || 'a' || char(65279))"},
      // Letters of any script and joiners stay quoted.
      {"Café \u05D0\u200D", "'Café \u05D0\u200D'"},
  };
  const auto connection = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
  for (const Case& c : cases) {
    const std::string literal = RuleFunctions::sqlLiteral(c.text);
    EXPECT_EQ(literal, c.literal);
    // Column 0 compares the literal with the bound text, column 1 returns the literal itself.
    Statement statement = connection->prepare("SELECT " + literal + " = ?1, " + literal);
    statement.bindText(c.text, 1);
    ASSERT_TRUE(statement.step());
    EXPECT_EQ(statement.int64(0), 1) << literal;
    EXPECT_EQ(statement.text(1), c.text) << literal;
  }
}

// Evidence conditions run against a version-9 database: the system's own
// "launchd" group and a user's group of the same name and bundle id.
class EvidenceConditionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.addDevice("DEV-1", "iPad");
    // Group 1 is owned by the system; group 2 gives no owner, which the user-owner subject below
    // matches.
    db_.addGroup(1, "launchd", std::nullopt, "system");
    db_.addGroup(2, "launchd", std::nullopt);
    db_.addGroup(3, "iPad (sim)", std::nullopt, std::nullopt, "DEV-1");
    for (int64_t t : {60, 120}) {
      db_.addSample({.timestamp = t, .quietGroups = 0, .displayOn = true, .userIdleSeconds = 10.0});
      db_.addProcess({.timestamp = t, .pid = 1, .name = "launchd", .groupID = 1, .cpuSeconds = 1});
      db_.addProcess({.timestamp = t, .pid = 2, .name = "launchd", .groupID = 1, .cpuSeconds = 1});
      db_.addProcess({.timestamp = t, .pid = 500, .name = "launchd", .groupID = 2, .cpuSeconds = 1});
      db_.addProcess({.timestamp = t, .pid = 700, .name = "SpringBoard", .groupID = 3, .cpuSeconds = 1});
      db_.addGroupUsage({.timestamp = t, .groupID = 1, .cpuSeconds = 2});
      db_.addGroupUsage({.timestamp = t, .groupID = 2, .cpuSeconds = 1});
      // Blocker rows exist only for the system group, one per sample.
      db_.addBlocker(t, 1, "system", 60, 1, 60);
    }
  }

  int64_t rows(const std::string& view, const std::string& condition) {
    // The range (0, 120] takes in both samples at 60 and 120.
    return rowCount(db_.connection(), "SELECT * FROM " + view + " WHERE " + condition + " AND " +
                                          RuleFunctions::timeCondition(0, 120));
  }

  TempDir dir_;
  FixtureDatabase db_{dir_ / "collector.sqlite", 9};
};

TEST_F(EvidenceConditionTest, OwnedSubjectSelectsItsOwnRowsInEveryView) {
  const FindingSubject system = appSubject("launchd", std::nullopt, GroupOwner::system);
  EXPECT_EQ(rows("app_usage", RuleFunctions::subjectCondition(system)), 2);
  EXPECT_EQ(rows("sleep_blocker_usage", RuleFunctions::subjectCondition(system)), 2);
  // Two of the system group's processes in each of two samples, none of the user's.
  EXPECT_EQ(rows("usage", RuleFunctions::usageSubjectCondition(system)), 4);
  // The user group has one process, pid 500, in each of the two samples.
  EXPECT_EQ(rows("usage", RuleFunctions::usageSubjectCondition(appSubject("launchd", std::nullopt, GroupOwner::user))), 2);
  EXPECT_EQ(rows("usage", RuleFunctions::usageSubjectCondition(appSubject("launchd", std::nullopt, GroupOwner::otherUser))),
            0);
}

TEST_F(EvidenceConditionTest, UsageViewHasNoOwnerColumn) {
  // Why the usage view needs its own condition: the plain one does not prepare there.
  EXPECT_THROW(rows("usage", RuleFunctions::subjectCondition(appSubject("launchd", std::nullopt, GroupOwner::system))),
               StoreError);
}

TEST_F(EvidenceConditionTest, DeviceSubjectSelectsByDevice) {
  const FindingSubject device = appSubject("iPad (sim)", std::nullopt, std::nullopt, "DEV-1");
  EXPECT_EQ(rows("usage", RuleFunctions::usageSubjectCondition(device)), 2);
  // Only groups 1 and 2 have usage rows, so the device group finds none in app_usage.
  EXPECT_EQ(rows("app_usage", RuleFunctions::subjectCondition(device)), 0);
}

TEST(RuleFunctionsTest, AddingDaysKeepsTheLocalTime) {
  const TimeZone berlin = *TimeZone::named("Europe/Berlin");
  // 2024-03-30 12:00 CET plus one day is 2024-03-31 12:00 CEST: 23 hours later.
  const int64_t noon = 1711796400;
  // One calendar day keeps noon local time, which across the spring change is 23 hours.
  EXPECT_EQ(RuleFunctions::addingDays(1, noon, berlin), noon + 23 * 3600);
  // Seven days back from CEST noon to CET noon is an hour less than 7 × 86400, hence the added
  // 3600.
  EXPECT_EQ(RuleFunctions::addingDays(-7, noon + 23 * 3600, berlin), noon + 23 * 3600 - 7 * 86400 + 3600);
  EXPECT_EQ(RuleFunctions::addingDays(0, noon, berlin), noon);
}

TEST(RuleFunctionsTest, EarliestAndFigureTexts) {
  EXPECT_EQ(RuleFunctions::earliest({5, -3, 9}), -3);
  EXPECT_EQ(RuleFunctions::earliest({}), std::nullopt);
  // Halves round away from zero, and thousands get comma separators.
  EXPECT_EQ(RuleFunctions::count(12344.5), "12,345");
  EXPECT_EQ(RuleFunctions::count(-2.5), "-3");
  // Negative and NaN sizes both read as 0 bytes, and 1.4 rounds to a singular 1 byte.
  EXPECT_EQ(RuleFunctions::fileBytes(-5), "0 bytes");
  EXPECT_EQ(RuleFunctions::fileBytes(1.4), "1 byte");
  EXPECT_EQ(RuleFunctions::fileBytes(std::numeric_limits<double>::quiet_NaN()), "0 bytes");
  // The value is rounded to a whole byte count before formatting.
  EXPECT_EQ(RuleFunctions::memoryBytes(1023.6), Format::memoryBytes(1024));
  EXPECT_EQ(RuleFunctions::localTime(1709593200, *TimeZone::named("Europe/Berlin")), "2024-03-05 00:00");
}

}  // namespace rule_functions_test
