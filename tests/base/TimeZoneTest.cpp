/*
 * Checks TimeZone against the system's zone database and POSIX TZ rules: offsets, abbreviations
 * and transitions at known clock changes, local days of 23 or 25 hours, local times in a gap or
 * repeated, and extreme instants. It also checks how the current zone is chosen from TZ and a
 * localtime file, using a temporary database that ZoneFiles copies out of /usr/share/zoneinfo, and
 * how CurrentPin overrides TimeZone::current() for a scope. Zones are looked up through zone(),
 * which fails the test on a missing name but carries on with UTC.
 */
#include "base/TimeZone.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"

namespace time_zone_test {

// A failed lookup fails the test but returns UTC, so later checks still run on a usable zone.
TimeZone zone(const char* identifier) {
  auto found = TimeZone::named(identifier);
  EXPECT_TRUE(found.has_value()) << identifier;
  return found.value_or(TimeZone::utc());
}

// 2024-03-31 01:00:00 UTC and 2024-10-27 01:00:00 UTC: Berlin's clock changes.
constexpr int64_t kBerlinSpring = 1711846800;
constexpr int64_t kBerlinAutumn = 1729990800;

TEST(TimeZoneTest, OffsetsAndTransitionsFollowTheDatabase) {
  const TimeZone berlin = zone("Europe/Berlin");
  EXPECT_EQ(berlin.identifier(), "Europe/Berlin");
  EXPECT_EQ(berlin.offset(kBerlinSpring - 1), 3600);
  // The instant of the change already has the new offset: 3600 one second before, 7200 at it.
  EXPECT_EQ(berlin.offset(kBerlinSpring), 7200);
  EXPECT_EQ(berlin.offset(kBerlinAutumn - 1), 7200);
  EXPECT_EQ(berlin.offset(kBerlinAutumn), 3600);
  EXPECT_EQ(berlin.nextTransition(kBerlinSpring - 1), kBerlinSpring);
  // nextTransition gives a change strictly after its argument: asked at the spring change, it
  // gives the autumn one.
  EXPECT_EQ(berlin.nextTransition(kBerlinSpring), kBerlinAutumn);
  EXPECT_EQ(berlin.abbreviation(kBerlinSpring - 1), "CET");
  EXPECT_EQ(berlin.abbreviation(kBerlinSpring), "CEST");

  const TimeZone kolkata = zone("Asia/Kolkata");
  EXPECT_EQ(kolkata.offset(kBerlinSpring), 19800);
  EXPECT_EQ(kolkata.nextTransition(kBerlinSpring), std::nullopt);
  const TimeZone kathmandu = zone("Asia/Kathmandu");
  // 20700 seconds is 5 h 45 min; with no letters for that offset, the abbreviation is the offset
  // written as +0545.
  EXPECT_EQ(kathmandu.offset(kBerlinSpring), 20700);
  EXPECT_EQ(kathmandu.abbreviation(kBerlinSpring), "+0545");

  EXPECT_EQ(TimeZone::utc().offset(kBerlinSpring), 0);
  EXPECT_EQ(TimeZone::utc().nextTransition(0), std::nullopt);
  EXPECT_EQ(TimeZone::named("Nowhere/Land"), std::nullopt);
  EXPECT_EQ(TimeZone::named(""), std::nullopt);
  // A name that climbs out of the database with .. is no zone, just like a name with no file.
  EXPECT_EQ(TimeZone::named("../../etc/passwd"), std::nullopt);
}

TEST(TimeZoneTest, LocalDaysAreTwentyThreeOrTwentyFiveHoursOnClockChanges) {
  struct Case {
    const char* zone;
    LocalDateTime noon;
    int64_t start;   // unix seconds of the first instant of the local day
    int64_t length;  // seconds to the next local day
  };
  // Each start is local midnight in UTC seconds: Berlin's 2024-03-31 begins at 00:00 CET, 23:00
  // UTC the day before, two hours before kBerlinSpring, and lasts 23 hours. The last field is the
  // weekday, 0 for Sunday.
  const Case cases[] = {
      {"Europe/Berlin", {2024, 3, 31, 12, 0, 0, 0}, 1711839600, 23 * 3600},
      {"Europe/Berlin", {2024, 10, 27, 12, 0, 0, 0}, 1729980000, 25 * 3600},
      {"Europe/Berlin", {2024, 7, 1, 12, 0, 0, 1}, 1719784800, 24 * 3600},
      {"America/New_York", {2024, 3, 10, 12, 0, 0, 0}, 1710046800, 23 * 3600},
      {"America/New_York", {2024, 11, 3, 12, 0, 0, 0}, 1730606400, 25 * 3600},
      {"Asia/Kolkata", {2024, 6, 1, 12, 0, 0, 6}, 1717180200, 24 * 3600},
      // Chile skips midnight: the day starts at the change, 01:00 local.
      {"America/Santiago", {2024, 9, 8, 12, 0, 0, 0}, 1725768000, 23 * 3600},
      // Cuba repeats the hour after midnight: the day starts at the first 00:00.
      {"America/Havana", {2024, 11, 3, 12, 0, 0, 0}, 1730606400, 25 * 3600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone + std::string(" ") + c.noon.dateText());
    const TimeZone z = zone(c.zone);
    // Noon is far from every change in these cases, so instant and localDateTime must round-trip
    // to the same fields.
    const int64_t noon = z.instant(c.noon);
    EXPECT_EQ(z.localDateTime(noon), c.noon);
    EXPECT_EQ(z.startOfLocalDay(noon), c.start);
    EXPECT_EQ(z.startOfLocalDay(c.start), c.start);
    // The second before a day's start belongs to the previous day, which is also where going back
    // one local day from noon lands.
    EXPECT_EQ(z.startOfLocalDay(c.start - 1), z.startOfLocalDay(z.addingLocalDays(noon, -1)));
    const int64_t nextStart = z.startOfLocalDay(z.addingLocalDays(noon, 1));
    EXPECT_EQ(nextStart - c.start, c.length);
    // The day's last second maps back to its start, so consecutive days meet with no gap or
    // overlap.
    EXPECT_EQ(z.startOfLocalDay(nextStart - 1), c.start);
  }
}

TEST(TimeZoneTest, AddingDaysKeepsTheLocalClockTime) {
  const TimeZone berlin = zone("Europe/Berlin");
  // From midnight before each change to the next midnight: 23 and 25 hours.
  EXPECT_EQ(berlin.addingLocalDays(1711839600, 1) - 1711839600, 23 * 3600);
  EXPECT_EQ(berlin.addingLocalDays(1729980000, 1) - 1729980000, 25 * 3600);
  // Going back one day from the next midnight returns to the same midnight, 25 hours earlier.
  EXPECT_EQ(berlin.addingLocalDays(1729980000 + 25 * 3600, -1), 1729980000);
  // Santiago's 2024-09-08 starts at 01:00 (midnight is skipped); a day later is
  // 01:00 on 2024-09-09, as a calendar adds days.
  const TimeZone santiago = zone("America/Santiago");
  EXPECT_EQ(santiago.addingLocalDays(1725768000, 1), santiago.instant(LocalDateTime{2024, 9, 9, 1, 0, 0}));
}

TEST(TimeZoneTest, LocalTimesInGapsMoveForwardAndRepeatedOnesTakeTheFirst) {
  const TimeZone berlin = zone("Europe/Berlin");
  // 02:30 does not exist on 2024-03-31: it becomes 03:30 CEST.
  EXPECT_EQ(berlin.instant(LocalDateTime{2024, 3, 31, 2, 30, 0}), kBerlinSpring + 1800);
  // 03:00 CEST is the first instant after the gap, the change itself.
  EXPECT_EQ(berlin.instant(LocalDateTime{2024, 3, 31, 3, 0, 0}), kBerlinSpring);
  // 02:30 happens twice on 2024-10-27: the CEST one comes first.
  EXPECT_EQ(berlin.instant(LocalDateTime{2024, 10, 27, 2, 30, 0}), kBerlinAutumn - 1800);
  // Fields beyond their range carry over.
  EXPECT_EQ(berlin.instant(LocalDateTime{2024, 13, 1, 0, 0, 0}), berlin.instant(LocalDateTime{2025, 1, 1, 0, 0, 0}));
  // 2024 is a leap year, so February 30 is one past February 29 and becomes March 1.
  EXPECT_EQ(berlin.instant(LocalDateTime{2024, 2, 30, 0, 0, 0}), berlin.instant(LocalDateTime{2024, 3, 1, 0, 0, 0}));
}

TEST(TimeZoneTest, CalendarFieldsOfAnInstant) {
  const LocalDateTime fields = zone("Asia/Kathmandu").localDateTime(0);
  EXPECT_EQ(fields, (LocalDateTime{1970, 1, 1, 5, 30, 0, 4}));  // +05:30 then; a Thursday
  const LocalDateTime berlin = zone("Europe/Berlin").localDateTime(kBerlinAutumn);
  // kBerlinAutumn is 01:00 UTC; at that instant the clock reads 02:00 CET, the start of the
  // repeated hour.
  EXPECT_EQ(berlin, (LocalDateTime{2024, 10, 27, 2, 0, 0, 0}));
  EXPECT_EQ(berlin.dateText(), "2024-10-27");
  // One second before the epoch falls on the previous day, so negative seconds round down;
  // 1969-12-31 was a Wednesday (3).
  EXPECT_EQ(TimeZone::utc().localDateTime(-1), (LocalDateTime{1969, 12, 31, 23, 59, 59, 3}));
  // Only year, month and day are given; dateText pads the year to four digits.
  EXPECT_EQ((LocalDateTime{12, 3, 4}).dateText(), "0012-03-04");
}

TEST(TimeZoneTest, ExtremeInstantsNeitherWrapNorCrash) {
  const TimeZone berlin = zone("Europe/Berlin");
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  const TimeZone eastern = TimeZone::posixRule("EST5EDT,M3.2.0/2,M11.1.0/2").value();
  // At both ends of int64_t, each call must return without crashing or overflowing; the discarded
  // results are not checked.
  for (int64_t t : {kMax, kMin}) {
    // The offset at the extremes equals the one at plus or minus 2^38 seconds, so far-out instants
    // share one offset on each side.
    EXPECT_EQ(berlin.offset(t), berlin.offset(t > 0 ? int64_t{1} << 38 : -(int64_t{1} << 38)));
    (void)berlin.abbreviation(t);
    (void)berlin.localDateTime(t);
    (void)berlin.nextTransition(t);
    (void)eastern.localDateTime(t);
    (void)eastern.nextTransition(t);
    (void)eastern.startOfLocalDay(t);
    const int64_t start = berlin.startOfLocalDay(t);
    // The start of the local day keeps the sign of the instant instead of wrapping to the other
    // end.
    EXPECT_EQ(start > 0, t > 0);
    // Adding t local days to the epoch keeps the sign of t even when t is an extreme day count.
    EXPECT_EQ(berlin.addingLocalDays(0, t) > 0, t > 0);
  }
  (void)berlin.instant(LocalDateTime{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
                                     std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()});
  (void)berlin.instant(LocalDateTime{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()});
}

// A zone database of a few zone files copied from the system's, and zone
// files outside it, as /etc/localtime may be.
struct ZoneFiles {
  // Copies five zone files into root under the same relative paths, the posix/ and right/ folders
  // among them, plus a Tokyo copy outside the database and a file that starts like a zone file but
  // is none. copy_file throws if the system lacks one of them, failing the test.
  ZoneFiles() {
    for (const char* name : {"America/New_York", "Asia/Kathmandu", "Asia/Tokyo", "posix/Asia/Kolkata",
                             "right/Europe/Paris"}) {
      std::filesystem::create_directories((root / name).parent_path());
      std::filesystem::copy_file(system / name, root / name);
    }
    std::filesystem::create_directories(dir / "etc");
    std::filesystem::copy_file(system / "Asia/Tokyo", tokyoCopy);
    testing_support::writeFile(dir / "etc/notAZone", "TZif2 but no zone\n");
  }

