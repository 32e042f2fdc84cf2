#include "cli/ToolCommands.h"

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Numeric.h"
#include "cli/AgentGuide.h"
#include "cli/ToolError.h"
#include "cli/ToolText.h"
#include "core/collector-support/CollectorLock.h"
#include "core/collector-support/CollectorLockHolder.h"
#include "core/collector-support/CollectorPause.h"
#include "core/findings/FindingsConfiguration.h"
#include "core/findings/FindingState.h"
#include "core/findings/IdAdoption.h"
#include "core/findings/NoteText.h"
#include "core/findings/StoreFindings.h"
#include "core/findings/UserStateStore.h"
#include "core/reader/JsonText.h"
#include "core/reader/StoreReader.h"
#include "core/storage/StoreError.h"
#include "core/storage/WriterOpenCheck.h"

namespace ToolCommands {

namespace {

using Json = nlohmann::ordered_json;

void print(std::ostream& out, const Json& json) { out << JsonText::printed(json) << "\n"; }

// A file that is not a Quillmere database (another program's, or one whose
// schema is not ours) or that a newer Quillmere wrote is refused as input
// the tool cannot use (65), as the collector refuses it; every other failure
// is the file's (74).
ToolError fileFailure(const StoreError& error, const std::string& message) {
  return error.is<StoreError::NotAQuillmereDatabase>() || error.is<StoreError::UnsupportedSchemaVersion>()
             ? ToolError::refused(message)
             : ToolError::file(message);
}

ToolError readFailure(const Context& context, const StoreError& error) {
  return fileFailure(error, "cannot read the database " + context.databasePath + ": " + error.what());
}

// The collector database, read-only; a file that cannot be read stops the
// command, and so does a damaged one: a damaged header or a file cut short
// at open, a damaged page where SQLite meets it as the command reads it.
// With `wholeFileCheck`, the whole file is checked at open too, with the quick
// check a writer makes at open, within its time.
std::unique_ptr<StoreReader> openReader(const Context& context, bool wholeFileCheck = false) {
  try {
    return std::make_unique<StoreReader>(
        context.databasePath,
        wholeFileCheck ? std::optional(WriterOpenCheck::intactCheckLimit) : std::nullopt);
  } catch (const StoreError& error) {
    if (error.is<StoreError::DatabaseNotFound>()) {
      throw ToolError::file("no database at " + context.databasePath +
                            ": nothing was recorded there (pass --db with the database the collector records to)");
    }
    throw readFailure(context, error);
  }
}

ToolError userStateFailure(const Context& context, const StoreError& error) {
  return fileFailure(error, "cannot use the notes and statuses at " + context.userStatePath + ": " + error.what());
}

// The findings of the last 7 days, computed as the app's Findings section
// does. Only the findings `detailed` accepts get the recorded processes
// behind them (all when it is none): a command reads those it shows.
FindingsReport weekReport(const Context& context, const StoreFindings::DetailsWanted& detailed) {
  const std::unique_ptr<StoreReader> reader = openReader(context);
  const int64_t since = std::max<int64_t>(0, Numeric::saturatingSubtract(context.now, findingsPeriodSeconds));
  const int64_t until = std::max<int64_t>(context.now, 1);
  const std::set<FindingRule> rules(FindingRules::all.begin(), FindingRules::all.end());
  try {
    return StoreFindings::findingsReport(*reader, since, until, FindingsConfiguration::standard, context.timeZone,
                                         rules, FindingsEngine::RuleFamilies::standard(), nullptr, detailed);
  } catch (const StoreError& error) {
    throw readFailure(context, error);
  }
}

// For a command that shows the processes of the finding `id` only: the
// finding of that id, or the one that takes it from its record `stored`
// (IdAdoption).
StoreFindings::DetailsWanted detailsOf(const std::string& id, const std::optional<IdAdoption::StoredID>& stored) {
  return [id, stored](const Finding& finding) {
    return finding.id == id ||
           (stored && IdAdoption::adoptedID(FindingReference::forFinding(finding), {*stored}) == id);
  };
}

std::vector<FindingReference> referencesOf(const FindingsReport& report) {
  std::vector<FindingReference> references;
  for (const Finding& finding : report.findings) {
    references.push_back(FindingReference::forFinding(finding));
  }
  return references;
}

// Gives the report's findings the ids their statuses and notes were left
// under (IdAdoption), as the app does; returns the ids given, by the
// findings' own.
std::map<std::string, std::string> adoptIDs(FindingsReport& report, UserStateStore& store) {
  return IdAdoption::rename(report.findings, store.adoptedIDs(referencesOf(report)));
}

// The user state a command shows with the findings, read from a store
// opened read-only at the first read. The findings come from the collector
// database and are shown all the same when the notes and statuses cannot be
// read: a remark on `err` says which file and why, once, and nothing more is
// read.
class UserStateReads {
 public:
  UserStateReads(const Context& context, std::ostream& err) : context_(context), err_(err) {}

