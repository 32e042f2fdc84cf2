/*
 * Tests the two lists that SleepRules::findings returns: sleep-prevented findings, one per app
 * episode built from blocker rows, and awake-unattended findings for the system, built from
 * per-minute display, input-idle and battery readings. Each test fills a fresh RulesDatabase with
 * minutes of samples and blocker or usage rows, loads FindingsData from it and runs the rules in
 * UTC. The tests then check thresholds, severity steps, texts, evidence, cost, SQL queries and
 * cross-links between the two lists. Minute n is stored at minute(n), so a run of rows from 1 to n
 * gives a period from minute(0) to minute(n).
 */
#include "core/findings/SleepRules.h"

#include <gtest/gtest.h>

#include "core/findings/FindingID.h"
#include "core/storage/Statement.h"
#include "tests/core/findings/BatterySleepFixture.h"

using battery_sleep_fixtures::Minute;
using battery_sleep_fixtures::minute;
using battery_sleep_fixtures::periods;
using battery_sleep_fixtures::queryRowCounts;
using battery_sleep_fixtures::RulesDatabase;
using battery_sleep_fixtures::valueNamed;
using findings_fixtures::appSubject;

namespace sleep_rules_test {

// Reloads the data on every call, so a test can change the database between calls; the first list
// holds sleep-prevented findings, the second awake-unattended ones.
std::pair<std::vector<Finding>, std::vector<Finding>> sleepFindings(RulesDatabase& db,
                                                                    const FindingsConfiguration& configuration = {}) {
  const FindingsData data = db.load();
  return SleepRules::findings(RuleContext(data, configuration, TimeZone::utc()));
}

// Each helper runs the whole load and both rules, then keeps one list.
std::vector<Finding> prevented(RulesDatabase& db) { return sleepFindings(db).first; }
std::vector<Finding> unattended(RulesDatabase& db) { return sleepFindings(db).second; }

// In use: a display on and fresh input, on power.
const Minute inUse{.onBattery = false, .displayOn = true, .userIdleSeconds = 5.0};
// Every display off, on power.
const Minute displayOff{.onBattery = false, .displayOn = false, .userIdleSeconds = 4000.0};

// Copies the minute and only switches it to battery at the given discharge rate; e.g. 120
// display-off minutes at 10 W come to 120 × 10 / 60 = 20.0 Wh.
Minute onBattery(Minute m, double watts) {
  m.onBattery = true;
  m.dischargeWatts = watts;
  return m;
}

// The samples run five minutes past the blocker rows, so only the held length decides: 120 rows of
// 60 s reach 7200 s and give one finding, 119 give none.
TEST(SleepRulesTest, SleepPreventedNeedsTheMinimumHeldTime) {
  // 7200 s held is 120 minutes of 60 s.
  for (const auto& [minutes, findings] : {std::pair{120, 1u}, std::pair{119, 0u}}) {
    RulesDatabase db;
    const int64_t zoom = db.group("zoom.us", std::string("us.zoom.xos"));
    db.minutes(1, minutes + 5, inUse);
    db.blockerMinutes(1, minutes, zoom, "system");
    EXPECT_EQ(prevented(db).size(), findings) << minutes;
  }
}

// The computer is in use on power for the whole episode, so both apps get a finding of low
// severity with zero unattended time.
TEST(SleepRulesTest, SleepPreventedWhileInUseCostsNothingYet) {
  RulesDatabase db;
  const int64_t zoom = db.group("zoom.us", std::string("us.zoom.xos"));
  const int64_t other = db.group("Other", std::string("com.example.other"));
  db.minutes(1, 150, inUse);
  // The trailing 2 appears as "most assertions held at once" in the evidence; Other holds one.
  db.blockerMinutes(1, 150, zoom, "system", 60, 2);
  db.blockerMinutes(1, 150, other, "system", 60, 1);
  // The usage rows give the related cpu-energy app: 150 minutes × 12 J = 1800 J.
  db.usageMinutes(1, 150, zoom, 6, 12);

  const std::vector<Finding> findings = prevented(db);
  ASSERT_EQ(findings.size(), 2u);
  const Finding& f = findings[0];
  const FindingSubject subject = appSubject("zoom.us", std::string("us.zoom.xos"));
  EXPECT_EQ(f.subject, subject);
  EXPECT_EQ(findings[1].subject.name, "Other");
  EXPECT_EQ(f.rule, FindingRule::sleepPrevented);
  EXPECT_EQ(f.title, "App kept the computer from sleeping");
  EXPECT_EQ(f.id, FindingID::derive(FindingRule::sleepPrevented, subject, minute(0)));
  // The period runs from minute 0 to minute 150, with 150 × 60 = 9000 recorded seconds.
  EXPECT_EQ(f.period, (FindingPeriod{minute(0), minute(150), true, 9000}));
  EXPECT_EQ(f.severity, FindingSeverity::low);
  EXPECT_EQ(
      f.summary,
      "zoom.us kept the computer from idle-sleeping for 2h 30m recorded; for 0.0s of that the computer was awake with "
      "nobody using it, all of it on external power, so the cost is time only.");
  EXPECT_EQ(f.advice,
            "zoom.us kept the computer awake for hours. If it was not finishing something you wanted (a download, an "
            "export, a backup), check its settings and quit it when idle; `systemd-inhibit --list` shows what it holds "
            "right now. So far the computer was in use the whole time, so this cost nothing yet.");
  ASSERT_EQ(f.evidence.size(), 7u);
  EXPECT_EQ(f.evidence[0], FindingValue("heldSeconds", "held, as recorded", 9000, "s", 7200, ">="));
  EXPECT_EQ(f.evidence[1], FindingValue("oldestAgeSeconds", "age of its oldest assertion (the system)", 9000, "s"));
  EXPECT_EQ(f.evidence[2], FindingValue("assertions", "most assertions held at once", 2, "count"));
  EXPECT_EQ(f.evidence[3], FindingValue("unattendedSeconds", "awake and unattended", 0, "s"));
  EXPECT_EQ(f.evidence[4], FindingValue("displayOffSeconds", "of which every display off", 0, "s"));
  EXPECT_EQ(f.evidence[5], FindingValue("idleDisplayOnSeconds", "of which display on, no input for 30m+", 0, "s"));
  EXPECT_EQ(f.evidence[6], FindingValue("unattendedOnBatterySeconds", "of which on battery", 0, "s"));
  ASSERT_EQ(f.cost.size(), 3u);
  EXPECT_EQ(f.cost[0], FindingValue("unattendedSeconds", "awake time nobody used", 0, "s"));
  EXPECT_EQ(f.cost[1], FindingValue("batteryWattHours", "battery energy in that time", 0, "Wh"));
  EXPECT_EQ(f.cost[2], FindingValue("batteryPercentDropped", "battery used in that time", 0, "percent"));
  EXPECT_EQ(f.costWattHours, std::nullopt);
  ASSERT_EQ(f.relatedApps.size(), 1u);
  EXPECT_EQ(f.relatedApps[0], (FindingApp{"cpu-energy", "zoom.us", "us.zoom.xos", 1800, "J", 1.0}));
  EXPECT_TRUE(f.relatedFindings.empty());
  EXPECT_EQ(f.confidence,
            (FindingConfidence{FindingConfidence::Level::measured,
                               "logind's sleep inhibitors every minute; display and input idle time from logind; no "
                               "battery time, so no energy is stated"}));
  // Both queries select this app's 150 minutes only.
  EXPECT_EQ(queryRowCounts(db.connection(), f),
            (std::vector<std::string>{"held and unattended time, as in the evidence: 1",
                                      "the blocker with display, input and battery, minute by minute: 150"}));
  // The unattended sum here uses the same rule as the evidence: every display off, or a display on
  // with 1800 s or more since the last input.
  EXPECT_EQ(f.queries[0].sql,
            "SELECT sum(held_s) / 3600 AS held_h, sum(CASE WHEN display_on = 0 OR (display_on = 1 AND user_idle_s >= "
            "1800) THEN interval_s ELSE 0 END) / 3600 AS unattended_h, max(oldest_age_s) / 3600 AS age_h FROM "
            "sleep_blocker_usage WHERE group_name = 'zoom.us' AND group_bundle_id IS 'us.zoom.xos' AND kind = "
            "'system' AND ts > " +
                std::to_string(minute(0)) + " AND ts <= " + std::to_string(minute(150)));
  Statement held = db.connection().prepare(f.queries[0].sql);
  ASSERT_TRUE(held.step());
  // 9000 held seconds / 3600 = 2.5 hours.
  EXPECT_DOUBLE_EQ(held.real(0), 2.5);
}

// 30 minutes in use and 120 with the display off, all on battery at 10 W. The 120 unattended
// minutes give 7200 s and 20.0 Wh, which makes the finding high.
TEST(SleepRulesTest, SleepPreventedOnBatteryWhileUnattendedIsHigh) {
  RulesDatabase db;
  const int64_t zoom = db.group("zoom.us", std::string("us.zoom.xos"));
  db.minutes(1, 30, onBattery(inUse, 10));
  db.minutes(31, 150, onBattery(displayOff, 10));
  db.blockerMinutes(1, 150, zoom, "system");
  // The assertion is much older than the stretch.
  db.database().execute("UPDATE sleep_blocker SET oldest_age_s = 20000 WHERE ts = " + std::to_string(minute(150)));

  const auto [held, awake] = sleepFindings(db);
  ASSERT_EQ(held.size(), 1u);
  // The unattended stretch lies inside the episode: it is not reported.
  EXPECT_TRUE(awake.empty());
  const Finding& f = held[0];
  EXPECT_EQ(f.severity, FindingSeverity::high);
  EXPECT_EQ(
      f.summary,
      "zoom.us kept the computer from idle-sleeping for 2h 30m recorded (the system says the assertion is 5h 33m old); "
      "for 2h 0m of that the computer was awake with nobody using it, 2h 0m of it on battery: 20.0 Wh, 0% of "
      "charge.");
  EXPECT_EQ(valueNamed(f.evidence, "oldestAgeSeconds").value, 20000);
  EXPECT_EQ(valueNamed(f.evidence, "displayOffSeconds").value, 7200);
  EXPECT_EQ(valueNamed(f.evidence, "unattendedOnBatterySeconds").value, 7200);
  EXPECT_EQ(f.costWattHours, 20.0);
  EXPECT_EQ(f.confidence.reason, "logind's sleep inhibitors every minute; display and input idle time from logind");
  EXPECT_EQ(f.advice.find("So far"), std::string::npos);
  EXPECT_TRUE(f.relatedFindings.empty());
}

// Every case holds for 150 minutes and varies only the unattended tail. 120 unattended minutes
// give medium and 119 give low. On battery, 59 minutes at 5 W (4.9 Wh) give low, while 60 minutes
// at 1 W, or 30 minutes at 10 W (5 Wh), give high. With no battery reading, 150 unattended minutes
// give medium.
TEST(SleepRulesTest, SleepPreventedSeverityAndTheMacWithoutABattery) {
  struct Case {
    const char* name;
    Minute unattendedMinute;
    int64_t unattendedMinutes;  // of 150 held
    FindingSeverity severity;
  };
  const Case cases[] = {
      {"unattended for the held minimum", displayOff, 120, FindingSeverity::medium},
      {"unattended a minute less", displayOff, 119, FindingSeverity::low},
      {"59 minutes on battery at 5 W", onBattery(displayOff, 5), 59, FindingSeverity::low},
      {"60 minutes on battery", onBattery(displayOff, 1), 60, FindingSeverity::high},
      {"5 Wh in 30 minutes", onBattery(displayOff, 10), 30, FindingSeverity::high},
      {"no battery, unattended throughout", Minute{.onBattery = std::nullopt, .displayOn = false}, 150,
       FindingSeverity::medium},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RulesDatabase db;
    const int64_t app = db.group("Player", std::string("com.example.player"));
    // The minutes in use share the tail's battery state, so the case's battery data is only the
    // one under test.
    Minute used = inUse;
    used.onBattery = c.unattendedMinute.onBattery;
    // For 120 unattended minutes, minutes 1 to 30 are in use and 31 to 150 are unattended.
    db.minutes(1, 150 - c.unattendedMinutes, used);
    db.minutes(151 - c.unattendedMinutes, 150, c.unattendedMinute);
    db.blockerMinutes(1, 150, app, "system");
    const std::vector<Finding> findings = prevented(db);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].severity, c.severity);
    // The optional is empty only in the case with no battery reading, whose texts say that the
    // cost is time only.
    if (!c.unattendedMinute.onBattery) {
      EXPECT_NE(findings[0].summary.find(", on a computer without a battery, so the cost is time only."),
                std::string::npos);
      EXPECT_EQ(findings[0].costWattHours, std::nullopt);
      EXPECT_TRUE(findings[0].confidence.reason.ends_with("; no battery time, so no energy is stated"));
    }
  }
}

