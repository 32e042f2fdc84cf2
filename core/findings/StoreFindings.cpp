#include "core/findings/StoreFindings.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/findings/EpisodeLookBack.h"
#include "core/findings/FindingsDataJoin.h"
#include "core/findings/ProcessDetailsScan.h"
#include "core/findings/RuleFunctions.h"
#include "core/reader/Format.h"
#include "core/reader/StoreReader.h"
#include "core/storage/CollectorSchema.h"
#include "core/storage/Statement.h"
#include "core/storage/StoreError.h"

namespace StoreFindings {

namespace {

// Periods shorter than this are loaded on one connection.
constexpr int64_t parallelLoadFromSeconds = 6 * 3600;

// The findings data are loaded in smaller parts than a scan is cut into: a
// part read waits, held beside the joined data, until every part before it
// is joined, so the parts finished while a slow one is read are what a load
// over several connections holds beyond a load on one.
constexpr size_t loadPartsPerTask = 4;

// Seconds of recorded time from which a sleep-prevented finding is checked
// for a browser engine's renderer processes.
constexpr double rendererCheckSeconds = 21600;

// Refuses a file that is no longer the collector's database in a version
// this program reads: the same outcomes as the reader's check on opening.
void checkIdentity(Connection& connection, const std::string& path) {
  if (CollectorSchema::verifiedSchemaVersion(connection, path) == 0) {
    throw StoreError::notAQuillmereDatabase(path);
  }
}

// Runs `body` on a connection of its own inside one read transaction, with
// the identity checked first inside it, within the read time limit
// (ReadOnlyOpen::readTimeLimit). COMMIT is attempted whatever the body does,
// and its failure dropped; the connection is closed in every case.
template <typename Body>
auto inReadTransaction(const std::string& path, ReadOnlyOpen::Mode mode, Body&& body) {
  // The identity of the file opened, when the path showed the same file
  // before and after opening; extra connections are checked against it.
  const std::optional<FileIdentity> before = FileIdentity::ofPath(path);
  const std::shared_ptr<Connection> connection = openFindingsConnection(path, mode);
  const std::optional<FileIdentity> opened = FileIdentity::ofPath(path) == before ? before : std::nullopt;
  struct Closing {
    Connection& connection;
    ~Closing() { connection.close(); }
  } closing{*connection};
  const auto commit = [&connection] {
    try {
      connection->execute("COMMIT");
    } catch (const StoreError&) {
      // Only ends the snapshot; the result or the body's error is what counts.
    }
  };

  connection->execute("BEGIN");
  connection->setDeadline(Connection::Deadline::after(ReadOnlyOpen::readTimeLimit));
  try {
    checkIdentity(*connection, path);
    auto result = body(*connection, opened);
    commit();
    return result;
  } catch (...) {
    commit();
    throw;
  }
}

// How a read inside the transaction on `connection` may use extra
// connections: as many as SnapshotWorkers::connectionsFor gives for
// `scanConnections`, where the file opened was told for sure.
SnapshotWorkers::Setup scanSetup(Connection& connection, const std::string& path, ReadOnlyOpen::Mode mode,
                                 const std::optional<FileIdentity>& opened, int scanConnections) {
  return SnapshotWorkers::Setup{path, mode, SnapshotWorkers::read(connection, opened),
                                SnapshotWorkers::connectionsFor(scanConnections)};
}

// The setup's extra connections, or none where one connection reads.
const SnapshotWorkers::Setup* parallelOf(const SnapshotWorkers::Setup& setup) {
  return setup.connections > 1 && setup.state.file ? &setup : nullptr;
}

std::string heading(FindingRule rule) {
  switch (rule) {
    case FindingRule::heavyDiskWrites:
      return "Recorded processes that wrote the most";
    case FindingRule::memoryGrowth:
      return "Its largest recorded processes";
    case FindingRule::processStorm:
      return "Names caught with the most pids";
    default:
      return "Its busiest recorded processes";
  }
}

// The subject's name (empty when absent) and bundle id (NULL when absent).
void bindApp(Statement& statement, const FindingSubject& subject, int nameIndex, int bundleIndex) {
  statement.bindText(subject.name.value_or(""), nameIndex);
  if (subject.bundleID) {
    statement.bindText(*subject.bundleID, bundleIndex);
  } else {
    statement.bindNull(bundleIndex);
  }
}

bool checksRenderer(const Finding& finding) {
  return finding.rule == FindingRule::sleepPrevented && finding.period.recordedSeconds >= rendererCheckSeconds;
}

std::string cpuText(const FindingProcess& process) {
  return process.name + " (" + Format::duration(process.cpuSeconds) + " CPU)";
}

// Appends what the details found to the finding's advice: the renderer note
// first, then the processes under the rule's heading. A storm whose names
// were each caught with one pid shows no name started again and again: its
// names, ranked then by their CPU as its query ranks them, are listed with
// their CPU.
void applyDetails(Finding& finding, bool hasRenderer, std::vector<FindingProcess> processes) {
  if (hasRenderer) {
    finding.advice +=
        " Its processes include \"Helper (Renderer)\", so it is an Electron or Chromium app and a powerSaveBlocker "
        "is the first suspect.";
  }
  finding.relatedProcesses = std::move(processes);
  if (finding.relatedProcesses.empty()) {
    return;
  }
  const bool singlePids = finding.rule == FindingRule::processStorm && finding.relatedProcesses.front().pidCount <= 1;
  std::string texts;
  for (const FindingProcess& process : finding.relatedProcesses) {
    if (!texts.empty()) {
      texts += ", ";
    }
    texts += singlePids ? cpuText(process) : detailText(process, finding.rule);
  }
  const std::string lead =
      singlePids ? "No name was caught with more than one pid; its busiest recorded processes" : heading(finding.rule);
  finding.advice += " " + lead + ": " + texts + ".";
}

// The newest sample at or before `until`.
std::optional<int64_t> newestSample(Connection& connection, int64_t until) {
  Statement statement = connection.prepare("SELECT max(ts) FROM sample WHERE ts <= ?1");
  statement.bindInt64(until, 1);
  return statement.step() ? statement.optionalInt64(0) : std::nullopt;
}

// Whether `current` lists the kept apps first, each equal in every field, not
// only as an identity (a renamed app shows its new name in the findings), and
// then only apps recorded since. The collector adds an app as a group of a
// higher id, so a load of a later snapshot lists it after the kept ones.
bool appsExtend(const std::vector<ProcessGroup>& kept, const std::vector<ProcessGroup>& current) {
  return kept.size() <= current.size() &&
         std::equal(kept.begin(), kept.end(), current.begin(), [](const ProcessGroup& x, const ProcessGroup& y) {
           return x.name == y.name && x.bundleID == y.bundleID && x.owner == y.owner && x.device == y.device;
         });
}

// The findings data of from < ts <= until in this snapshot and the cache's
// entry they came from (taken from the cache; none when the period holds no
// sample). The data are the entry's own when its samples are exactly the
// period's; otherwise the entry's data narrowed to the period, with the
// samples set aside to put back before the entry is kept again, or, while
// something else reads the entry's data, a slice of them. An entry of the
// same state, apps and devices whose period meets this one is extended by
// the parts it lacks; any other is replaced by what is read.
struct CachedData {
  std::optional<FindingsDataCache::Entry> entry;
  std::shared_ptr<const FindingsData> data;
  std::optional<FindingsData::SetAside> setAside;
  // The period's newest sample: the data hold none after it, whatever later
  // samples the entry keeps.
  int64_t through = 0;