  const std::filesystem::path system = "/usr/share/zoneinfo";
  testing_support::TempDir dir;
  // Members are initialized in declaration order, so dir exists before root and tokyoCopy are
  // built from it.
  const std::filesystem::path root = dir / "zoneinfo";
  const std::filesystem::path tokyoCopy = dir / "etc/tokyo";
};

TEST(TimeZoneTest, CurrentZoneComesFromTzThenTheLocaltimeFileThenUtc) {
  ZoneFiles files;
  const auto place = [&](const std::string& name) { return files.dir / "etc" / name; };
  // link is an absolute link into the database; relative reaches it through ../zoneinfo from etc;
  // linkToACopy points at the copy outside the database; stray points into a folder that holds no
  // database.
  std::filesystem::create_symlink(files.root / "America/New_York", place("link"));
  std::filesystem::create_symlink("../zoneinfo/posix/Asia/Kolkata", place("relative"));
  std::filesystem::create_symlink(files.tokyoCopy, place("linkToACopy"));
  std::filesystem::create_symlink(files.dir / "nowhere/Europe/Berlin", place("stray"));
  // A link into the database to a zone file that is not there.
  std::filesystem::create_symlink(files.root / "Europe/Rome", place("dangling"));
  // A link into a zone database kept in another folder, with a zone the
  // database at `root` lacks.
  const std::filesystem::path elsewhere = files.dir / "store/share/zoneinfo/Europe/Lisbon";
  std::filesystem::create_directories(elsewhere.parent_path());
  std::filesystem::copy_file(files.system / "Europe/Lisbon", elsewhere);
  // root has no Lisbon, yet a link into this other zoneinfo folder is expected to resolve to
  // Europe/Lisbon.
  std::filesystem::create_symlink(elsewhere, place("otherDatabase"));
  const std::string utcSaid = "; local times are shown in UTC";
  const std::string notAZone = "\" is neither a zone of the time zone database nor a POSIX time zone rule" + utcSaid;

  struct Case {
    std::optional<std::string> tz;
    std::string localtime;
    std::string expected;
    std::string problem;
  };
  // A set TZ wins over the localtime link; a leading colon and the posix/ and right/ folders are
  // left out of the identifier. An empty TZ gives UTC with no problem reported, as does a missing
  // localtime file when TZ is unset.
  const Case cases[] = {
      {"Europe/Berlin", "link", "Europe/Berlin", ""},
      {":Asia/Kolkata", "link", "Asia/Kolkata", ""},
      // Names below the database, its posix/ and right/ folders among them.
      {"posix/Asia/Kolkata", "link", "Asia/Kolkata", ""},
      {":right/Europe/Paris", "link", "Europe/Paris", ""},
      {"right/Europe/Nowhere", "link", "UTC", "TZ=\"right/Europe/Nowhere" + notAZone},
      // Zone files by their path: in the database, and a copy elsewhere.
      {(files.root / "Asia/Kathmandu").string(), "link", "Asia/Kathmandu", ""},
      {files.tokyoCopy.string(), "link", "Asia/Tokyo", ""},
      {":" + files.tokyoCopy.native(), "link", "Asia/Tokyo", ""},
      {place("link").string(), "missing", "America/New_York", ""},
      {place("notAZone").string(), "link", "UTC", "TZ=\"" + place("notAZone").string() + notAZone},
      {"/etc/passwd", "link", "UTC", "TZ=\"/etc/passwd" + notAZone},
      {"", "link", "UTC", ""},
      {"Nowhere/Land", "link", "UTC", "TZ=\"Nowhere/Land" + notAZone},
      {"JST-9", "link", "JST-9", ""},
      // Unset: the zone file /etc/localtime, a link or a copy.
      {std::nullopt, "link", "America/New_York", ""},
      {std::nullopt, "relative", "Asia/Kolkata", ""},
      {std::nullopt, "tokyo", "Asia/Tokyo", ""},
      {std::nullopt, "linkToACopy", "Asia/Tokyo", ""},
      {std::nullopt, "otherDatabase", "Europe/Lisbon", ""},
      {std::nullopt, "stray", "UTC",
       place("stray").string() + " links to " + (files.dir / "nowhere/Europe/Berlin").string() +
           ", which is no zone of the time zone database" + utcSaid},
      {std::nullopt, "dangling", "UTC",
       place("dangling").string() + " links to " + (files.root / "Europe/Rome").string() +
           ", which is no zone of the time zone database" + utcSaid},
      {std::nullopt, "notAZone", "UTC",
       place("notAZone").string() +
           " is neither a link into the time zone database nor a copy of one of its zones" + utcSaid},
      {std::nullopt, "missing", "UTC", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz.value_or("(unset)") + " " + c.localtime);
    std::string problem;
    // problem receives a message only where a name or file was not understood and UTC was used
    // instead.
    const TimeZone zone = TimeZone::resolve(c.tz, {.localtime = place(c.localtime), .zoneinfo = files.root}, &problem);
    EXPECT_EQ(zone.identifier(), c.expected);
    EXPECT_EQ(problem, c.problem);
  }
}

// A copy that changes is read again: the system's zone changed.
TEST(TimeZoneTest, AChangedCopyOfAZoneFileGivesItsNewZone) {
  ZoneFiles files;
  const TimeZone::Sources sources{.localtime = files.tokyoCopy, .zoneinfo = files.root};
  EXPECT_EQ(TimeZone::resolve(std::nullopt, sources).identifier(), "Asia/Tokyo");
  std::filesystem::copy_file(files.system / "America/New_York", files.tokyoCopy,
                             std::filesystem::copy_options::overwrite_existing);
  // Same sources, overwritten file: the result follows the file's new contents, not its path or an
  // earlier answer.
  EXPECT_EQ(TimeZone::resolve(std::nullopt, sources).identifier(), "America/New_York");
}

// 2026-01-15 and 2026-07-15, 12:00 UTC; the EST5EDT rule's changes of 2026
// (03-08 07:00 and 11-01 06:00 UTC).
constexpr int64_t kJanuary = 1768478400;
constexpr int64_t kJuly = 1784116800;
constexpr int64_t kEasternSpring = 1772953200;
constexpr int64_t kEasternAutumn = 1793512800;

// Each TZ as the C library reads it (`TZ=... date` gives the same offsets and
// abbreviations); what is not understood means UTC and says why.
TEST(TimeZoneTest, TzMayNameAZoneOrGiveAPosixRule) {
  struct Case {
    std::string tz;
    std::vector<std::pair<int64_t, int32_t>> offsets;
    std::string abbreviationInJuly;
    // Not understood means the zone falls back to UTC and problem holds the standard message.
    bool understood = true;
  };
  const std::string eastern = "EST5EDT,M3.2.0/2,M11.1.0/2";
  // POSIX offsets count west of UTC, so JST-9 is UTC+9; angle brackets quote an abbreviation made
  // of signs and digits; M3.2.0/2 is the second Sunday of March at 02:00 local, 07:00 UTC in 2026
  // under EST. AEST-10AEDT keeps daylight time from October to April, so January has +11 and July
  // +10. A name with no offset, or an offset before the name, is no rule.
  const Case cases[] = {
      {"JST-9", {{kJanuary, 9 * 3600}, {kJuly, 9 * 3600}}, "JST"},
      {"<+14>-14", {{kJanuary, 14 * 3600}, {kJuly, 14 * 3600}}, "+14"},
      {"<+0530>-5:30", {{kJuly, 19800}}, "+0530"},
      {eastern,
       {{kJanuary, -5 * 3600},
        {kEasternSpring - 1, -5 * 3600},
        {kEasternSpring, -4 * 3600},
        {kEasternAutumn - 1, -4 * 3600},
        {kEasternAutumn, -5 * 3600}},
       "EDT"},
      // A daylight name without rules takes the C library's default rules.
      {"AAA3BBB", {{kJanuary, -3 * 3600}, {kJuly, -2 * 3600}}, "BBB"},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", {{kJanuary, 11 * 3600}, {kJuly, 10 * 3600}}, "AEST"},
      {":Europe/Paris", {{kJanuary, 3600}, {kJuly, 7200}}, "CEST"},
      {"Nowhere/Land", {{kJuly, 0}}, "UTC", false},
      {"JST", {{kJuly, 0}}, "UTC", false},
      {"5EST", {{kJuly, 0}}, "UTC", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    std::string problem;
    // localtime names a path that does not exist, so a TZ that is not understood ends in UTC,
    // never in this machine's zone.
    const TimeZone zone = TimeZone::resolve(c.tz, {.localtime = "/nowhere"}, &problem);
    for (const auto& [t, offset] : c.offsets) {
      EXPECT_EQ(zone.offset(t), offset) << t;
    }
    EXPECT_EQ(zone.abbreviation(kJuly), c.abbreviationInJuly);
    EXPECT_EQ(problem.empty(), c.understood) << problem;
    if (!c.understood) {
      EXPECT_EQ(problem, "TZ=\"" + c.tz +
                             "\" is neither a zone of the time zone database nor a POSIX time zone rule; local times "
                             "are shown in UTC");
    }
  }
  // A rule's identifier is the rule text, and its transitions come from the rule: after January
  // the spring change, then the autumn one.
  const TimeZone rule = TimeZone::resolve(eastern, {.localtime = "/nowhere"});
  EXPECT_EQ(rule.identifier(), eastern);
  EXPECT_EQ(rule.nextTransition(kJanuary), kEasternSpring);
  EXPECT_EQ(rule.nextTransition(kEasternSpring), kEasternAutumn);
}

TEST(TimeZoneTest, LocalDaysOfAPosixRuleBeginAtItsMidnights) {
  const TimeZone tokyo = TimeZone::posixRule("JST-9").value();
  // 21:00 in Tokyo on 2026-01-15: the day began at 15:00 UTC the day before.
  EXPECT_EQ(tokyo.localDateTime(kJanuary), (LocalDateTime{2026, 1, 15, 21, 0, 0, 4}));
  // kJanuary is 12:00 UTC, 21:00 in Tokyo, so the local day began 21 hours earlier, at 15:00 UTC
  // on January 14.
  EXPECT_EQ(tokyo.startOfLocalDay(kJanuary), kJanuary - 21 * 3600);

  // The rule's days of change last 23 and 25 hours, from 05:00 and 04:00 UTC.
  const TimeZone eastern = TimeZone::posixRule("EST5EDT,M3.2.0/2,M11.1.0/2").value();
  // Midnight EST is 05:00 UTC, two hours before the 07:00 UTC change; the autumn day starts at
  // midnight EDT, 04:00 UTC, also two hours before its 06:00 UTC change.
  const int64_t springDay = eastern.startOfLocalDay(kEasternSpring);
  EXPECT_EQ(springDay, kEasternSpring - 2 * 3600);
  EXPECT_EQ(eastern.addingLocalDays(springDay, 1) - springDay, 23 * 3600);
  const int64_t autumnDay = eastern.startOfLocalDay(kEasternAutumn);
  EXPECT_EQ(autumnDay, kEasternAutumn - 2 * 3600);
  EXPECT_EQ(eastern.addingLocalDays(autumnDay, 1) - autumnDay, 25 * 3600);
  // 02:30 does not exist on 2026-03-08; 01:30 happens twice on 2026-11-01.
  EXPECT_EQ(eastern.instant(LocalDateTime{2026, 3, 8, 2, 30, 0}), kEasternSpring + 1800);
  // The repeated 01:30 takes its first, EDT, occurrence: 05:30 UTC, half an hour before the
  // change.
  EXPECT_EQ(eastern.instant(LocalDateTime{2026, 11, 1, 1, 30, 0}), kEasternAutumn - 1800);

  // What the process asks for follows a pinned rule.
  const TimeZone::CurrentPin pin(tokyo);
  // The pin lasts to the end of the test's scope, and while it lives current() is the pinned zone.
  EXPECT_EQ(TimeZone::current().offset(kJuly), 9 * 3600);
  EXPECT_EQ(TimeZone::current(), tokyo);
}

TEST(TimeZoneTest, PinsNestAndRestore) {
  // Whatever zone was current before the pins must be current again once both have ended.
  const TimeZone before = TimeZone::current();
  {
    TimeZone::CurrentPin outer(zone("Asia/Kolkata"));
    EXPECT_EQ(TimeZone::current().identifier(), "Asia/Kolkata");
    {
      TimeZone::CurrentPin inner(zone("Europe/Berlin"));
      EXPECT_EQ(TimeZone::current().identifier(), "Europe/Berlin");
    }
    // Ending the inner pin restores the outer pin's zone, not the one from before both.
    EXPECT_EQ(TimeZone::current().identifier(), "Asia/Kolkata");
  }
  EXPECT_EQ(TimeZone::current(), before);
}

}  // namespace time_zone_test