// Two 120-minute episodes of one app, split at minute 121 in three ways. The second always spans
// minute(123) to minute(243), and the two ids differ because their starts do.
TEST(SleepRulesTest, EpisodesBreakAtAMissingRowMissingPowerDataOrAGap) {
  struct Case {
    const char* name;
    // Minute 121 has no row, has no power data, or is not recorded (with
    // the two after it, a recording gap).
    enum { noRow, noPowerData, gap } kind;
  };
  for (const Case c : {Case{"no row", Case::noRow}, Case{"no power data", Case::noPowerData}, Case{"a gap", Case::gap}}) {
    SCOPED_TRACE(c.name);
    RulesDatabase db;
    const int64_t app = db.group("Player", std::string("com.example.player"));
    db.minutes(1, 120, inUse);
    db.blockerMinutes(1, 120, app, "system");
    // In the "no row" case, minute 121 is a sample with power data but no blocker row. In the "no
    // power data" case, the blocker row is there but the sample lacks power data. In a gap,
    // minutes 121 to 123 have no sample at all.
    if (c.kind != Case::gap) {
      Minute m = inUse;
      m.powerData = c.kind != Case::noPowerData;
      db.sample(minute(121), m);
      if (c.kind == Case::noPowerData) {
        db.blocker(minute(121), app, "system");
      }
    }
    db.minutes(124, 243, inUse);
    db.blockerMinutes(124, 243, app, "system");
    const std::vector<Finding> findings = prevented(db);
    EXPECT_EQ(periods(findings), (std::vector<std::pair<int64_t, int64_t>>{{minute(0), minute(120)},
                                                                           {minute(123), minute(243)}}));
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_NE(findings[0].id, findings[1].id);
  }
}

