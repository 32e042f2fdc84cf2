#include "core/findings/StoreFindings.h"

#include "core/findings/RuleFunctions.h"
#include "core/reader/Format.h"
#include "core/reader/StoreReader.h"
#include "core/storage/CollectorSchema.h"
#include "core/storage/Statement.h"
#include "core/storage/StoreError.h"

namespace StoreFindings {

namespace {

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
// the identity checked first inside it. COMMIT is attempted whatever the body
// does, and its failure dropped; the connection is closed in every case.
template <typename Body>
auto inReadTransaction(const std::string& path, ReadOnlyOpen::Mode mode, Body&& body) {
  const std::shared_ptr<Connection> connection = openFindingsConnection(path, mode);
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
  try {
    checkIdentity(*connection, path);
    auto result = body(*connection);
    commit();
    return result;
  } catch (...) {
    commit();
    throw;
  }
}

std::string sortKey(FindingRule rule) {
  switch (rule) {
    case FindingRule::heavyDiskWrites:
      return "disk DESC";
    case FindingRule::memoryGrowth:
      return "footprint DESC";
    case FindingRule::processStorm:
      return "pids DESC, cpu DESC";
    default:
      return "cpu DESC";
  }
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
                              const std::set<FindingRule>& rules, const FindingsEngine::RuleFamilies& families) {
  return findingsReport(reader.path(), reader.openMode(), since, until, configuration, timeZone, rules, families);
}

FindingsData findingsData(const std::string& path, ReadOnlyOpen::Mode mode, int64_t from, int64_t until) {
  return inReadTransaction(path, mode,
                           [&](Connection& connection) { return FindingsData::load(connection, from, until); });
}

FindingsReport findingsReport(const std::string& path, ReadOnlyOpen::Mode mode, int64_t since, int64_t until,
                              const FindingsConfiguration& configuration, const TimeZone& timeZone,
                              const std::set<FindingRule>& rules, const FindingsEngine::RuleFamilies& families) {
  if (since < 0 || since >= until) {
    throw StoreError::invalidArgument("the period needs 0 <= since < until");
  }
  return inReadTransaction(path, mode, [&](Connection& connection) {
    const int64_t from = since >= findingsLookbackSeconds ? since - findingsLookbackSeconds : 0;
    const FindingsData data = FindingsData::load(connection, from, until);

    FindingsReport report;
    report.findings = FindingsEngine::evaluate(data, configuration, timeZone, since, rules, families);
    for (Finding& finding : report.findings) {
      if (finding.subject.kind == FindingSubject::Kind::app && finding.rule != FindingRule::crashLoop &&
          finding.rule != FindingRule::resourceReport) {
        addProcessDetails(finding, connection);
      }
    }

    report.since = since;
    report.until = until;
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
  });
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

void addProcessDetails(Finding& finding, Connection& connection) {
  if (finding.rule == FindingRule::sleepPrevented && finding.period.recordedSeconds >= rendererCheckSeconds &&
      hasRendererHelper(finding.subject, finding.period.start, finding.period.end, connection)) {
    finding.advice +=
        " Its processes include \"Helper (Renderer)\", so it is an Electron or Chromium app and a powerSaveBlocker "
        "is the first suspect.";
  }

  Statement statement = connection.prepare(
      "SELECT n.name, count(DISTINCT u.pid) AS pids, sum(u.cpu_s) AS cpu, total(u.disk_written_bytes) AS disk, "
      "max(u.footprint_bytes) AS footprint FROM process_usage AS u JOIN process_name AS n ON n.id = u.name_id "
      "WHERE u.ts > ?1 AND u.ts <= ?2 AND u.group_id IN (SELECT id FROM process_group WHERE name = ?3 AND "
      "bundle_id IS ?4) GROUP BY n.name ORDER BY " +
      sortKey(finding.rule) + ", n.name LIMIT 3");
  statement.bindInt64(finding.period.start, 1);
  statement.bindInt64(finding.period.end, 2);
  bindApp(statement, finding.subject, 3, 4);
  std::vector<FindingProcess> processes;
  while (statement.step()) {
    FindingProcess process;
    process.name = statement.text(0);
    process.pidCount = statement.int64(1);
    process.cpuSeconds = statement.real(2);
    process.diskWrittenBytes = statement.real(3);
    process.maxFootprintBytes = statement.real(4);
    processes.push_back(std::move(process));
  }
  finding.relatedProcesses = processes;
  if (processes.empty()) {
    return;
  }
  std::string texts;
  for (const FindingProcess& process : processes) {
    if (!texts.empty()) {
      texts += ", ";
    }
    texts += detailText(process, finding.rule);
  }
  finding.advice += " " + heading(finding.rule) + ": " + texts + ".";
}

std::string detailText(const FindingProcess& process, FindingRule rule) {
  std::string value;
  switch (rule) {
    case FindingRule::processStorm:
      value = Format::count(process.pidCount) + (process.pidCount == 1 ? " pid" : " pids");
      break;
    case FindingRule::memoryGrowth:
      value = RuleFunctions::memoryBytes(process.maxFootprintBytes);
      break;
    case FindingRule::heavyDiskWrites:
      value = RuleFunctions::fileBytes(process.diskWrittenBytes);
      break;
    default:
      value = Format::duration(process.cpuSeconds) + " CPU";
      break;
  }
  return process.name + " (" + value + ")";
}

}  // namespace StoreFindings
