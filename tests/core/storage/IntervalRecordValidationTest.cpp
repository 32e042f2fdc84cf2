/*
 * Checks that validationProblem returns nothing for a sound interval record and, for a bad one,
 * exactly one reason: the first that applies in a fixed order of checks. Each case starts from a
 * fresh fixture record, applies one change, and compares the optional reason it gets back with the
 * expected text. Cases that break several fields at once show which check wins. Small helpers
 * build groups, group records, sleep blockers and report counts with sound figures, so only the
 * field under test can fail. Boundary cases cover the inclusive 0 to 100 GPU range, negative zero,
 * and figures the validator does not check.
 */
#include "core/storage/IntervalRecordValidation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "tests/core/storage/RecordFixtures.h"

using IntervalRecordValidation::validationProblem;
using namespace record_fixtures;

namespace interval_record_validation_test {

// NaN and the infinities drive the non-finite checks; the expected reasons show them printed as
// nan, inf and -inf.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A group of a simulator whose device was not identified: keyed "d:" in
// memory, stored by its name.
ProcessGroup unidentifiedSimulator(const std::string& name) {
  // The device has an empty first field and two empty optionals, so only the group name tells it
  // apart; the stored-row cases pair it with a plain group of the same name.
  return ProcessGroup(name, std::nullopt, GroupOwner::user, SimulatorDevice("", std::nullopt, std::nullopt, "iOS 17"));
}

// No bundle id and no device; the owner can be set so the backupd case differs in owner alone.
ProcessGroup namedGroup(const std::string& name, GroupOwner owner = GroupOwner::user) {
  return ProcessGroup(name, std::nullopt, owner, std::nullopt);
}

// Finite figures and zero counts, so a group built here can only fail the duplicate check.
GroupRecord groupRecord(const ProcessGroup& group) { return GroupRecord{group, 1.0, 1.0, {}, {}, 0, 0, {}}; }

// Finite, non-negative figures, so only the pairing of group and kind can make a blocker fail.
SleepBlocker blocker(const ProcessGroup& group, SleepBlockerKind kind) { return SleepBlocker{group, kind, 5.0, 1, 20.0}; }

DiagnosticReportCount reportCount(const std::string& name, DiagnosticReportKind kind) {
  // A sound entry with equal first and last times of 100; later cases set reports to 0 or
  // lastReportedAt to 99 to break it.
  return DiagnosticReportCount{name, kind, DiagnosticReportOrigin::mac, std::nullopt, std::nullopt, 1, 100, 100};
}

// A reason of nullopt means the changed record must pass; the label names the case when it fails.
struct Case {
  const char* label;
  std::function<void(IntervalRecord&)> change;
  std::optional<std::string> reason;
};

TEST(IntervalRecordValidation, EveryReasonInItsOrderOfPrecedence) {
  const Case cases[] = {
      {"complete record", [](IntervalRecord&) {}, std::nullopt},
      {"timestamp first, whatever else is bad",
       [](IntervalRecord& r) {
         // A timestamp of -1 is reported even though the CPU figure is also NaN, so the timestamp
         // check runs first.
         r.timestamp = -1;
         r.system.cpuPercent = nan;
       },
       "timestamp is before 1970"},
      {"first non-finite figure wins",
       [](IntervalRecord& r) {
         // Both fields are NaN and only intervalSeconds is named, so it is checked before the
         // system figures.
         r.intervalSeconds = nan;
         r.system.cpuPercent = nan;
       },
       "intervalSeconds is nan"},
      {"cpu percent", [](IntervalRecord& r) { r.system.cpuPercent = nan; }, "cpuPercent is nan"},
      {"battery percent", [](IntervalRecord& r) { r.system.battery->percent = inf; }, "battery.percent is inf"},
      {"discharge", [](IntervalRecord& r) { r.system.battery->dischargeWatts = -inf; },
       "battery.dischargeWatts is -inf"},
      {"quiet cpu", [](IntervalRecord& r) { r.quiet.cpuSeconds = nan; }, "quiet.cpuSeconds is nan"},
      {"quiet energy", [](IntervalRecord& r) { r.quiet.energyJoules = inf; }, "quiet.energyJoules is inf"},
      {"system draw without a battery",
       [](IntervalRecord& r) {
         // With the battery removed, this case shows systemPowerWatts is still checked when no
         // battery is present.
         r.system.battery.reset();
         r.systemPowerWatts = inf;
       },
       "systemPowerWatts is inf"},
      {"gpu percent", [](IntervalRecord& r) { r.gpuUtilizationPercent = nan; }, "gpuUtilizationPercent is nan"},
      {"gpu percent above the stored range", [](IntervalRecord& r) { r.gpuUtilizationPercent = 150.0; },
       "gpuUtilizationPercent is 150.0, outside 0 to 100"},
      {"gpu percent below the stored range", [](IntervalRecord& r) { r.gpuUtilizationPercent = -0.5; },
       "gpuUtilizationPercent is -0.5, outside 0 to 100"},
      {"gpu percent at the top of the range", [](IntervalRecord& r) { r.gpuUtilizationPercent = 100.0; },
       std::nullopt},
      {"gpu percent at the bottom of the range", [](IntervalRecord& r) { r.gpuUtilizationPercent = 0.0; },
       std::nullopt},
      {"process finiteness before its duplicate",
       [](IntervalRecord& r) {
         // Pid 7 is repeated and the second copy has an infinite figure; the finiteness reason
         // wins over the duplicate.
         r.processes = {ProcessRecord{7, "a", {}, 1, 1, 0, 0}, ProcessRecord{7, "b", {}, inf, 1, 0, 0}};
       },
       "process 7 has a non-finite value"},
      {"pid twice",
       [](IntervalRecord& r) {
         r.processes = {ProcessRecord{7, "a", {}, 1, 1, 0, 0}, ProcessRecord{7, "b", {}, 1, 1, 0, 0}};
       },
       "pid 7 appears twice"},
      {"quiet system gpu", [](IntervalRecord& r) { r.groupTotals->quietSystem->gpuEnergyJoules = nan; },
       "quiet groups have a non-finite value"},
      {"quiet group count", [](IntervalRecord& r) { r.groupTotals->quiet.count = -1; },
       "quiet group count is negative"},
      {"quiet system count is not checked", [](IntervalRecord& r) { r.groupTotals->quietSystem->count = -1; },
       std::nullopt},
      {"group figure", [](IntervalRecord& r) { r.groupTotals->groups[1].gpuSeconds = inf; },
       "group Mail has a non-finite value"},
      {"group twice by identity",
       [](IntervalRecord& r) {
         // A copy that differs only in name still collides, so the name is not part of the
         // identity. The second copy is the one named in the reason.
         ProcessGroup renamed = mailGroup();
         renamed.name = "Mail 2";
         r.groupTotals->groups = {groupRecord(mailGroup()), groupRecord(renamed)};
       },
       "group Mail 2 appears twice"},
      {"same name, other bundle ids and owners",
       [](IntervalRecord& r) {
         // The same name with a different bundle id or owner gives a distinct group.
         r.groupTotals->groups = {groupRecord(mailGroup()),
                                  groupRecord(ProcessGroup("Mail", "org.example.mail", GroupOwner::user, {})),
                                  groupRecord(ProcessGroup("Mail", "com.apple.mail", GroupOwner::system, {}))};
       },
       std::nullopt},
      {"groups sharing one stored row",
       [](IntervalRecord& r) {
         // A plain group and an unidentified simulator of one name map to one stored row, so
         // together they count as a duplicate.
         r.groupTotals->groups = {groupRecord(namedGroup("iOS Simulator")),
                                  groupRecord(unidentifiedSimulator("iOS Simulator"))};
       },
       "group iOS Simulator appears twice"},
      {"asleep negative", [](IntervalRecord& r) { r.power->asleepSeconds = -1; },
       "power has a negative or non-finite value"},
      {"idle not finite", [](IntervalRecord& r) { r.power->userIdleSeconds = nan; },
       "power has a negative or non-finite value"},
      {"negative zero is not negative",
       [](IntervalRecord& r) {
         // Negative zero compares equal to zero, so a less-than-zero test lets it pass.
         r.power->asleepSeconds = -0.0;
         r.power->userIdleSeconds = -0.0;
       },
       std::nullopt},
      {"external displays", [](IntervalRecord& r) { r.power->display->externalOnCount = -1; },
       "external display count is negative"},
      {"blocker figure", [](IntervalRecord& r) { r.power->sleepBlockers[0].assertionCount = -1; },
       "sleep blocker Mail has a negative or non-finite value"},
      {"blocker twice",
       [](IntervalRecord& r) {
         r.power->sleepBlockers = {blocker(mailGroup(), SleepBlockerKind::display),
                                   blocker(mailGroup(), SleepBlockerKind::system),
                                   blocker(mailGroup(), SleepBlockerKind::display)};
       },
       "sleep blocker Mail (display) appears twice"},
      {"blockers of two simulators of one name",
       [](IntervalRecord& r) {
         const ProcessGroup second =
             ProcessGroup::forDevice(SimulatorDevice("0000-1111", "iPhone 15", "iPhone15,4", "iOS 17.2"));
         // This guards the case's premise: both simulator groups share a name but have different
         // devices, so their blockers must not clash.
         ASSERT_EQ(second.name, simulatorGroup().name);
         r.power->sleepBlockers = {blocker(simulatorGroup(), SleepBlockerKind::system),
                                   blocker(second, SleepBlockerKind::system)};
       },
       std::nullopt},
      {"blockers of a user and a system process of one name",
       [](IntervalRecord& r) {
         r.power->sleepBlockers = {blocker(namedGroup("backupd"), SleepBlockerKind::system),
                                   blocker(namedGroup("backupd", GroupOwner::system), SleepBlockerKind::system)};
       },
       std::nullopt},
      {"blockers sharing one stored row",
       [](IntervalRecord& r) {
         r.power->sleepBlockers = {blocker(unidentifiedSimulator("iOS Simulator"), SleepBlockerKind::system),
                                   blocker(namedGroup("iOS Simulator"), SleepBlockerKind::system)};
       },
       "sleep blocker iOS Simulator (system) appears twice"},
      {"bad count before the empty name",
       [](IntervalRecord& r) {
         // An empty name together with zero reports gives the count reason, so the count and times
         // check runs before the name check. The empty name leaves two spaces in the message.
         r.diagnosticReports = {reportCount("", DiagnosticReportKind::crash)};
         r.diagnosticReports->front().reports = 0;
       },
       "diagnostic reports of  have a bad count or times"},
      {"times backwards",
       [](IntervalRecord& r) {
         r.diagnosticReports = {reportCount("Mail", DiagnosticReportKind::crash)};
         r.diagnosticReports->front().lastReportedAt = 99;
       },
       "diagnostic reports of Mail have a bad count or times"},
      {"no process name", [](IntervalRecord& r) { r.diagnosticReports = {reportCount("", DiagnosticReportKind::hang)}; },
       "a diagnostic report has no process name"},
      {"report key twice",
       [](IntervalRecord& r) {
         // The duplicate key is the name plus the kind: the crash entries clash and the hang entry
         // does not.
         r.diagnosticReports = {reportCount("Mail", DiagnosticReportKind::crash),
                                reportCount("Mail", DiagnosticReportKind::hang),
                                reportCount("Mail", DiagnosticReportKind::crash)};
       },
       "diagnostic reports of Mail (crash) appear twice"},
      {"figures that are not checked",
       [](IntervalRecord& r) {
         // Negative values in these fields are accepted; only their finiteness is checked.
         r.intervalSeconds = -5;
         r.system.cpuPercent = -1;
         r.quiet.count = -3;
         r.unreadableProcessCount = -2;
         r.processes[0].cpuSeconds = -1;
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    // A fresh record for each case keeps one case's changes from leaking into the next.
    IntervalRecord record = fullRecord(6000);
    c.change(record);
    EXPECT_EQ(validationProblem(record), c.reason) << c.label;
  }
  // A bare record stamped 0 passes, so timestamp 0 is accepted while -1 is not.
  EXPECT_EQ(validationProblem(bareRecord(0)), std::nullopt);
}

}  // namespace interval_record_validation_test
