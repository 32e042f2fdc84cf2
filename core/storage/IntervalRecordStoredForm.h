#pragma once

#include <vector>

#include "core/recording/IntervalRecord.h"

// What storing a record and loading it back makes of it, so that a record
// offered twice is recognised.
namespace IntervalRecordStoredForm {

// The record as loading it back would give it: unsigned counts above the
// signed 64-bit maximum at that maximum, the lists in the orders the loader
// gives them, and a device without a UDID dropped from every group (such a
// device is not stored). Everything else is copied. Pure.
IntervalRecord storedForm(const IntervalRecord& record);

// The orders shared by the stored form and the loader. Each is the list's
// own order (pid; the app sort order; blocker key order; report key order)
// with the identity texts as the last tie-breaker, so that it is total and
// both sides agree whatever order the rows came in.
void sortProcesses(std::vector<ProcessRecord>& processes);
void sortGroups(std::vector<GroupRecord>& groups);
void sortSleepBlockers(std::vector<SleepBlocker>& blockers);
void sortDiagnosticReports(std::vector<DiagnosticReportCount>& counts);

}  // namespace IntervalRecordStoredForm