  // What `read` gives from the store; `none` when there is no file yet or
  // the store cannot be read.
  template <typename Result, typename Read>
  Result read(Result none, Read read) {
    if (failed_) {
      return none;
    }
    try {
      if (!opened_) {
        store_ = UserStateStore::openExisting(context_.userStatePath, context_.databasePath);
        opened_ = true;
      }
      if (store_) {
        return read(*store_);
      }
    } catch (const StoreError& error) {
      failed_ = true;
      err_ << ToolText::errorLine(std::string(userStateFailure(context_, error).what()) +
                                  "; the findings are shown without their statuses and notes");
    }
    return none;
  }

 private:
  const Context& context_;
  std::ostream& err_;
  std::unique_ptr<UserStateStore> store_;
  bool opened_ = false;
  bool failed_ = false;
};

// The finding of the id, or of the id given to the finding the rules gave
// that id (`given`, by IdAdoption).
const Finding& findingOf(const FindingsReport& report, const std::string& id,
                         const std::map<std::string, std::string>& given = {}) {
  const auto adopted = given.find(id);
  const std::string& wanted = adopted == given.end() ? id : adopted->second;
  const auto found =
      std::find_if(report.findings.begin(), report.findings.end(), [&](const Finding& f) { return f.id == wanted; });
  if (found == report.findings.end()) {
    throw ToolError::refused("no finding " + id +
                             " among the findings of the last 7 days; quillmere findings lists them");
  }
  return *found;
}

// The finding `id` for a command that writes its user state, under the id
// its records were left under; a store that exists but cannot be read stops
// the command, as its write would.
Finding findingToWrite(const Context& context, const std::string& id) {
  FindingsReport report = weekReport(context, StoreFindings::noProcessDetails);
  std::map<std::string, std::string> given;
  try {
    if (const std::unique_ptr<UserStateStore> store =
            UserStateStore::openExisting(context.userStatePath, context.databasePath)) {
      given = adoptIDs(report, *store);
    }
  } catch (const StoreError& error) {
    throw userStateFailure(context, error);
  }
  return findingOf(report, id, given);
}

// The note or author as it would be stored; a refused one stops the command
// before any file is opened.
template <typename Check>
std::string accepted(Check check, std::string_view text) {
  try {
    return check(text);
  } catch (const NoteText::Problem& problem) {
    throw ToolError::refused(problem.description());
  }
}

std::string authorOf(const ToolArguments& arguments, const Context& context) {
  return accepted([](std::string_view text) { return NoteText::author(text); },
                  arguments.author.value_or(context.author));
}

// The store to write a finding's user state, created when missing.
std::unique_ptr<UserStateStore> writableUserState(const Context& context) {
  try {
    return UserStateStore::openOrCreate(context.userStatePath);
  } catch (const StoreError& error) {
    throw userStateFailure(context, error);
  }
}

void status(const ToolArguments& arguments, const Context& context, std::ostream& out) {
  const bool collectorRunning = CollectorLock::isHeld(context.databasePath);
  // What holds the lock, so that the text says a collector records only
  // where a collector is seen holding it.
  const std::optional<CollectorLockHolder::Holder> holder =
      collectorRunning ? CollectorLockHolder::find("/proc", context.databasePath, ::geteuid()) : std::nullopt;
  const std::string markerPath = CollectorPause::markerPath(context.databasePath);
  // Judged as the collector that records to the database would judge it.
  const CollectorPause::Marker pause = CollectorPause::databaseMarker(context.databasePath);
  // The whole file is checked; the text says how long that took.
  const std::unique_ptr<StoreReader> reader = openReader(context, true);
  StoreSummary summary;
  try {
    summary = reader->summary();
  } catch (const StoreError& error) {
    throw readFailure(context, error);
  }
  if (arguments.json) {
    Json json = Json::object();
    json["summary"] = summary;
    json["collectorRunning"] = collectorRunning;
    json["paused"] = pause.pauses();
    if (pause.standing == CollectorPause::Marker::Standing::another) {
      json["ignoredPauseMarker"] = Json{{"path", markerPath}, {"owner", pause.owner}};
    }
    json["userStatePath"] = context.userStatePath;
    print(out, json);
  } else {
    out << ToolText::status(summary, holder, pause, markerPath, context.userStatePath, context.now,
                            context.timeZone, reader->intactCheck().value_or(StoreReader::IntactCheck{}),
                            reader->otherOwner());
  }
}

void findings(const ToolArguments& arguments, const Context& context, std::ostream& out, std::ostream& err) {
  // The list shows no finding's processes; the JSON report holds them all.
  FindingsReport report =
      weekReport(context, arguments.json ? StoreFindings::DetailsWanted() : StoreFindings::noProcessDetails);
  const std::map<std::string, FindingUserRecord> records = UserStateReads(context, err).read(
      std::map<std::string, FindingUserRecord>{}, [&](UserStateStore& store) {
        adoptIDs(report, store);
        return store.userRecords(referencesOf(report));
      });
  std::map<std::string, FindingState> states;
  for (const Finding& finding : report.findings) {
    const auto record = records.find(finding.id);
    states[finding.id] =
        ResurfaceRule::state(record == records.end() ? FindingUserRecord::empty() : record->second, finding.period.end);
  }
  if (arguments.json) {
    Json json = Json::object();
    json["database"] = context.databasePath;
    json["report"] = report;
    Json byID = Json::object();
    for (const Finding& finding : report.findings) {
      byID[finding.id] = states[finding.id];
    }
    json["states"] = std::move(byID);
    print(out, json);
  } else {
    out << ToolText::findings(report, states, context.timeZone);
  }
}

void finding(const ToolArguments& arguments, const Context& context, std::ostream& out, std::ostream& err) {
  const std::string& id = arguments.values.at(0);
  UserStateReads userState(context, err);
  // A record under the id, which a finding anchored on the hour its problem
  // began in may take.
  const std::optional<IdAdoption::StoredID> stored = userState.read(
      std::optional<IdAdoption::StoredID>(), [&](UserStateStore& store) -> std::optional<IdAdoption::StoredID> {
        const std::optional<FindingReference> reference = store.userRecord(id, std::nullopt, 0).reference;
        return reference ? std::optional(IdAdoption::StoredID{id, reference->periodStart}) : std::nullopt;
      });
  FindingsReport report = weekReport(context, detailsOf(id, stored));
  const std::map<std::string, std::string> given = userState.read(
      std::map<std::string, std::string>{}, [&](UserStateStore& store) { return adoptIDs(report, store); });
  const Finding& finding = findingOf(report, id, given);
  const FindingUserRecord record = userState.read(FindingUserRecord::empty(), [&](UserStateStore& store) {
    return store.userRecord(finding.id, FindingReference::forFinding(finding), std::numeric_limits<int64_t>::max());
  });
  const FindingState state = ResurfaceRule::state(record, finding.period.end);
  if (arguments.json) {
    Json json = Json::object();
    json["finding"] = finding;
    json["state"] = state;
    json["history"] = record.history;
    json["notes"] = record.notes;
    print(out, json);
  } else {
    out << ToolText::finding(finding, state, record, context.timeZone);
  }
}

void note(const ToolArguments& arguments, const Context& context, std::ostream& out) {
  const std::string text =
      accepted([](std::string_view note) { return NoteText::text(note); }, arguments.values.at(1));
  const std::string author = authorOf(arguments, context);
  const Finding finding = findingToWrite(context, arguments.values.at(0));
  FindingNote stored;
  try {
    stored = writableUserState(context)->addNote(FindingReference::forFinding(finding), text, context.now, author,
                                                 source);
  } catch (const StoreError& error) {
    throw userStateFailure(context, error);
  }
  if (arguments.json) {
    print(out, Json(stored));
  } else {
    out << "Noted on " << finding.id << " by " << stored.author << " (note " << stored.id
        << "); the Quillmere app shows it with the finding.\n";
  }
}

void resolve(const ToolArguments& arguments, const Context& context, std::ostream& out) {
  const std::string author = authorOf(arguments, context);
  const Finding finding = findingToWrite(context, arguments.values.at(0));
  FindingStatusChange change;
  try {
    change = writableUserState(context)->setStatus(FindingStatus::resolved, FindingReference::forFinding(finding),
                                                   context.now, author, source);
  } catch (const StoreError& error) {
    throw userStateFailure(context, error);
  }
  if (arguments.json) {
    print(out, Json(change));
  } else {
    out << finding.id << " is resolved, by " << change.author
        << ". If it goes on more than 30 minutes after this, it counts as open again.\n";
  }
}

// Whether a query's failure is the statement's own: refused by the guard, too
// slow, or an SQL error (a misspelt table, a value too big, an argument out
// of range). Anything else is the file's.
bool isStatementError(const StoreError& error) {
  if (error.is<StoreError::QueryRejected>() || error.is<StoreError::QueryTimedOut>() ||
      error.is<StoreError::InvalidArgument>()) {
    return true;
  }
  // SQLite reports some statements it cannot resolve ("select nosuchcol")
  // as a schema error (17) after its retry.
  const int primary = error.sqliteCode() & 0xff;
  return error.is<StoreError::Sqlite>() &&
         (primary == 1 || primary == 17 || primary == 18 || primary == 20 || primary == 25);
}

void query(const ToolArguments& arguments, const Context& context, std::ostream& out, std::ostream& err) {
  const std::unique_ptr<StoreReader> reader = openReader(context);
  QueryResult result;
  try {
    result = reader->query(arguments.values.at(0), queryRowLimit);
  } catch (const StoreError& error) {
    if (isStatementError(error)) {
      throw ToolError::refused(error.what());
    }
    throw readFailure(context, error);
  }
  if (arguments.json) {
    print(out, Json(result));
  } else {
    out << ToolText::table(result);
  }
  if (result.truncated) {
    err << ToolText::errorLine("only the first " + std::to_string(queryRowLimit) +
                               " rows are shown; the statement has more (narrow it with WHERE or LIMIT)");
  }
}

}  // namespace

void run(const ToolArguments& arguments, const Context& context, std::ostream& out, std::ostream& err) {
  switch (arguments.command.value_or(ToolArguments::Command::agentGuide)) {
    case ToolArguments::Command::agentGuide:
      out << AgentGuide::text(context.databasePath, context.userStatePath) << "\n";
      return;
    case ToolArguments::Command::status:
      return status(arguments, context, out);
    case ToolArguments::Command::findings:
      return findings(arguments, context, out, err);
    case ToolArguments::Command::finding:
      return finding(arguments, context, out, err);
    case ToolArguments::Command::note:
      return note(arguments, context, out);
    case ToolArguments::Command::resolve:
      return resolve(arguments, context, out);
    case ToolArguments::Command::query:
      return query(arguments, context, out, err);
  }
}

}  // namespace ToolCommands