// The advice text changes with the kind of subject: a simulator device (named or not), a group
// owned by "system", another user's group, and an ordinary app below and at 360 minutes (6h 0m) of
// unbroken hold.
TEST(SleepRulesTest, SleepPreventedAdviceByKindOfApp) {
  const std::string udid = "1234ABCD-0000-4000-8000-00000000CAFE";
  struct Case {
    const char* name;
    std::optional<std::string> bundleID;
    std::optional<std::string> owner;
    std::optional<std::string> deviceName;  // with a simulator device
    bool device;
    int64_t minutes;
    std::string advice;
  };
  const std::string hours =
      " kept the computer awake for hours. If it was not finishing something you wanted (a download, an export, a "
      "backup), check its settings and quit it when idle; `systemd-inhibit --list` shows what it holds right now.";
  const Case cases[] = {
      {"Simulator", std::nullopt, std::nullopt, std::string("iPhone 15"), true, 120,
       "An app in the simulator iPhone 15 holds the assertion (a simulated video, audio or navigation session). Stop "
       "it in the simulator, or shut the simulator down when you are not using it: `xcrun simctl shutdown " +
           udid + "`."},
      {"Unnamed simulator", std::nullopt, std::nullopt, std::nullopt, true, 120,
       "An app in the simulator 1234ABCD holds the assertion (a simulated video, audio or navigation session). Stop "
       "it in the simulator, or shut the simulator down when you are not using it: `xcrun simctl shutdown " +
           udid + "`."},
      {"packagekitd", std::nullopt, std::string("system"), std::nullopt, false, 120,
       "packagekitd is a service of the system; it holds such an assertion on behalf of something the system or an "
       "app asked for: audio or video playing (PipeWire), a backup, a file copy to a network share, an update. "
       "`systemd-inhibit --list` names the process and the reason; stop what it serves."},
      // Another user's app is not a macOS service.
      {"backupd", std::nullopt, std::string("other-user"), std::nullopt, false, 120, "backupd" + hours},
      {"Player", std::string("com.example.player"), std::nullopt, std::nullopt, false, 359, "Player" + hours},
      {"Player", std::string("com.example.player"), std::nullopt, std::nullopt, false, 360,
       "Holding a sleep assertion without a break for 6h 0m is usually a setting or a bug in Player, not real work: "
       "in an Electron app, a powerSaveBlocker that is never stopped; elsewhere an option such as \"prevent sleep "
       "while...\", a stuck download, sync or media session. Quit or update the app or turn the option off, then "
       "confirm with `systemd-inhibit --list`."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.minutes));
    RulesDatabase db;
    // With no device row, the advice names the simulator by the UDID's leading segment,
    // "1234ABCD".
    if (c.device && c.deviceName) {
      db.device(udid, *c.deviceName);
    }
    // The simulator cases pass the UDID as the group's device; the other cases pass none.
    const int64_t app =
        db.group(c.name, c.bundleID, c.owner, c.device ? std::optional<std::string>(udid) : std::nullopt);
    db.minutes(1, c.minutes, displayOff);
    db.blockerMinutes(1, c.minutes, app, "system");
    const std::vector<Finding> findings = prevented(db);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].advice, c.advice);
    // Every subject's queries find its rows.
    EXPECT_EQ(queryRowCounts(db.connection(), findings[0]),
              (std::vector<std::string>{"held and unattended time, as in the evidence: 1",
                                        "the blocker with display, input and battery, minute by minute: " +
                                            std::to_string(c.minutes)}));
  }
}

