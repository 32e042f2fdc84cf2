/*
 * Runs store reads on a BackgroundRunner and hands each ReadResult to a reply callback. Most reads
 * go through readWithReader with a label and a function of a StoreReader. Source opens readers on
 * the path, each given the one UsageTotalsCache created with the service. The status read instead
 * loads a DatabaseStatus by path and unwraps the value, because that load keeps its failure inside
 * the status. The baseline read batches several reports into one job and only signals completion.
 */
#include "ui/StoreService.h"

#include <set>

#include "core/findings/FindingRule.h"
#include "core/findings/FindingsConfiguration.h"
#include "core/findings/StoreFindings.h"
#include "platform/linux/LinuxPowerManagement.h"
#include "ui/StoreMessages.h"

// A single UsageTotalsCache is made per service and shared by every reader that Source opens.
StoreService::StoreService(std::string path, std::shared_ptr<BackgroundRunner> runner)
    : source_{std::move(path), std::make_shared<UsageTotalsCache>()}, runner_(std::move(runner)) {}

std::unique_ptr<StoreReader> StoreService::Source::open() const {
  auto reader = std::make_unique<StoreReader>(path);
  reader->setUsageTotalsCache(usageTotals);
  return reader;
}

// Converts platform::bootClockNs through int64 into a nanoseconds duration.
std::chrono::nanoseconds StoreService::monotonicNow() {
  return std::chrono::nanoseconds(static_cast<int64_t>(platform::bootClockNs()));
}

// The job captures only a copy of the path, not the service, and the reply unwraps the result's
// value directly.
void StoreService::readStatus(std::function<void(DatabaseStatus)> reply) {
  // The status never fails: it carries its failure inside.
  read<DatabaseStatus>(
      *runner_, "status", [path = source_.path] { return DatabaseStatus::load(path); },
      [reply = std::move(reply)](ReadResult<DatabaseStatus> result) { reply(std::move(result).value()); });
}

void StoreService::readBaseline(std::vector<Window> windows, std::string label, ReportsMaker make,
                                std::function<void()> reply) {
  // With no windows, reply runs at once on the calling thread and no job is queued.
  if (windows.empty()) {
    reply();
    return;
  }
  readWithReader<bool>(
      "baseline",
      [windows = std::move(windows), label = std::move(label), make = std::move(make)](StoreReader& reader) mutable {
        // One report per window, in the windows' order, each capped at baselineReportLimit and all
        // read on the same reader within one job; make then receives all of them together with the
        // label.
        std::vector<UsageReport> reports;
        reports.reserve(windows.size());
        for (const Window& window : windows) {
          reports.push_back(reader.usageReport(window.since, window.until, baselineReportLimit));
        }
        make(reports, std::move(label));
        // The returned true only marks success, and the reply never reads it.
        return true;
      },
      [reply = std::move(reply)](ReadResult<bool> result) {
        // A failure is logged, not passed on: reply runs either way and learns nothing of the
        // outcome.
        if (!result.hasValue()) {
          DebugLog::baselineFailed(StoreMessages::message(result.error()));
        }
        reply();
      });
}

// This and the typed reads below forward their arguments into one reader call and pass its
// ReadResult unchanged to the reply.
void StoreService::readBatteryDraw(int64_t at, Reply<BatteryDrawHistory> reply) {
  readWithReader<BatteryDrawHistory>(
      "battery draw", [at](StoreReader& reader) { return reader.batteryDrawHistory(at); }, std::move(reply));
}

void StoreService::readBatteryStatus(int64_t at, Reply<BatteryStatus> reply) {
  readWithReader<BatteryStatus>(
      "battery status", [at](StoreReader& reader) { return reader.batteryStatus(at); }, std::move(reply));
}

void StoreService::readReport(int64_t since, int64_t until, int64_t limit, Reply<UsageReport> reply) {
  readWithReader<UsageReport>(
      "report", [since, until, limit](StoreReader& reader) { return reader.usageReport(since, until, limit); },
      std::move(reply));
}

void StoreService::readBatteryUsage(int64_t since, int64_t until, Reply<BatteryUsage> reply) {
  readWithReader<BatteryUsage>(
      "battery usage", [since, until](StoreReader& reader) { return reader.batteryUsage(since, until); },
      std::move(reply));
}

// The zone is moved into the job, so the read uses the zone given at the time of the call.
void StoreService::readTimeline(int64_t since, int64_t until, int64_t bucketSeconds, TimeZone timeZone,
                                Reply<Timeline> reply) {
  readWithReader<Timeline>(
      "timeline",
      [since, until, bucketSeconds, timeZone = std::move(timeZone)](StoreReader& reader) {
        return reader.timeline(since, until, bucketSeconds, timeZone);
      },
      std::move(reply));
}

void StoreService::readFindings(int64_t since, int64_t until, TimeZone timeZone, Reply<FindingsReport> reply) {
  readWithReader<FindingsReport>(
      "findings",
      [since, until, timeZone = std::move(timeZone)](StoreReader& reader) {
        // Every findings read uses the standard thresholds and all rules, built inside the job on
        // each call.
        const FindingsConfiguration thresholds = FindingsConfiguration::standard;
        const std::set<FindingRule> rules(FindingRules::all.begin(), FindingRules::all.end());
        return StoreFindings::findingsReport(reader, since, until, thresholds, timeZone, rules);
      },
      std::move(reply));
}
