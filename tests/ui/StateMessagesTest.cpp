/*
 * Checks the notices StateMessages builds: database picks one notice for a status by a fixed
 * precedence, databaseOrFailure puts that notice ahead of a section's own failed read,
 * notRecording speaks only for a readable database without a collector, and emptyPeriod names the
 * period and the age of the newest sample. The helpers build statuses on one fixed path against a
 * fixed clock. Whether Settings can start the collector changes only the advice at the end of the
 * notices that tell the person to start recording.
 */
#include "ui/foundations/services/StateMessages.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/reader/Format.h"

namespace state_messages_test {

// 2023-11-14 22:13:20.750 UTC.
const Date kNow = dateFromUnixSeconds(1'700'000'000.75);
// The whole seconds of kNow, which drops its 0.75 s fraction; ages come out in whole seconds, as
// the "3s ago" case at the end shows.
constexpr int64_t kNowSeconds = 1'700'000'000;
constexpr const char* kPath = "/home/dana/Library/Application Support/Quillmere/quillmere.sqlite";

// The first and newest sample share one time; with no time given, the summary has neither.
StoreSummary summary(int64_t samples, std::optional<int64_t> lastSampleAt = std::nullopt) {
  StoreSummary value;
  value.path = kPath;
  value.schemaVersion = 9;
  value.sampleCount = samples;
  value.lastSampleAt = lastSampleAt;
  value.firstSampleAt = lastSampleAt;
  return value;
}

// The fields go in order: path, exists, collectorRunning, summary, error, newerSchema.
DatabaseStatus status(bool exists, bool collectorRunning, std::optional<StoreSummary> summary,
                      std::optional<std::string> error = std::nullopt, std::optional<int64_t> newerSchema = std::nullopt) {
  return DatabaseStatus{kPath, exists, collectorRunning, std::move(summary), std::move(error), newerSchema};
}

// The fourth field of every expected notice is left empty.
StateMessage notice(std::string title, std::string message, std::string symbol) {
  return StateMessage{std::move(title), std::move(message), std::move(symbol), std::nullopt};
}


TEST(StateMessagesTest, DatabaseNoticeFollowsTheRowsInOrder) {
  // When a newer-schema status carries this text as its error, the notice uses it word for word.
  const std::string newerText = "It was written by a newer version of Quillmere (schema 12; this version reads up to 9).";
  const StateMessage noData =
      notice("No data yet",
             "Quillmere's background collector has not recorded anything on this computer. Start "
             "recording in Settings › Collector; history appears a few minutes later.",
             "tray");
  const StateMessage emptyRunning =
      notice("No samples yet", "The collector is running. The first sample arrives within a minute or two.", "clock");
  const StateMessage emptyStopped = notice(
      "No samples yet", "The database is empty and no collector is running. Start recording in Settings › Collector.",
      "clock");
  struct Case {
    const char* name;
    std::optional<DatabaseStatus> status;
    std::optional<StateMessage> expected;
  };
  // Read in order, the cases show the precedence: no status reads as still reading; a missing file
  // beats a newer schema even with a collector running; a newer schema beats its own error text;
  // then an error; a summary with samples gives no notice; an empty or missing summary gives "No
  // samples yet", worded by whether a collector runs.
  const std::vector<Case> cases{
      {"no status yet", std::nullopt, notice("Reading the database…", "", "hourglass")},
      {"missing", status(false, false, std::nullopt), noData},
      {"missing beats newer", status(false, true, std::nullopt, std::nullopt, 12), noData},
      {"newer with text", status(true, false, std::nullopt, newerText, 12),
       notice("Recorded by a newer Quillmere", newerText, "arrow.down.app")},
      {"newer without text", status(true, false, std::nullopt, std::nullopt, 12),
       notice("Recorded by a newer Quillmere", "The database has schema 12, newer than this version reads.",
              "arrow.down.app")},
      {"unreadable", status(true, true, std::nullopt, "The database is busy (locked). Quillmere tries again shortly."),
       notice("Cannot read the database", "The database is busy (locked). Quillmere tries again shortly.",
              "exclamationmark.triangle")},
      {"one sample", status(true, false, summary(1, kNowSeconds - 60)), std::nullopt},
      {"empty, recording", status(true, true, summary(0)), emptyRunning},
      {"empty, not recording", status(true, false, summary(0)), emptyStopped},
      {"no summary", status(true, false, std::nullopt), emptyStopped},
  };
  for (const Case& c : cases) {
    // Every case here passes true, so each notice offers to start recording in Settings.
    EXPECT_EQ(StateMessages::database(c.status, true), c.expected) << c.name;
  }
}

// Where nothing records, the notice tells the person to start recording in
// Settings only where Settings can start the collector; elsewhere it sends
// them there to read why. The other notices read the same either way.
TEST(StateMessagesTest, DatabaseNoticeOffersAStartOnlyWhereSettingsStartsTheCollector) {
  const std::string nothingOnThisComputer =
      "Quillmere's background collector has not recorded anything on this computer.";
  const std::string emptyAndIdle = "The database is empty and no collector is running.";
  const std::string saysWhy = " Settings › Collector says why.";
  struct Case {
    const char* name;
    std::optional<DatabaseStatus> status;
    bool settingsStarts;
    std::optional<StateMessage> expected;
  };
  // Only the two idle notices change with settingsStarts; the running, reading and one-sample
  // cases read the same as with true.
  const std::vector<Case> cases{
      {"missing, Settings starts", status(false, false, std::nullopt), true,
       notice("No data yet",
              nothingOnThisComputer + " Start recording in Settings › Collector; history appears a few minutes later.",
              "tray")},
      {"missing, Settings cannot start", status(false, false, std::nullopt), false,
       notice("No data yet", nothingOnThisComputer + saysWhy, "tray")},
      {"empty, Settings starts", status(true, false, summary(0)), true,
       notice("No samples yet", emptyAndIdle + " Start recording in Settings › Collector.", "clock")},
      {"empty, Settings cannot start", status(true, false, summary(0)), false,
       notice("No samples yet", emptyAndIdle + saysWhy, "clock")},
      {"no summary, Settings cannot start", status(true, false, std::nullopt), false,
       notice("No samples yet", emptyAndIdle + saysWhy, "clock")},
      {"empty while recording, Settings cannot start", status(true, true, summary(0)), false,
       notice("No samples yet", "The collector is running. The first sample arrives within a minute or two.",
              "clock")},
      {"no status yet, Settings cannot start", std::nullopt, false, notice("Reading the database…", "", "hourglass")},
      {"one sample, Settings cannot start", status(true, false, summary(1, kNowSeconds - 60)), false, std::nullopt},
  };
  for (const Case& c : cases) {
    // When database gives no notice, databaseOrFailure falls back to one made from the given title
    // and text with the warning symbol; otherwise the database's notice is returned unchanged.
    EXPECT_EQ(StateMessages::database(c.status, c.settingsStarts), c.expected) << c.name;
    // The sections that add a failed read of their own put the database's notice first.
    EXPECT_EQ(StateMessages::databaseOrFailure(c.status, c.settingsStarts, "Cannot read the week", "busy"),
              c.expected.value_or(notice("Cannot read the week", "busy", "exclamationmark.triangle")))
        << c.name;
  }
}

TEST(StateMessagesTest, NotRecordingOnlyForAReadableDatabaseWithoutCollector) {
  for (const bool starts : {true, false}) {
    // No notice for a status not read yet, a running collector, a missing file or a read error,
    // whichever way Settings works.
    EXPECT_EQ(StateMessages::notRecording(std::nullopt, kNow, starts), std::nullopt);
    EXPECT_EQ(StateMessages::notRecording(status(true, true, summary(5, kNowSeconds)), kNow, starts), std::nullopt);
    EXPECT_EQ(StateMessages::notRecording(status(false, false, std::nullopt), kNow, starts), std::nullopt);
    EXPECT_EQ(StateMessages::notRecording(status(true, false, std::nullopt, "SQLite error 1: no."), kNow, starts),
              std::nullopt);
  }

  // With no summary there is no newest sample to name; a summary with one adds its age, 7200 s
  // reading as "2h 0m".
  EXPECT_EQ(StateMessages::notRecording(status(true, false, std::nullopt), kNow, true),
            notice("Not recording", "History is not being recorded. Settings › Collector says why and starts it again.",
                   "pause.circle"));
  // Neither the schema nor the sample count matters; the newest sample does.
  EXPECT_EQ(
      StateMessages::notRecording(status(true, false, summary(0, kNowSeconds - 7200), std::nullopt, 12), kNow, true),
      notice("Not recording",
             "History is not being recorded. The newest sample is from 2h 0m ago. Settings › Collector "
             "says why and starts it again.",
             "pause.circle"));
  // Where Settings can only say why (the collector cannot be used from here).
  EXPECT_EQ(StateMessages::notRecording(status(true, false, std::nullopt), kNow, false),
            notice("Not recording", "History is not being recorded. Settings › Collector says why.", "pause.circle"));
}

TEST(StateMessagesTest, EmptyPeriodNamesThePeriodAndTheNewestSample) {
  // The collector runs here, yet emptyPeriod still names the newest sample.
  const std::optional<DatabaseStatus> twoHoursOld = status(true, true, summary(40, kNowSeconds - 7200));
  // The expected age comes from Format::ago, so the test follows that formatter instead of fixing
  // its words.
  const std::string newest = " The newest sample is from " + Format::ago(kNowSeconds - 7200, kNowSeconds) + ".";

  // today and last24Hours end with the advice to try a longer period.
  const StateMessage today = StateMessages::emptyPeriod(ReportPeriod::today, twoHoursOld, kNow);
  EXPECT_EQ(today, notice("No samples today", "Nothing was recorded today." + newest + " Try a longer period.",
                          "calendar.badge.exclamationmark"));
  EXPECT_EQ(StateMessages::emptyPeriod(ReportPeriod::last24Hours, twoHoursOld, kNow).message,
            "Nothing was recorded in the last 24 hours." + newest + " Try a longer period.");
  // The longest period shown gets no advice to try a longer one.
  EXPECT_EQ(StateMessages::emptyPeriod(ReportPeriod::last7Days, twoHoursOld, kNow),
            notice("No samples in the last 7 days", "Nothing was recorded in the last 7 days." + newest,
                   "calendar.badge.exclamationmark"));

  // Without a status or a newest sample: the first sentence alone, even when a longer period would help.
  EXPECT_EQ(StateMessages::emptyPeriod("today", std::nullopt, kNow, true).message, "Nothing was recorded today.");
  // summary(0) leaves lastSampleAt empty, so no newest-sample sentence can be added.
  EXPECT_EQ(StateMessages::emptyPeriod("today", status(true, false, summary(0)), kNow, true).message,
            "Nothing was recorded today.");
  // A sample a few seconds old, in whole seconds of now.
  EXPECT_EQ(StateMessages::emptyPeriod("this hour", status(true, true, summary(1, kNowSeconds - 3)), kNow, false).message,
            "Nothing was recorded this hour. The newest sample is from 3s ago.");
}

}  // namespace state_messages_test