// An unattended stretch needs 60 minutes; 59 give nothing. Input idle counts from exactly 1800 s,
// not 1799.9. A minute with no idle reading, no display reading or no power data does not count as
// unattended.
TEST(SleepRulesTest, AwakeUnattendedNeedsTheMinimumUnattendedTime) {
  struct Case {
    const char* name;
    Minute m;
    int64_t minutes;
    size_t findings;
  };
  const Case cases[] = {
      {"every display off for the minimum", displayOff, 60, 1},
      {"a minute short", displayOff, 59, 0},
      {"idle for the idle threshold", Minute{.onBattery = false, .displayOn = true, .userIdleSeconds = 1800.0}, 60, 1},
      {"idle just below it", Minute{.onBattery = false, .displayOn = true, .userIdleSeconds = 1799.9}, 60, 0},
      {"no idle reading", Minute{.onBattery = false, .displayOn = true, .userIdleSeconds = std::nullopt}, 60, 0},
      {"no display reading", Minute{.onBattery = false, .displayOn = std::nullopt}, 60, 0},
      {"no power data", Minute{.onBattery = false, .powerData = false}, 60, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RulesDatabase db;
    db.minutes(1, c.minutes, c.m);
    EXPECT_EQ(unattended(db).size(), c.findings);
  }
}

// One hour on battery at 6 W: 20 minutes with a display on and 2000 s idle, then 40 with every
// display off. The result is 3600 s unattended, 6 Wh and high severity.
TEST(SleepRulesTest, AwakeUnattendedFindingCarriesItsFiguresTextsAndQueries) {
  RulesDatabase db;
  const int64_t movie = db.group("Movie", std::string("com.example.movie"));
  const int64_t chat = db.group("Chat", std::string("com.example.chat"));
  const int64_t spare = db.group("Spare", std::string("com.example.spare"));
  const int64_t tiny = db.group("Tiny", std::string("com.example.tiny"));
  Minute idle = onBattery(Minute{.displayOn = true, .userIdleSeconds = 2000.0}, 6);
  idle.cpuPercent = 50;
  Minute off = onBattery(displayOff, 6);
  off.cpuPercent = 50;
  for (int64_t n = 1; n <= 60; ++n) {
    Minute m = n <= 20 ? idle : off;
    // The charge falls 0.1 percent a minute, from 89.9 to 84.0, so the drop is 5.9 (shown as "6%"
    // in the summary).
    m.batteryPercent = 90 - 0.1 * static_cast<double>(n);
    db.sample(minute(n), m);
  }
  // Display assertions only never make a sleep-prevented finding, but name
  // the app as a blocker; so do short system ones.
  db.blockerMinutes(1, 60, movie, "display");
  db.blockerMinutes(1, 30, chat, "system");
  db.blockerMinutes(1, 10, spare, "system");
  db.blockerMinutes(1, 5, tiny, "display");
  // Chat's usage gives 60 × 9 J = 540 J of app CPU energy, or 540 / 3600 Wh in the cost.
  db.usageMinutes(1, 60, chat, 3, 9);

  const auto [held, awake] = sleepFindings(db);
  // No sleep-prevented finding: Chat's 30 system minutes fall short of 7200 s, and the other
  // assertions are either display ones or shorter still.
  EXPECT_TRUE(held.empty());
  ASSERT_EQ(awake.size(), 1u);
  const Finding& f = awake[0];
  EXPECT_EQ(f.rule, FindingRule::awakeUnattended);
  EXPECT_EQ(f.title, "Awake and unattended");
  EXPECT_EQ(f.subject, FindingSubject::system());
  EXPECT_EQ(f.id, FindingID::derive(FindingRule::awakeUnattended, FindingSubject::system(), minute(0)));
  EXPECT_EQ(f.period, (FindingPeriod{minute(0), minute(60), true, 3600}));
  // 3600 s on battery.
  EXPECT_EQ(f.severity, FindingSeverity::high);
  EXPECT_EQ(f.summary,
            "The computer stayed awake with nobody using it for 1h 0m (every display off 40m 0s, display on and idle "
            "20m 0s), 1h 0m of it on battery: 6.00 Wh, 6% of charge. Sleep was blocked by Movie, Chat, Spare (Movie "
            "for 1h 0m).");
  EXPECT_EQ(
      f.advice,
      "Movie held an assertion that keeps the computer awake during this stretch; quit it or turn off the option that "
      "holds it, then check `systemd-inhibit --list`. Without it the computer would have slept here.");
  ASSERT_EQ(f.evidence.size(), 5u);
  EXPECT_EQ(f.evidence[0], FindingValue("unattendedSeconds", "awake and unattended", 3600, "s", 3600, ">="));
  EXPECT_EQ(f.evidence[1], FindingValue("displayOffSeconds", "every display off", 2400, "s"));
  EXPECT_EQ(f.evidence[2], FindingValue("idleDisplayOnSeconds", "display on, no input for 30m+", 1200, "s"));
  EXPECT_EQ(f.evidence[3], FindingValue("unattendedOnBatterySeconds", "on battery", 3600, "s"));
  EXPECT_EQ(f.evidence[4], FindingValue("averageCpuPercent", "average CPU", 50, "percent"));
  ASSERT_EQ(f.cost.size(), 4u);
  EXPECT_EQ(f.cost[0], FindingValue("unattendedSeconds", "awake time nobody used", 3600, "s"));
  EXPECT_EQ(f.cost[1], FindingValue("batteryWattHours", "battery energy in that time", 6, "Wh"));
  EXPECT_EQ(f.cost[2].name, "batteryPercentDropped");
  EXPECT_NEAR(f.cost[2].value, 5.9, 1e-9);
  EXPECT_EQ(f.cost[3], FindingValue("appCpuWattHours", "CPU energy of all apps", 540.0 / 3600, "Wh"));
  EXPECT_EQ(f.costWattHours, 6.0);
  ASSERT_EQ(f.relatedApps.size(), 4u);
  EXPECT_EQ(f.relatedApps[0], (FindingApp{"sleep-blocker", "Movie", "com.example.movie", 3600, "s", 1.0}));
  EXPECT_EQ(f.relatedApps[1], (FindingApp{"sleep-blocker", "Chat", "com.example.chat", 1800, "s", 0.5}));
  EXPECT_EQ(f.relatedApps[2].name, "Spare");
  EXPECT_EQ(f.relatedApps[3], (FindingApp{"cpu-energy", "Chat", "com.example.chat", 540, "J", 1.0}));
  EXPECT_EQ(f.confidence, (FindingConfidence{FindingConfidence::Level::measured,
                                             "display state and input idle time from logind each minute; blockers "
                                             "from logind"}));
  // 60 minutes; Movie's display rows, Chat's, Spare's and Tiny's system or
  // display rows.
  EXPECT_EQ(queryRowCounts(db.connection(), f),
            (std::vector<std::string>{"display, input idle and battery minute by minute: 60",
                                      "who held sleep assertions in the stretch: 4"}));
}

// With no battery and no blockers, an hour unattended is low, has no energy cost and no related
// apps, and the advice points to system daemons and the energy settings.
TEST(SleepRulesTest, AwakeUnattendedWithoutBlockersOrBattery) {
  RulesDatabase db;
  db.minutes(1, 60, Minute{.onBattery = std::nullopt, .displayOn = false});
  const std::vector<Finding> findings = unattended(db);
  ASSERT_EQ(findings.size(), 1u);
  const Finding& f = findings[0];
  EXPECT_EQ(f.severity, FindingSeverity::low);
  EXPECT_EQ(
      f.summary,
      "The computer stayed awake with nobody using it for 1h 0m (every display off 1h 0m, display on and idle 0.0s), "
      "on a computer without a battery, so the cost is time only. No app Quillmere can see held a sleep assertion.");
  EXPECT_EQ(f.advice,
            "Nothing Quillmere can see kept the computer awake: run `systemd-inhibit --list` for system daemons and "
            "check the "
            "Energy settings (\"Prevent automatic sleeping when the display is off\", wake for network access). With a "
            "display on and no input, display sleep may be set to Never.");
  EXPECT_EQ(f.costWattHours, std::nullopt);
  EXPECT_TRUE(f.relatedApps.empty());
  EXPECT_EQ(queryRowCounts(db.connection(), f),
            (std::vector<std::string>{"display, input idle and battery minute by minute: 60",
                                      "who held sleep assertions in the stretch: 0"}));
}

// The battery minutes come last. An hour on power is low and four hours on power are medium. On
// battery, 10 minutes give medium and 9 give low. An hour at 1 W gives high, as does 20 minutes at
// 15 W (5 Wh).
TEST(SleepRulesTest, AwakeUnattendedSeverity) {
  struct Case {
    const char* name;
    int64_t minutes;
    int64_t batteryMinutes;  // the last ones, at 1 W
    double watts;
    FindingSeverity severity;
  };
  const Case cases[] = {
      {"an hour on power", 60, 0, 1, FindingSeverity::low},
      {"ten minutes on battery", 60, 10, 1, FindingSeverity::medium},
      {"nine minutes on battery", 60, 9, 1, FindingSeverity::low},
      {"four hours on power", 240, 0, 1, FindingSeverity::medium},
      {"an hour on battery", 60, 60, 1, FindingSeverity::high},
      {"5 Wh in 20 minutes", 60, 20, 15, FindingSeverity::high},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RulesDatabase db;
    // For 60 minutes with 10 on battery, minutes 1 to 50 are on power and 51 to 60 are on battery.
    db.minutes(1, c.minutes - c.batteryMinutes, displayOff);
    db.minutes(c.minutes - c.batteryMinutes + 1, c.minutes, onBattery(displayOff, c.watts));
    const std::vector<Finding> findings = unattended(db);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].severity, c.severity);
  }
}

