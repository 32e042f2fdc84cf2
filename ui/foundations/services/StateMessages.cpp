/*
 * Turns a database status into the notice a screen shows in place of its content, or into none.
 * database checks its cases in a fixed order: not read yet, missing, newer schema, read error,
 * holds samples, collector running, and idle and empty. databaseOrFailure asks database first and
 * only then falls back to a screen's own read error. notRecording and emptyPeriod add how old the
 * newest sample is when the status summary carries that time.
 */
#include "ui/foundations/services/StateMessages.h"

#include <chrono>
#include <string>

#include "core/reader/Format.h"
#include "base/SystemWords.h"

namespace StateMessages {

namespace {

// Whole unix seconds of a date, the fraction cut toward zero.
int64_t truncatedUnixSeconds(Date date) {
  // duration_cast truncates, so 1.7 seconds after the epoch gives 1 and 1.7 seconds before it
  // gives -1.
  return std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
}

// " The newest sample is from <ago>." when the status knows the newest
// sample; else nothing.
std::optional<std::string> newestSampleSentence(const std::optional<DatabaseStatus>& status, Date now) {
  // A missing status, summary or newest time gives nothing, so callers can append the result with
  // value_or("").
  if (!status || !status->summary || !status->summary->lastSampleAt) {
    return std::nullopt;
  }
  return " The newest sample is from " + Format::ago(*status->summary->lastSampleAt, truncatedUnixSeconds(now)) + ".";
}

// The sentence that sends the person to Settings › Collector where nothing
// records: `starting` where Settings starts the collector, else that Settings
// says why.
std::string settingsSentence(bool settingsStarts, std::string_view starting) {
  return settingsStarts ? std::string(starting) : std::string(" Settings › Collector says why.");
}

}  // namespace

std::optional<StateMessage> database(const std::optional<DatabaseStatus>& status, bool settingsStarts) {
  if (!status) {
    return StateMessage{"Reading the database…", "", "hourglass", std::nullopt};
  }
  if (!status->exists) {
    return StateMessage{"No data yet",
                        "Quillmere's background collector has not recorded anything on this " SYSTEM_WORD_COMPUTER "." +
                            settingsSentence(settingsStarts,
                                             " Start recording in Settings › Collector; history appears a few "
                                             "minutes later."),
                        "tray", std::nullopt};
  }
  // Checked before the plain error case, so a newer schema keeps its own title even when the
  // status also has an error; that error's text then replaces the default body.
  if (status->newerSchema) {
    return StateMessage{"Recorded by a newer Quillmere",
                        status->error.value_or("The database has schema " + std::to_string(*status->newerSchema) +
                                               ", newer than this version reads."),
                        "arrow.down.app", std::nullopt};
  }
  if (status->error) {
    return StateMessage{"Cannot read the database", *status->error, "exclamationmark.triangle", std::nullopt};
  }
  // Once samples exist, the database is usable here whatever the collector does; notRecording
  // covers a stopped collector.
  if (status->summary && status->summary->sampleCount > 0) {
    return std::nullopt;
  }
  // Reached only for an existing, readable database that has no summary or has zero samples.
  if (status->collectorRunning) {
    return StateMessage{"No samples yet", "The collector is running. The first sample arrives within a minute or two.",
                        "clock", std::nullopt};
  }
  return StateMessage{"No samples yet",
                      "The database is empty and no collector is running." +
                          settingsSentence(settingsStarts, " Start recording in Settings › Collector."),
                      "clock", std::nullopt};
}

std::optional<StateMessage> databaseOrFailure(const std::optional<DatabaseStatus>& status, bool settingsStarts,
                                              std::string_view title, const std::optional<std::string>& error) {
  // Any database notice outranks the screen's own read error.
  if (std::optional<StateMessage> notice = database(status, settingsStarts)) {
    return notice;
  }
  if (error) {
    return StateMessage{std::string(title), *error, "exclamationmark.triangle", std::nullopt};
  }
  return std::nullopt;
}

std::optional<StateMessage> notRecording(const std::optional<DatabaseStatus>& status, Date now, bool settingsStarts) {
  // An absent, missing or unreadable database is left to database, and a running collector
  // records, so each of these gives none.
  if (!status || !status->exists || status->error || status->collectorRunning) {
    return std::nullopt;
  }
  const std::string message =
      "History is not being recorded." + newestSampleSentence(status, now).value_or("") +
      settingsSentence(settingsStarts, " Settings › Collector says why and starts it again.");
  return StateMessage{"Not recording", message, "pause.circle", std::nullopt};
}

StateMessage emptyPeriod(std::string_view phrase, const std::optional<DatabaseStatus>& status, Date now,
                         bool suggestsLonger) {
  std::string message = "Nothing was recorded " + std::string(phrase) + ".";
  // The longer-period advice is added only inside this branch, so when the newest sample is
  // unknown the advice is dropped as well.
  if (const std::optional<std::string> newest = newestSampleSentence(status, now)) {
    message += *newest;
    if (suggestsLonger) {
      message += " Try a longer period.";
    }
  }
  return StateMessage{"No samples " + std::string(phrase), message, "calendar.badge.exclamationmark", std::nullopt};
}

StateMessage emptyPeriod(ReportPeriod period, const std::optional<DatabaseStatus>& status, Date now) {
  // Only the last 7 days turns the advice off; every other period suggests a longer one.
  return emptyPeriod(ReportPeriods::phrase(period), status, now, period != ReportPeriod::last7Days);
}

}  // namespace StateMessages
