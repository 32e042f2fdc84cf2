#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/TimeZone.h"
#include "core/findings/Finding.h"
#include "core/findings/FindingsConfiguration.h"
#include "core/findings/RuleContext.h"
#include "core/sampling/DiagnosticReport.h"

// Diagnostic reports: a process crashing in a loop (from crash reports) and
// resource use that the system flagged (CPU usage, wake-ups and disk-writes
// reports). Rules are pure functions of the context: they never throw and
// keep no state.
namespace ReportRules {

// What one finding is about.
struct Key {
  std::string name;
  DiagnosticReportKind kind = DiagnosticReportKind::crash;
  DiagnosticReportOrigin origin = DiagnosticReportOrigin::mac;
  // The simulator device's UDID as the report gave it.
  std::optional<std::string> device;

  friend bool operator==(const Key&, const Key&) = default;
};

// Name (canonical text order), then kind and origin by raw value, then the
// device (an absent one as the empty text).
struct KeyOrder {
  bool operator()(const Key& a, const Key& b) const;
};

// One key's reports in one sample.
struct Entry {
  size_t index = 0;
  int64_t count = 0;
  int64_t first = 0;
  int64_t last = 0;
  // Coalition text to the number of reports that named it.
  std::map<std::string, int64_t> coalitions;

  friend bool operator==(const Entry&, const Entry&) = default;
};

using Entries = std::map<Key, std::vector<Entry>, KeyOrder>;

// One finding per key and episode in which more than `crashLoopReports`
// crashes fell within `crashLoopWindowSeconds`; key by key, in time order.
std::vector<Finding> crashLoopFindings(const RuleContext& context);

// One finding per key and local day with resource reports.
std::vector<Finding> resourceFindings(const RuleContext& context);

// The steps, open for tests.

// Each key's entries in sample order: of crash reports, or of CPU-usage,
// wake-ups and disk-writes reports. Rows with fewer than one report are skipped.
Entries crashEntries(const RuleContext& context);
Entries resourceEntries(const RuleContext& context);

Finding crashLoopFinding(const RuleContext& context, const Key& key, const std::vector<Entry>& entries,
                         int64_t peakWindowReports);
Finding resourceFinding(const RuleContext& context, const Key& key, int64_t dayStart,
                        const std::vector<Entry>& entries, const FindingsConfiguration& configuration);

// The coalition named by the most reports, ties to the first in text order;
// none for an empty list.
std::optional<std::string> topCoalition(const std::map<std::string, int64_t>& coalitions);

// "%04d-%02d-%02d-%02d%02d%02d" of the local date and time, as report file
// names carry it.
std::string fileStamp(int64_t time, const TimeZone& timeZone);

// Selects the key's rows of `diagnostic_report_usage` with after < ts <= through.
std::string reportCondition(const Key& key, int64_t after, int64_t through);

// kind + "|" + origin + "|" + device (empty without one).
std::string discriminator(DiagnosticReportKind kind, DiagnosticReportOrigin origin,
                          const std::optional<std::string>& device);

// A text that may stand in a shell command unquoted: 1 to 255 ASCII letters,
// digits, ".", "_" and "-" (a launchd job label or a bundle id). Report
// files are written by any program, and advice is handed to agents that may
// run its commands.
bool isPlainLabel(std::string_view text);

}  // namespace ReportRules