// Two 60-minute unattended stretches around a run of use. Two or three minutes of use are bridged
// into one finding. Five minutes of use, or three unrecorded minutes, split it into two.
TEST(SleepRulesTest, ShortUseIsADipLongerUseOrAGapEndsTheStretch) {
  struct Case {
    const char* name;
    int64_t usedMinutes;
    bool recorded;  // false: the minutes are a recording gap
    size_t findings;
  };
  const Case cases[] = {
      {"two minutes of use", 2, true, 1},
      {"three minutes of use", 3, true, 1},
      {"five minutes of use", 5, true, 2},
      {"a recording gap", 3, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RulesDatabase db;
    db.minutes(1, 60, displayOff);
    if (c.recorded) {
      db.minutes(61, 60 + c.usedMinutes, inUse);
    }
    // The second stretch always starts right after the used or missing minutes, so both halves are
    // 60 minutes long.
    db.minutes(61 + c.usedMinutes, 120 + c.usedMinutes, displayOff);
    const std::vector<Finding> findings = unattended(db);
    ASSERT_EQ(findings.size(), c.findings);
    if (c.findings == 1) {
      EXPECT_EQ(findings[0].period.start, minute(0));
      EXPECT_EQ(findings[0].period.end, minute(120 + c.usedMinutes));
      // The minutes of use are in the period, not in the unattended time.
      EXPECT_EQ(findings[0].period.recordedSeconds, 60.0 * static_cast<double>(120 + c.usedMinutes));
      EXPECT_EQ(valueNamed(findings[0].evidence, "unattendedSeconds").value, 7200);
    } else {
      EXPECT_EQ(periods(findings), (std::vector<std::pair<int64_t, int64_t>>{
                                       {minute(0), minute(60)}, {minute(60 + c.usedMinutes), minute(120 + c.usedMinutes)}}));
      EXPECT_NE(findings[0].id, findings[1].id);
    }
  }
}

// Player holds from minute 1 to 150 and the computer is unattended from minute 101 to 200. The
// unattended stretch is therefore not wholly inside Player's episode and is reported; it starts at
// minute(100).
TEST(SleepRulesTest, OverlappingFindingsNameEachOther) {
  RulesDatabase db;
  const int64_t app = db.group("Player", std::string("com.example.player"));
  const int64_t other = db.group("Other", std::string("com.example.other"));
  db.minutes(1, 100, inUse);
  db.minutes(101, 200, displayOff);
  db.blockerMinutes(1, 150, app, "system");
  // A second episode wholly inside the unattended stretch.
  db.blockerMinutes(121, 180, other, "system", 120);

  const auto [held, awake] = sleepFindings(db);
  ASSERT_EQ(held.size(), 2u);
  ASSERT_EQ(awake.size(), 1u);
  EXPECT_EQ(awake[0].period.start, minute(100));
  // Links run both ways: the unattended finding names each held finding, and each held finding
  // names it back.
  EXPECT_EQ(awake[0].relatedFindings, (std::vector<std::string>{held[0].id, held[1].id}));
  EXPECT_EQ(held[0].relatedFindings, (std::vector<std::string>{awake[0].id}));
  EXPECT_EQ(held[1].relatedFindings, (std::vector<std::string>{awake[0].id}));
  EXPECT_EQ(held[0].subject.name, "Player");
  EXPECT_EQ(held[1].subject.name, "Other");
}

// The same day's pattern repeated 1440 minutes later: the ids differ because FindingID::derive
// takes the period's start. The second unattended stretch starts at minute 1440 + 120 = 1560.
TEST(SleepRulesTest, TwoDaysGiveTwoFindingsWithDifferentIds) {
  RulesDatabase db;
  const int64_t app = db.group("Player", std::string("com.example.player"));
  for (int64_t day : {0, 1440}) {
    db.minutes(day + 1, day + 120, inUse);
    db.minutes(day + 121, day + 180, displayOff);
    db.blockerMinutes(day + 1, day + 120, app, "system");
  }
  const auto [held, awake] = sleepFindings(db);
  ASSERT_EQ(held.size(), 2u);
  ASSERT_EQ(awake.size(), 2u);
  EXPECT_NE(held[0].id, held[1].id);
  EXPECT_NE(awake[0].id, awake[1].id);
  EXPECT_EQ(held[1].period.start, minute(1440));
  EXPECT_EQ(awake[1].period.start, minute(1560));
  // Each pair touches at one instant only: no overlap, no links.
  EXPECT_TRUE(awake[0].relatedFindings.empty());
  EXPECT_TRUE(held[0].relatedFindings.empty());
}

}  // namespace sleep_rules_test
