#pragma once

#include <functional>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/TimeZone.h"
#include "core/findings/Finding.h"
#include "core/findings/FindingState.h"
#include "core/findings/FindingStatus.h"
#include "core/findings/FindingUserRecord.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/features/findings/FindingStatePresentation.h"

// The compact form of a finding in lists; identified by `id`.
struct FindingRow {
  std::string id;
  std::string title;
  FindingSeverity severity = FindingSeverity::low;
  std::string summary;
  // The subject and whether the finding goes on or when it ended.
  std::string context;
  // The cost figures on one line; none when the finding has none.
  std::optional<std::string> cost;
  bool ongoing = false;
  // The effective status; open without user state.
  FindingStatus status = FindingStatus::open;
  std::optional<std::string> statusLabel;
  int64_t noteCount = 0;

  friend bool operator==(const FindingRow&, const FindingRow&) = default;
};

// Everything the detail page shows of a finding, as texts.
struct FindingDetail {
  // One evidence or cost figure; identified by `id`.
  struct Value {
    // The figure's name, such as a column name.
    std::string id;
    std::string label;
    std::string value;
    // The threshold with its comparison, or empty.
    std::string threshold;

    friend bool operator==(const Value&, const Value&) = default;
  };

  struct RelatedApp {
    std::string id;
    std::string name;
    std::string role;
    std::string value;
    std::optional<std::string> share;

    friend bool operator==(const RelatedApp&, const RelatedApp&) = default;
  };

  // Identified by `name`.
  struct Process {
    std::string name;
    std::string pids;
    std::string cpuTime;
    std::string written;
    std::string peakMemory;

    friend bool operator==(const Process&, const Process&) = default;
  };

  // Identified by `sql`.
  struct Query {
    std::string purpose;
    // Exactly as the finding gives it.
    std::string sql;
    // A shell command line that runs the query.
    std::string command;

    friend bool operator==(const Query&, const Query&) = default;
  };

  FindingRow row;
  // The rule id, such as "fast-drain".
  std::string rule;
  std::string period;
  std::string subject;
  std::string confidence;
  std::vector<Value> evidence;
  std::vector<Value> cost;
  std::vector<RelatedApp> relatedApps;
  std::vector<Process> processes;
  // Said in place of the processes and of the advice's sentences on them
  // while those are read, or when they cannot be read; none once they are.
  std::optional<std::string> processesNote;
  // Ids of findings at the same time.
  std::vector<std::string> linkedFindings;
  std::optional<std::string> linkedText;
  std::string advice;
  std::vector<Query> queries;
  FindingStateDetail userState;

  friend bool operator==(const FindingDetail&, const FindingDetail&) = default;
};

// Rows and details of findings. Titles, names, labels and advice come from
// the store's data (app and process names from anyone), so every such text is
// cleaned by DisplayText; every figure goes through Format.
namespace FindingsPresentation {

// An ended finding counts as recent for a day.
inline constexpr int64_t recentWindowSeconds = 86400;
inline constexpr int64_t maxNameCharacters = 256;

FindingRow row(const Finding& finding, const std::optional<FindingState>& state, Date now);

// `databasePath` is the database the query commands name, or none for the
// default one.
FindingDetail detail(const Finding& finding, const std::optional<FindingUserRecord>& record, Date now,
                     const TimeZone& timeZone, const std::optional<std::string>& databasePath);

// The same page for a finding whose own record is not read yet (or whose read
// failed: `unreadable`): the row's status and the user-state texts from
// `summary`, the state the list holds of it, when there is one
// (FindingStatePresentation::unreadDetail).
FindingDetail unreadDetail(const Finding& finding, const std::optional<FindingState>& summary, bool unreadable,
                           Date now, const TimeZone& timeZone, const std::optional<std::string>& databasePath);

// The ongoing findings, then those that ended within the last day, each part
// in the given order, at most `limit` of them; with `counts`, only the recent
// findings it accepts (asked only of recent ones, so nothing else is copied).
std::vector<Finding> recentFindings(const std::vector<Finding>& findings, Date now, int64_t limit,
                                    const std::function<bool(const Finding&)>& counts = nullptr);

// The processes' note while they are read, and when they cannot be read
// (`reason` as StoreMessages words it).
inline constexpr std::string_view readingProcesses = "Reading the recorded processes…";
std::string processesUnreadable(const std::string& reason);

// "Measured" or "Estimated".
std::string confidenceLevelText(FindingConfidence::Level level);

}  // namespace FindingsPresentation
