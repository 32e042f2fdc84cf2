#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/TimeZone.h"
#include "core/findings/Finding.h"
#include "core/findings/FindingRule.h"
#include "core/findings/FindingsConfiguration.h"
#include "core/findings/FindingsData.h"
#include "core/findings/FindingsDataCache.h"
#include "core/findings/FindingsEngine.h"
#include "core/findings/FindingsReport.h"
#include "core/reader/MinutePeriod.h"
#include "core/reader/SnapshotWorkers.h"
#include "core/reader/StoreReader.h"
#include "core/reader/UsageReport.h"
#include "core/storage/Connection.h"
#include "core/storage/ReadOnlyOpen.h"

// The way into the findings engine from a collector database. Each call opens
// a read-only connection of its own (so a reader's connection stays free),
// checks inside one read transaction that the file is still the collector's
// database in a version from 1 to 9 (it may have been replaced since the
// reader checked it), reads everything in that transaction (its statements
// stopping with `queryTimedOut` past ReadOnlyOpen::readTimeLimit) and closes
// the connection before it returns or throws. All failures are StoreErrors.
namespace StoreFindings {

// How far before a report's period the data are loaded: eight days.
inline constexpr int64_t findingsLookbackSeconds = 691200;

// Which findings of a report get their process details; none stands for
// every one that needs them.
using DetailsWanted = std::function<bool(const Finding&)>;

// A new read-only connection to the database at `path` in `mode`; open
// failures pass through unchanged.
std::shared_ptr<Connection> openFindingsConnection(const std::string& path, ReadOnlyOpen::Mode mode);

// The same for the database a reader has opened, with the reader's path and
// open mode; the reader's own connection is not touched.
std::shared_ptr<Connection> openFindingsConnection(const StoreReader& reader);

// The findings data of from < ts <= until, without lookback and without
// evaluating them.
FindingsData findingsData(const std::string& path, ReadOnlyOpen::Mode mode, int64_t from, int64_t until);
FindingsData findingsData(const StoreReader& reader, int64_t from, int64_t until);

// The findings of since < t <= until with the report's counts, over the data
// of the period and the eight days before it. Before the local day that
// holds `since`, the data are read in the reduced form (FindingsData::load),
// which gives the same findings. App findings (other than crash
// loops and resource reports) get their top recorded processes. A bad period
// throws `invalidArgument` "the period needs 0 <= since < until" before
// anything is opened; no partial report is ever returned.
// The rows are read over up to `scanConnections` read-only connections at
// once (see SnapshotWorkers); 1 reads everything on the report's own one, 0
// chooses by the machine (SnapshotWorkers::connectionsFor). The reader's
// form uses the reader's number.
// With a `cache`, the data come from the data it keeps where those hold the
// period in this snapshot's state; otherwise only what they lack is read,
// and the data read are kept in it for the next report. The report is the
// same as without a cache.
// With `detailed`, only the findings it accepts get their process details
// (the others are as the engine made them), so that a caller that shows no
// details, or those of one finding, does not read the processes of all.
FindingsReport findingsReport(const std::string& path, ReadOnlyOpen::Mode mode, int64_t since, int64_t until,
                              const FindingsConfiguration& configuration, const TimeZone& timeZone,
                              const std::set<FindingRule>& rules,
                              const FindingsEngine::RuleFamilies& families = FindingsEngine::RuleFamilies::standard(),
                              int scanConnections = 0, FindingsDataCache* cache = nullptr,
                              const DetailsWanted& detailed = nullptr);
FindingsReport findingsReport(const StoreReader& reader, int64_t since, int64_t until,
                              const FindingsConfiguration& configuration, const TimeZone& timeZone,
                              const std::set<FindingRule>& rules,
                              const FindingsEngine::RuleFamilies& families = FindingsEngine::RuleFamilies::standard(),
                              FindingsDataCache* cache = nullptr, const DetailsWanted& detailed = nullptr);

// The finding with its process details (addProcessDetails over its whole
// period), read in a transaction of its own as a report is, over up to
// `scanConnections` connections as a report reads; a finding that gets none
// (needsProcessDetails) comes back as it was, without reading. For a caller
// that read its report without details and shows one finding's: the figures
// are the report's to the last bit.
Finding withProcessDetails(const std::string& path, ReadOnlyOpen::Mode mode, Finding finding,
                           int scanConnections = 0);
Finding withProcessDetails(const StoreReader& reader, Finding finding);

// For a report whose findings get no process details.
bool noProcessDetails(const Finding& finding);
// One period of findingsCounts: since < t <= until.
struct CountedPeriod {
  int64_t since = 0;
  int64_t until = 0;
};

// The number of findings of each period, in the periods' order: as many as
// findingsReport gives for that period with the system's rule families. The
// data of all the periods are loaded once (from the earliest lookback to the
// latest end, in the full form from the local day that holds the earliest
// start), and the engine runs over each period's own samples, narrowed to
// them in place. No process details are read. A bad period throws as
// findingsReport does, before anything is opened. With a `cache`, the data
// come from and go back to it as for findingsReport, and a report or an
// evaluation it keeps for the same question gives the count.
std::vector<size_t> findingsCounts(const std::string& path, ReadOnlyOpen::Mode mode,
                                   const std::vector<CountedPeriod>& periods,
                                   const FindingsConfiguration& configuration, const TimeZone& timeZone,
                                   const std::set<FindingRule>& rules, int scanConnections = 0,
                                   FindingsDataCache* cache = nullptr);
std::vector<size_t> findingsCounts(const StoreReader& reader, const std::vector<CountedPeriod>& periods,
                                   const FindingsConfiguration& configuration, const TimeZone& timeZone,
                                   const std::set<FindingRule>& rules, FindingsDataCache* cache = nullptr);

// The Week's figures of countsAndReports.
struct WeekFigures {
  // One per counted period.
  std::vector<size_t> counts;
  // One per reported period.
  std::vector<UsageReport> reports;
};

// findingsCounts(reader, counted, ...) and reader.usageReports(reported,
// limit) in one read over one snapshot, on the reader's connection and its
// usage totals cache: the findings data's load reads the process rows once
// for both, so the rows of samples after the local day that holds the
// earliest counted start are scanned once. The counts and reports are those
// of the two reads to the bit; what they throw, it throws (before anything
// is read for a bad period).
WeekFigures countsAndReports(StoreReader& reader, const std::vector<CountedPeriod>& counted,
                             const std::vector<StoreReader::Period>& reported, int64_t limit,
                             const FindingsConfiguration& configuration, const TimeZone& timeZone,
                             const std::set<FindingRule>& rules, FindingsDataCache* cache = nullptr);

// The findings data of from < ts <= until, read inside the caller's read
// transaction on `connection`; with `parallel`, split by ts over its extra
// connections, each part joined as soon as those before it are
// (FindingsDataJoin). Equal to FindingsData::load on `connection`, whatever
// the number of connections.
FindingsData loadFindingsData(Connection& connection, const SnapshotWorkers::Setup* parallel, int64_t from,
                              int64_t until);
// The same in the reduced form before `kernelFiguresThrough`, as
// FindingsData::load gives it.
FindingsData loadFindingsData(Connection& connection, const SnapshotWorkers::Setup* parallel, int64_t from,
                              int64_t until, int64_t kernelFiguresThrough);
// The same, feeding the process rows of the samples after
// `kernelFiguresThrough` to the stretches of `fed` within them (none: to
// nothing); the parts over extra connections are then cut only where no
// stretch is.
FindingsData loadFindingsData(Connection& connection, const SnapshotWorkers::Setup* parallel, int64_t from,
                              int64_t until, int64_t kernelFiguresThrough, MinutePeriod::FedStretches* fed);

// Fills an app finding's related processes (at most three, by the rule's
// measure) and appends them to its advice; a long sleep-prevented finding of
// an Electron or Chromium app gets a note on that too. The app is selected by
// name and bundle id only. The rows are read once (ProcessDetailsScan), the
// renderer check from the same rows; with `parallel`, a long period is split
// over its extra connections. Every figure is the same to the last bit
// however the period is split: the CPU seconds are the exact sum rounded
// once, the written bytes an integer sum.
void addProcessDetails(Finding& finding, Connection& connection, const SnapshotWorkers::Setup* parallel = nullptr);

// The same for every finding of the list that gets process details, found in
// one pass over the recorded processes of the union of their periods; the
// result equals calling the single-finding form on each of them.
void addProcessDetails(std::vector<Finding>& findings, Connection& connection,
                       const SnapshotWorkers::Setup* parallel = nullptr);

// App findings get process details, except crash loops and resource reports.
bool needsProcessDetails(const Finding& finding);

// Whether a process named like "Helper (Renderer)" of the subject's app ran in
// after < ts <= through.
bool hasRendererHelper(const FindingSubject& subject, int64_t after, int64_t through, Connection& connection);

// "name (value)" with the value the rule cares about: pids, peak memory,
// bytes written or CPU time.
std::string detailText(const FindingProcess& process, FindingRule rule);

}  // namespace StoreFindings