  // The entry with its data whole again.
  FindingsDataCache::Entry wholeEntry() && {
    data.reset();
    if (setAside) {
      entry->data->widen(std::move(*setAside));
      setAside.reset();
    }
    return std::move(*entry);
  }
};

// Makes the entry's data its own to change: data that an earlier report
// still reads are changed as a copy.
void ownData(FindingsDataCache::Entry& entry) {
  if (entry.data.use_count() > 1) {
    entry.data = std::make_shared<FindingsData>(*entry.data);
  }
}

// Makes the samples after < ts <= through of the data their full form,
// read again in this snapshot, in place: only those samples' full form is
// read beside the data; the samples, apps and devices stay.
void readProcessesOf(FindingsData& data, Connection& connection, const SnapshotWorkers::Setup* parallel,
                     int64_t after, int64_t through) {
  data.replaceSamples(after, through, loadFindingsData(connection, parallel, after, through));
}

CachedData cachedFindingsData(Connection& connection, const SnapshotWorkers::Setup* parallel,
                              const SnapshotWorkers::State& state, FindingsDataCache& cache, int64_t from,
                              int64_t until, int64_t kernelFiguresThrough, MinutePeriod::FedStretches* fed = nullptr) {
  const std::optional<int64_t> newest = from < until ? newestSample(connection, until) : std::nullopt;
  if (!newest || *newest <= from) {
    // No sample in the period: nothing worth keeping.
    return {std::nullopt, std::make_shared<const FindingsData>(FindingsData::load(connection, from, until)),
            std::nullopt, until};
  }
  // Every sample of the period is at or before the newest one.
  const int64_t through = *newest;
  std::optional<FindingsDataCache::Entry> entry = cache.take(state);
  if (entry) {
    // The apps and devices of this snapshot: a load of no samples.
    const FindingsData current = FindingsData::load(connection, through, through);
    const bool apart = from > entry->through || through < entry->from;
    if (apart || !appsExtend(entry->data->apps, current.apps) ||
        entry->data->simulatorDevices != current.simulatorDevices) {
      entry.reset();
    } else if (current.apps.size() > entry->data->apps.size()) {
      // Apps recorded since: the kept samples hold no row of them, so the
      // kept data only gain them at the end of their list. What was made of
      // the shorter list is made again.
      ownData(*entry);
      for (size_t app = entry->data->apps.size(); app < current.apps.size(); ++app) {
        entry->data->internApp(current.apps[app]);
      }
      entry->reports.clear();
      entry->evaluations.clear();
      if (entry->data->apps.size() != current.apps.size()) {
        entry.reset();
      }
    }
  }
  if (!entry) {
    entry.emplace();
    entry->state = state;
    entry->from = from;
    entry->through = through;
    entry->kernelFiguresThrough = kernelFiguresThrough;
    entry->data = std::make_shared<FindingsData>(
        loadFindingsData(connection, parallel, from, through, kernelFiguresThrough, fed));
  } else if (kernelFiguresThrough < entry->kernelFiguresThrough) {
    // The kept data are in the reduced form where this period needs the full
    // one. The evaluations kept were made of the reduced form, for starts of
    // later days.
    ownData(*entry);
    entry->evaluations.clear();
    const int64_t after = std::max(kernelFiguresThrough, entry->from);
    const int64_t upTo = std::min(entry->kernelFiguresThrough, entry->through);
    if (after < upTo) {
      readProcessesOf(*entry->data, connection, parallel, after, upTo);
    }
    entry->kernelFiguresThrough = kernelFiguresThrough;
  }
  if (from < entry->from || through > entry->through) {
    ownData(*entry);
    FindingsData& data = *entry->data;
    if (from < entry->from) {
      data.prependEarlier(loadFindingsData(connection, parallel, from, entry->from, entry->kernelFiguresThrough));
      entry->from = from;
    }
    if (through > entry->through) {
      data.appendLater(
          loadFindingsData(connection, parallel, entry->through, through, entry->kernelFiguresThrough, fed));
      entry->through = through;
    }
  }
  const std::shared_ptr<FindingsData> kept = entry->data;
  const bool whole =
      kept->samples.empty() || (kept->samples.front().timestamp > from && kept->samples.back().timestamp <= through);
  if (whole) {
    return {std::move(entry), kept, std::nullopt, through};
  }
  // Narrowed when they are held here and by the entry only (nobody else sees
  // them narrowed) and the samples set aside are fewer than those kept: the
  // set-aside ones are moved to new room, the slice's ones copied to it.
  const size_t keptSamples = kept->sampleCount(from, through);
  if (kept.use_count() == 2 && kept->samples.size() - keptSamples < keptSamples) {
    FindingsData::SetAside setAside = kept->narrow(from, through);
    return {std::move(entry), kept, std::move(setAside), through};
  }
  return {std::move(entry), std::make_shared<const FindingsData>(kept->slice(from, through)), std::nullopt, through};
}

ProcessDetailsScan::Request detailsRequest(const Finding& finding) {
  return ProcessDetailsScan::Request{finding.subject, finding.period.start, finding.period.end, finding.rule,
                                     checksRenderer(finding)};
}

// Whether a list of ascending, disjoint periods holds the whole period
// after < ts <= through.
bool holds(const SnapshotWorkers::Ranges& periods, int64_t after, int64_t through) {
  const auto next = std::upper_bound(periods.begin(), periods.end(), after,
                                     [](int64_t ts, const auto& period) { return ts < period.first; });
  return next != periods.begin() && std::prev(next)->second >= through;
}

// The details of the findings that need them, those asked before taken from
// `known` and the others read in one pass and added to it. The pass also
// reads the details of those of `others` (the other findings of the same
// samples) whose periods lie within the rows it reads anyway, for the
// reports of other starts to find kept.
void addProcessDetails(std::vector<Finding>& findings, Connection& connection, const SnapshotWorkers::Setup* parallel,
                       FindingsDataCache::KnownDetails* known, const DetailsWanted& wanted = nullptr,
                       const std::vector<Finding>& others = {}) {
  std::vector<Finding*> detailed;
  std::vector<ProcessDetailsScan::Request> requests;
  for (Finding& finding : findings) {
    if (!needsProcessDetails(finding) || (wanted && !wanted(finding))) {
      continue;
    }
    const ProcessDetailsScan::Request request = detailsRequest(finding);
    if (known != nullptr) {
      const auto found = known->find(request);
      if (found != known->end()) {
        applyDetails(finding, found->second.hasRenderer, found->second.processes);
        continue;
      }
    }
    detailed.push_back(&finding);
    requests.push_back(request);
  }
  if (requests.empty()) {
    return;
  }
  if (known != nullptr && !wanted && !others.empty()) {
    const SnapshotWorkers::Ranges periods = ProcessDetailsScan::unionOfPeriods(requests);
    std::unordered_set<ProcessDetailsScan::Request, ProcessDetailsScan::RequestHash> asked(requests.begin(),
                                                                                           requests.end());
    for (const Finding& other : others) {
      if (!needsProcessDetails(other) || !holds(periods, other.period.start, other.period.end)) {
        continue;
      }
      ProcessDetailsScan::Request request = detailsRequest(other);
      if (!known->contains(request) && asked.insert(request).second) {
        requests.push_back(std::move(request));
      }
    }
  }
  std::vector<ProcessDetailsScan::Answer> answers = ProcessDetailsScan::run(connection, requests, parallel);
  for (size_t index = 0; index < requests.size(); ++index) {
    if (known != nullptr && known->size() < FindingsDataCache::knownDetailsLimit) {
      known->emplace(requests[index], answers[index]);
    }
    if (index < detailed.size()) {
      applyDetails(*detailed[index], answers[index].hasRenderer, std::move(answers[index].processes));
    }
  }
}

// The report of the data's samples after `since` with the engine's findings
// of that start, which get their details here.
FindingsReport evaluatedReport(const FindingsData& data, std::vector<Finding> findings, Connection& connection,
                               const SnapshotWorkers::Setup* parallel, int64_t since,
                               const FindingsConfiguration& configuration, const std::set<FindingRule>& rules,
                               FindingsDataCache::KnownDetails* known, const DetailsWanted& wanted,
                               const std::vector<Finding>& others = {}) {
  FindingsReport report;
  report.findings = std::move(findings);
  addProcessDetails(report.findings, connection, parallel, known, wanted, others);

  report.since = since;
  for (const FindingsData::Sample& sample : data.samples) {
    if (sample.timestamp <= since) {
      continue;
    }
    report.sampleCount += 1;
    report.recordedSeconds += sample.intervalSeconds;
    if (!report.firstSampleAt) {
      report.firstSampleAt = sample.timestamp;
    }
    report.lastSampleAt = sample.timestamp;
    if (sample.hasAppTotals) {
      report.samplesWithAppTotals += 1;
    }
  }
  for (FindingRule rule : FindingRules::all) {
    if (rules.contains(rule)) {
      report.rules.push_back(rule);
    }
  }
  report.thresholds = configuration;
  return report;
}

// The same without cache.
FindingsReport evaluatedReport(const FindingsData& data, Connection& connection, const SnapshotWorkers::Setup* parallel,
                               int64_t since, const FindingsConfiguration& configuration, const TimeZone& timeZone,
                               const std::set<FindingRule>& rules, const FindingsEngine::RuleFamilies& families,
                               const DetailsWanted& wanted) {
  return evaluatedReport(data,
                         FindingsEngine::evaluate(data, configuration, timeZone, since, rules, families,
                                                  EpisodeLookBack::read(connection, data, configuration)),
                         connection, parallel, since, configuration, rules, nullptr, wanted);
}

// All the engine's findings of the data, evaluated once per period's
// samples and kept in the entry.
const std::vector<Finding>& sharedEvaluation(FindingsDataCache::Entry& entry, const FindingsData& data, int64_t through,
                                             const FindingsConfiguration& configuration, const TimeZone& timeZone,
                                             const std::set<FindingRule>& rules, Connection& connection) {
  const FindingsDataCache::ReportKey key{data.samples.empty() ? through : data.samples.front().timestamp, through,
                                         timeZone, configuration, rules};
  auto found = std::find_if(entry.evaluations.begin(), entry.evaluations.end(),
                            [&key](const auto& pair) { return pair.first == key; });
  if (found == entry.evaluations.end()) {
    if (entry.evaluations.size() >= FindingsDataCache::keptEvaluationsLimit) {
      entry.evaluations.erase(entry.evaluations.begin());
    }
    // Within the entry's state the rows before the first sample never
    // change, so where its runs began is the same for every evaluation of the key.
    entry.evaluations.emplace_back(key, FindingsEngine::evaluateAll(data, configuration, timeZone, rules,
                                                                    FindingsEngine::RuleFamilies::standard(),
                                                                    EpisodeLookBack::read(connection, data, configuration)));
    found = std::prev(entry.evaluations.end());
  }
  return found->second;
}

// The start of the data a report of `since` reads.
int64_t lookbackStart(int64_t since) {
  return since >= findingsLookbackSeconds ? since - findingsLookbackSeconds : 0;
}

// The counts of findingsCounts over `data`, which hold every sample of the
// periods and their lookbacks: each period's engine findings over its own
// samples that end after its start. The data are narrowed to each period in
// turn by keepOnly() where they are `owned` (the same object, held by nobody
// else), and sliced otherwise. With an `entry` (whose data these are), a
// report it keeps gives the count, and the evaluations are shared with the
// reports through it.
std::vector<size_t> countsOver(FindingsData* owned, const FindingsData& data, const std::vector<CountedPeriod>& periods,
                               const FindingsConfiguration& configuration, const TimeZone& timeZone,
                               const std::set<FindingRule>& rules, Connection& connection,
                               FindingsDataCache::Entry* entry) {
  const auto count = [&](const FindingsData& own, const CountedPeriod& period) -> size_t {
    if (own.samples.empty()) {
      return 0;
    }
    const int64_t through = own.samples.back().timestamp;
    std::vector<Finding> evaluated;
    const std::vector<Finding>* all = &evaluated;
    if (entry != nullptr) {
      const FindingsDataCache::ReportKey key{period.since, through, timeZone, configuration, rules};
      const auto kept = std::find_if(entry->reports.begin(), entry->reports.end(),
                                     [&key](const auto& pair) { return pair.first == key; });
      if (kept != entry->reports.end()) {
        return kept->second.findings.size();
      }
      all = &sharedEvaluation(*entry, own, through, configuration, timeZone, rules, connection);
    } else {
      evaluated = FindingsEngine::evaluateAll(own, configuration, timeZone, rules,
                                              FindingsEngine::RuleFamilies::standard(),
                                              EpisodeLookBack::read(connection, own, configuration));
    }
    return static_cast<size_t>(std::count_if(all->begin(), all->end(), [&period](const Finding& finding) {
      return finding.period.end > period.since;
    }));
  };
  std::vector<size_t> counts;
  counts.reserve(periods.size());
  for (const CountedPeriod& period : periods) {
    const int64_t from = lookbackStart(period.since);
    const bool whole = data.samples.empty() ||
                       (data.samples.front().timestamp > from && data.samples.back().timestamp <= period.until);
    if (whole) {
      counts.push_back(count(data, period));
    } else if (owned != nullptr) {
      FindingsData::OutOfReach outOfReach = owned->keepOnly(from, period.until);
      const size_t counted = count(*owned, period);
      owned->restore(std::move(outOfReach));
      counts.push_back(counted);
    } else {
      counts.push_back(count(data.slice(from, period.until), period));
    }
  }
  return counts;
}

void checkCountedPeriods(const std::vector<CountedPeriod>& periods) {
  for (const CountedPeriod& period : periods) {
    if (period.since < 0 || period.since >= period.until) {
      throw StoreError::invalidArgument("the period needs 0 <= since < until");
    }
  }
}

// The counts of findingsCounts inside the caller's read transaction on
// `connection` (periods checked, at least one), the data read over `setup`;
// with `fed`, their load feeds the process rows it reads to those stretches.
std::vector<size_t> countsIn(Connection& connection, const SnapshotWorkers::Setup& setup,
                             const std::vector<CountedPeriod>& periods, const FindingsConfiguration& configuration,
                             const TimeZone& timeZone, const std::set<FindingRule>& rules, FindingsDataCache* cache,
                             MinutePeriod::FedStretches* fed) {
  const SnapshotWorkers::Setup* parallel = parallelOf(setup);
  // The union of the periods' data, in the form the earliest start needs.
  int64_t from = std::numeric_limits<int64_t>::max();
  int64_t until = std::numeric_limits<int64_t>::min();
  int64_t kernelFiguresThrough = std::numeric_limits<int64_t>::max();
  for (const CountedPeriod& period : periods) {
    from = std::min(from, lookbackStart(period.since));
    until = std::max(until, period.until);
    kernelFiguresThrough = std::min(kernelFiguresThrough, timeZone.startOfLocalDay(period.since));
  }
  if (cache == nullptr || !setup.state.file) {
    FindingsData data = loadFindingsData(connection, parallel, from, until, kernelFiguresThrough, fed);
    return countsOver(&data, data, periods, configuration, timeZone, rules, connection, nullptr);
  }
  const std::unique_lock<std::mutex> use = cache->exclusiveUse();
  CachedData cached =
      cachedFindingsData(connection, parallel, setup.state, *cache, from, until, kernelFiguresThrough, fed);
  if (!cached.entry) {
    return countsOver(nullptr, *cached.data, periods, configuration, timeZone, rules, connection, nullptr);
  }
  FindingsDataCache::Entry& entry = *cached.entry;
  FindingsData* owned =
      cached.data.get() == entry.data.get() && entry.data.use_count() == 2 ? entry.data.get() : nullptr;
  std::vector<size_t> counts =
      countsOver(owned, *cached.data, periods, configuration, timeZone, rules, connection, &entry);
  cache->store(std::move(cached).wholeEntry());
  return counts;
}

}  // namespace

std::shared_ptr<Connection> openFindingsConnection(const std::string& path, ReadOnlyOpen::Mode mode) {
  return ReadOnlyOpen::open(path, mode);
}

std::shared_ptr<Connection> openFindingsConnection(const StoreReader& reader) {
  return openFindingsConnection(reader.path(), reader.openMode());
}

FindingsData findingsData(const StoreReader& reader, int64_t from, int64_t until) {
  return findingsData(reader.path(), reader.openMode(), from, until);
}

FindingsReport findingsReport(const StoreReader& reader, int64_t since, int64_t until,
                              const FindingsConfiguration& configuration, const TimeZone& timeZone,
                              const std::set<FindingRule>& rules, const FindingsEngine::RuleFamilies& families,
                              FindingsDataCache* cache, const DetailsWanted& detailed) {
  return findingsReport(reader.path(), reader.openMode(), since, until, configuration, timeZone, rules, families,
                        reader.scanConnections(), cache, detailed);
}

FindingsData findingsData(const std::string& path, ReadOnlyOpen::Mode mode, int64_t from, int64_t until) {
  return inReadTransaction(path, mode, [&](Connection& connection, const std::optional<FileIdentity>&) {
    return FindingsData::load(connection, from, until);
  });
}

FindingsReport findingsReport(const std::string& path, ReadOnlyOpen::Mode mode, int64_t since, int64_t until,
                              const FindingsConfiguration& configuration, const TimeZone& timeZone,
                              const std::set<FindingRule>& rules, const FindingsEngine::RuleFamilies& families,
                              int scanConnections, FindingsDataCache* cache, const DetailsWanted& detailed) {
  if (since < 0 || since >= until) {
    throw StoreError::invalidArgument("the period needs 0 <= since < until");
  }
  return inReadTransaction(path, mode, [&](Connection& connection, const std::optional<FileIdentity>& opened) {
    const SnapshotWorkers::Setup setup = scanSetup(connection, path, mode, opened, scanConnections);
    const SnapshotWorkers::Setup* parallel = parallelOf(setup);
    const int64_t from = since >= findingsLookbackSeconds ? since - findingsLookbackSeconds : 0;
    // The system's rules read before the local day that holds `since` only
    // what the reduced form holds; other rules get the full form.
    const int64_t kernelFiguresThrough = &families == &FindingsEngine::RuleFamilies::standard()
                                             ? timeZone.startOfLocalDay(since)
                                             : std::numeric_limits<int64_t>::min();
    // A snapshot whose file was not told for sure is not matched with kept data.
    if (cache == nullptr || !setup.state.file) {
      FindingsReport report =
          evaluatedReport(loadFindingsData(connection, parallel, from, until, kernelFiguresThrough), connection,
                          parallel, since, configuration, timeZone, rules, families, detailed);
      report.until = until;
      return report;
    }
    // One report at a time uses the cache, so that the same question asked
    // twice at once is read once and answered twice.
    const std::unique_lock<std::mutex> use = cache->exclusiveUse();
    CachedData cached = cachedFindingsData(connection, parallel, setup.state, *cache, from, until, kernelFiguresThrough);
    if (!cached.entry) {
      FindingsReport report = evaluatedReport(*cached.data, connection, parallel, since, configuration, timeZone,
                                              rules, families, detailed);
      report.until = until;
      return report;
    }
    FindingsDataCache::Entry& entry = *cached.entry;
    const FindingsData& data = *cached.data;
    // Reports depend on the period only through its samples: the same start
    // and the same newest sample of the period (not of the kept data, which
    // may reach further) give the same report. Only the system's own rules
    // are known by their address. A report with only some of its details is
    // neither taken from the kept ones nor kept.
    const bool standardRules = &families == &FindingsEngine::RuleFamilies::standard();
    const bool keptReport = standardRules && !detailed;
    const FindingsDataCache::ReportKey key{since, cached.through, timeZone, configuration, rules};
    const auto found = std::find_if(entry.reports.begin(), entry.reports.end(),
                                    [&key](const auto& pair) { return pair.first == key; });
    FindingsReport report;
    if (keptReport && found != entry.reports.end()) {
      report = found->second;
    } else {
      if (standardRules) {
        // The evaluation stays in the entry: nothing else changes it while the report is made.
        const std::vector<Finding>& all =
            sharedEvaluation(entry, data, cached.through, configuration, timeZone, rules, connection);
        report = evaluatedReport(data, FindingsEngine::endingAfter(all, since), connection, parallel, since,
                                 configuration, rules, &entry.details, detailed, all);
      } else {
        report = evaluatedReport(data,
                                 FindingsEngine::evaluate(data, configuration, timeZone, since, rules, families,
                                                          EpisodeLookBack::read(connection, data, configuration)),
                                 connection, parallel, since, configuration, rules, &entry.details, detailed);
      }
      if (keptReport) {
        if (entry.reports.size() >= FindingsDataCache::keptReportsLimit) {
          entry.reports.erase(entry.reports.begin());
        }
        entry.reports.emplace_back(key, report);
      }
    }
    cache->store(std::move(cached).wholeEntry());
    report.until = until;
    return report;
  });
}

Finding withProcessDetails(const StoreReader& reader, Finding finding) {
  return withProcessDetails(reader.path(), reader.openMode(), std::move(finding), reader.scanConnections());
}

Finding withProcessDetails(const std::string& path, ReadOnlyOpen::Mode mode, Finding finding, int scanConnections) {
  if (!needsProcessDetails(finding)) {
    return finding;
  }
  return inReadTransaction(path, mode, [&](Connection& connection, const std::optional<FileIdentity>& opened) {
    const SnapshotWorkers::Setup setup = scanSetup(connection, path, mode, opened, scanConnections);
    addProcessDetails(finding, connection, parallelOf(setup));
    return std::move(finding);
  });
}

bool noProcessDetails(const Finding&) { return false; }

std::vector<size_t> findingsCounts(const StoreReader& reader, const std::vector<CountedPeriod>& periods,
                                   const FindingsConfiguration& configuration, const TimeZone& timeZone,
                                   const std::set<FindingRule>& rules, FindingsDataCache* cache) {
  return findingsCounts(reader.path(), reader.openMode(), periods, configuration, timeZone, rules,
                        reader.scanConnections(), cache);
}

std::vector<size_t> findingsCounts(const std::string& path, ReadOnlyOpen::Mode mode,
                                   const std::vector<CountedPeriod>& periods,
                                   const FindingsConfiguration& configuration, const TimeZone& timeZone,
                                   const std::set<FindingRule>& rules, int scanConnections, FindingsDataCache* cache) {
  checkCountedPeriods(periods);
  if (periods.empty()) {
    return {};
  }
  return inReadTransaction(path, mode, [&](Connection& connection, const std::optional<FileIdentity>& opened) {
    const SnapshotWorkers::Setup setup = scanSetup(connection, path, mode, opened, scanConnections);
    return countsIn(connection, setup, periods, configuration, timeZone, rules, cache, nullptr);
  });
}

WeekFigures countsAndReports(StoreReader& reader, const std::vector<CountedPeriod>& counted,
                             const std::vector<StoreReader::Period>& reported, int64_t limit,
                             const FindingsConfiguration& configuration, const TimeZone& timeZone,
                             const std::set<FindingRule>& rules, FindingsDataCache* cache) {
  checkCountedPeriods(counted);
  WeekFigures figures;
  // One pass over the rows: the findings data's load, which reads every
  // process row of the counted periods' samples, runs inside the reports'
  // read on the same snapshot and feeds those rows to the stretches of
  // usage totals the reports lack, which then read only their other rows.
  figures.reports = reader.usageReports(
      reported, limit,
      [&](Connection& connection, const MinutePeriod::Setup& minutes, MinutePeriod::FedStretches& fed) {
        if (counted.empty()) {
          return;
        }
        const SnapshotWorkers::Setup setup{minutes.path, minutes.mode, SnapshotWorkers::read(connection, minutes.file),
                                           minutes.connections};
        figures.counts = countsIn(connection, setup, counted, configuration, timeZone, rules, cache, &fed);
      });
  return figures;
}

bool hasRendererHelper(const FindingSubject& subject, int64_t after, int64_t through, Connection& connection) {
  Statement statement = connection.prepare(
      "SELECT 1 FROM process_usage AS u JOIN process_name AS n ON n.id = u.name_id WHERE u.ts > ?3 AND u.ts <= ?4 "
      "AND n.name LIKE '%Helper (Renderer)%' AND u.group_id IN (SELECT id FROM process_group WHERE name = ?1 AND "
      "bundle_id IS ?2) LIMIT 1");
  bindApp(statement, subject, 1, 2);
  statement.bindInt64(after, 3);
  statement.bindInt64(through, 4);
  return statement.step();
}

void addProcessDetails(Finding& finding, Connection& connection, const SnapshotWorkers::Setup* parallel) {
  std::vector<ProcessDetailsScan::Answer> answers =
      ProcessDetailsScan::run(connection, {detailsRequest(finding)}, parallel);
  applyDetails(finding, answers.front().hasRenderer, std::move(answers.front().processes));
}

void addProcessDetails(std::vector<Finding>& findings, Connection& connection,
                       const SnapshotWorkers::Setup* parallel) {
  addProcessDetails(findings, connection, parallel, nullptr);
}

FindingsData loadFindingsData(Connection& connection, const SnapshotWorkers::Setup* parallel, int64_t from,
                              int64_t until) {
  return loadFindingsData(connection, parallel, from, until, std::numeric_limits<int64_t>::min());
}

FindingsData loadFindingsData(Connection& connection, const SnapshotWorkers::Setup* parallel, int64_t from,
                              int64_t until, int64_t kernelFiguresThrough) {
  return loadFindingsData(connection, parallel, from, until, kernelFiguresThrough, nullptr);
}

FindingsData loadFindingsData(Connection& connection, const SnapshotWorkers::Setup* parallel, int64_t from,
                              int64_t until, int64_t kernelFiguresThrough, MinutePeriod::FedStretches* fed) {
  const auto load = [kernelFiguresThrough, fed](Connection& on, int64_t after, int64_t through) {
    if (fed == nullptr) {
      return FindingsData::load(on, after, through, kernelFiguresThrough);
    }
    // Every process row of the samples after kernelFiguresThrough is read:
    // the stretches of the usage totals within them take their rows from here.
    MinuteStretchScan::ProcessFeed feed = fed->feed(std::max(after, kernelFiguresThrough), through);
    return FindingsData::load(on, after, through, kernelFiguresThrough, &feed);
  };
  if (parallel == nullptr || from >= until) {
    return load(connection, from, until);
  }
  // Later snapshots may hold newer samples; each part stops at this one's newest.
  // Without a sample by then there is nothing to split.
  const int64_t newest = newestSample(connection, until).value_or(from);
  if (newest - from < parallelLoadFromSeconds) {
    return load(connection, from, until);
  }
  const std::vector<SnapshotWorkers::Ranges> lists =
      SnapshotWorkers::split({{from, newest}}, SnapshotWorkers::tasksFor(parallel->connections) * loadPartsPerTask);
  // split() keeps one period in one piece per list. Fed stretches are cut
  // nowhere: each gets all its rows from one part, in order.
  std::vector<std::pair<int64_t, int64_t>> parts;
  for (size_t list = 0; list < lists.size(); ++list) {
    const int64_t after = parts.empty() ? from : parts.back().second;
    const int64_t through = lists[list].back().second;
    const bool last = list + 1 == lists.size();
    const int64_t end = fed == nullptr || last ? through : MinutePeriod::FedStretches::cutAtOrBefore(through);
    if (end > after) {
      parts.emplace_back(after, end);
    }
  }
  // The apps and devices of this snapshot: a load of no samples.
  FindingsDataJoin join(FindingsData::load(connection, newest, newest), parts);
  std::vector<std::function<void(Connection&)>> tasks;
  for (size_t part = 0; part < parts.size(); ++part) {
    tasks.push_back([&, part](Connection& on) { join.add(part, load(on, parts[part].first, parts[part].second)); });
  }
  SnapshotWorkers::run(connection, parallel, tasks);
  // A part read where the groups had changed meanwhile is read again in this
  // snapshot.
  for (const size_t part : join.missing()) {
    join.add(part, load(connection, parts[part].first, parts[part].second));
  }
  return join.take();
}

bool needsProcessDetails(const Finding& finding) {
  return finding.subject.kind == FindingSubject::Kind::app && finding.rule != FindingRule::crashLoop &&
         finding.rule != FindingRule::resourceReport;
}

std::string detailText(const FindingProcess& process, FindingRule rule) {
  std::string value;
  switch (rule) {
    case FindingRule::processStorm:
      value = Format::counted(process.pidCount, "pid", "pids");
      break;
    case FindingRule::memoryGrowth:
      value = RuleFunctions::memoryBytes(process.maxFootprintBytes);
      break;
    case FindingRule::heavyDiskWrites:
      value = RuleFunctions::fileBytes(process.diskWrittenBytes);
      break;
    default:
      return cpuText(process);
  }
  return process.name + " (" + value + ")";
}

}  // namespace StoreFindings
