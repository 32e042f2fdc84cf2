// quillmered: the per-user collector. Start-up runs once, top to bottom, on
// the main thread; then the collector's loop runs there until it ends, and
// its exit status is returned from here.

#include <sys/stat.h>
#include <unistd.h>

#include <asio.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/TimeZone.h"
#include "collector/Collector.h"
#include "collector/CollectorSamplers.h"
#include "collector/MaintainOnce.h"
#include "core/collector-support/CollectorArguments.h"
#include "core/collector-support/CollectorExit.h"
#include "core/collector-support/CollectorLock.h"
#include "core/collector-support/CollectorLog.h"
#include "core/collector-support/CollectorLogFile.h"
#include "core/collector-support/CollectorPause.h"
#include "core/collector-support/CollectorSignals.h"
#include "core/collector-support/CollectorStore.h"
#include "core/collector-support/DatabaseFolderOwner.h"
#include "core/collector-support/ExecutableUUID.h"
#include "core/findings/QuillmereInfo.h"
#include "core/sampling/CrashOwners.h"
#include "core/storage/DatabasePathCheck.h"
#include "core/storage/ResourceShortage.h"
#include "core/storage/StoreError.h"
#include "core/collector-support/StoreMove.h"
#include "core/storage/StoreLocation.h"
#include "core/storage/StoreWriter.h"
#include "core/storage/WriterOpenCheck.h"
#include "platform/Accounts.h"
#include "platform/HomeFolder.h"
#include "platform/JournalEntries.h"
#include "platform/Notices.h"

namespace {

void log(const std::string& message) { CollectorLog::write(CollectorLog::line(message)); }

// The status of a start-up failure; the message gets the --agent suffix
// exactly when --agent turned the status into 0.
int fail(const std::string& message, CollectorExit::StartFailure failure, bool agent) {
  log(CollectorExit::failureMessage(message, failure, agent));
  return CollectorExit::status(failure, agent);
}

// The line and status of a database file the writer's checks refuse.
int storeRefused(const std::string& databasePath, const std::exception& error, bool agent) {
  return fail("cannot open the store at " + databasePath + ": " + error.what() +
                  CollectorExit::setAsideAdvice(error, databasePath),
              CollectorExit::startFailure(error), agent);
}

// The refusal of the file at the path where it is another program's (an
// SQLite database of another application, or no database at all), from a
// look that makes and writes nothing; none otherwise. What the checks before
// the lock name (a folder, a named pipe, another user's companion) is left
// to them, and whatever else refuses a file to the writer's own open.
std::optional<StoreError> anotherProgramsFile(const std::string& databasePath) {
  if (DatabasePathCheck::problem(databasePath, DatabasePathCheck::Use::reading)) {
    return std::nullopt;
  }
  try {
    // No time for the check of every page: the writer's open makes it.
    WriterOpenCheck::require(databasePath, std::chrono::milliseconds(0));
  } catch (const StoreError& error) {
    if (error.is<StoreError::NotAQuillmereDatabase>()) {
      return error;
    }
  }
  return std::nullopt;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string result;
  for (const std::string& text : texts) {
    result += (result.empty() ? "" : ", ") + text;
  }
  return result;
}

std::string reportFolderLine(const DiagnosticReportSampler* sampler) {
  if (sampler == nullptr) {
    return "not watching diagnostic reports (--no-reports)";
  }
  const std::vector<std::string> unreadable = sampler->unreadableDirectories();
  const std::vector<std::string> missing = sampler->missingDirectories();
  std::vector<std::string> readable;
  for (const std::string& folder : sampler->directories()) {
    if (std::find(unreadable.begin(), unreadable.end(), folder) == unreadable.end() &&
        std::find(missing.begin(), missing.end(), folder) == missing.end()) {
      readable.push_back(folder);
    }
  }
  std::string line = "watching " + std::to_string(readable.size()) + " diagnostic report " +
                     (readable.size() == 1 ? "directory" : "directories");
  if (!readable.empty()) {
    line += ": " + joined(readable);
  }
  if (!unreadable.empty()) {
    line += "; not readable: " + joined(unreadable);
  }
  if (!missing.empty()) {
    line += "; no folder yet at " + joined(missing);
  }
  line += "; " + std::to_string(sampler->statistics().backlogIgnored) + " file(s) already there are not counted";
  if (sampler->followsJournal()) {
    line += sampler->journalReadable() ? "; reading core dumps and out-of-memory kills from the journal"
                                       : "; the journal cannot be read";
  }
  return line;
}

// The file descriptors the collector keeps open (about 20: its loop's five
// and the pipe of fault signals sent from outside,
// the lock's two, the store's three and the samplers' own) and those every
// reading needs on top. The processes' files it keeps come out of what is
// left (an eighth of the limit at most); so do the journal's files, checked
// once the first reading has opened them.
constexpr int descriptorsToStart = 20 + CollectorServices::descriptorsForReading;

// The notices of the start (entries the baseline reading left out, say),
// held until the version line is written so that it comes first; written
// to the log then, or when the start ends without one. From then on each
// notice is a log line as it comes.
class HeldNotices {
 public:
  HeldNotices() {
    platform::setNoticeWriter([this](const std::string& message) { lines_.push_back(message); });
  }
  ~HeldNotices() {
    try {
      release();
    } catch (const std::exception&) {
      // Out of memory for a line: the notices are dropped.
    }
  }
  HeldNotices(const HeldNotices&) = delete;
  HeldNotices& operator=(const HeldNotices&) = delete;

  void release() {
    platform::setNoticeWriter(log);
    for (const std::string& line : lines_) {
      log(line);
    }
    lines_.clear();
  }

 private:
  std::vector<std::string> lines_;
};

// The database to record to: --db, else QUILLMERE_DB, else the default one,
// moved once from an earlier version's place (logged when it moved or could
// not move).
std::string databasePathOf(const CollectorOptions& options) {
  if (options.databasePath) {
    return *options.databasePath;
  }
  const auto environment = StoreLocation::processEnvironment();
  if (const auto given = environment.find(std::string(StoreLocation::environmentVariable));
      given != environment.end() && !given->second.empty()) {
    return given->second;
  }
  StoreMove::Outcome outcome = StoreMove::moveDefaultFiles(environment, platform::homeFolder());
  if (!outcome.logLine.empty()) {
    log(outcome.logLine);
  }
  return outcome.databasePath;
}

constexpr std::string_view reportsUnavailableLine =
    "crash reports are not available here: no journal and no report folder can be read";

// The report sampler: the --reports-dir folders, read for every kind of
// report file; else apport's folder, read for its crash files alone, and the
// journals this user may read; none with --no-reports. Either counts only the
// crashes of this user's own processes and of the system's.
std::unique_ptr<DiagnosticReportSampler> makeReportSampler(const CollectorOptions& options) {
  const CrashOwners owners = CrashOwners::ofThisProcess(platform::loginDefsPath);
  if (options.reportDirectories) {
    if (options.reportDirectories->empty()) {
      return nullptr;
    }
    return std::make_unique<DiagnosticReportSampler>(
        *options.reportDirectories, 256, DiagnosticReportSampler::defaultMaxPendingFiles, nullptr, owners);
  }
  return std::make_unique<DiagnosticReportSampler>(DiagnosticReportSampler::defaultDirectories(), 256,
                                                   DiagnosticReportSampler::defaultMaxPendingFiles,
                                                   platform::localJournal(), owners, ReportFiles::apportOnly);
}

// Exits 0 with the paused message when the user's own marker exists.
// Another user's is told once, among the start's notices, and recording goes
// on.
bool pausedAt(const std::string& marker, CollectorPause::Point point) {
  const CollectorPause::Marker found = CollectorPause::markerAt(marker);
  if (found.standing == CollectorPause::Marker::Standing::another) {
    platform::noticeOnce(found.ignoredLine);
  }
  const auto message = CollectorPause::message(found.pauses(), marker, point);
  if (message) {
    log(*message);
  }
  return message.has_value();
}

int run(const CollectorOptions& options) {
  ::umask(077);
  // A write to a closed pipe or past the file-size limit fails with its own
  // error, which the write's caller handles, instead of ending the process.
  for (const int signal : CollectorSignals::ignored()) {
    std::signal(signal, SIG_IGN);
  }
  // What the machine's readers leave out (a desktop entry that is no file,
  // say), and a time zone not understood, go into the log as their own
  // lines, after the version line.
  HeldNotices notices;
  TimeZone::setProblemWriter([](const std::string& message) { platform::noticeOnce(message); });

  if (options.logPath) {
    const auto expanded = CollectorLogFile::expandedPath(*options.logPath, CollectorLogFile::homeDirectory());
    if (!expanded) {
      log("cannot open the log " + *options.logPath +
          ": no home folder (neither $HOME nor the user database names one); logging to stderr instead");
    } else if (const auto error = CollectorLogFile::redirectStandardError(*expanded)) {
      if (CollectorLogFile::isRefused(*error)) {
        // Nothing could be read from such a log, a named pipe's reader could
        // hold the collector up, and another user's file is read by its
        // owner: refused, not worked around.
        return fail("cannot open the log " + *expanded + ": " + error->description() +
                        (CollectorLogFile::isNotRegularFile(*error) ? "; give the path of a regular file with --log"
                                                                    : "; give the path of a file of your own with --log"),
                    CollectorExit::StartFailure::io, options.agent);
      }
      log("cannot open the log " + *expanded + ": " + error->description() + "; logging to stderr instead");
    }
  }
  // The log is trimmed when the first line is written, so that the version
  // line comes before the trim's own line.

  const std::string databasePath = databasePathOf(options);
  const std::string pauseMarker = CollectorPause::markerPath(databasePath);
  if (!options.maintainOnce) {
    // A marker pauses the recording to a Quillmere database: beside another
    // program's file it pauses nothing, and the file is refused as it is
    // without one.
    if (const auto refusal = anotherProgramsFile(databasePath)) {
      return storeRefused(databasePath, *refusal, options.agent);
    }
    if (pausedAt(pauseMarker, CollectorPause::Point::start)) {
      return 0;
    }
  }

  // A process without the descriptors recording needs ends before it makes
  // any file. The loop's own (its event queue, timer and signal pipe) are
  // taken first, before the lock and the store.
  std::optional<asio::io_context> queue;
  if (!options.maintainOnce) {
    if (const auto shortage = ResourceShortage::freeDescriptorShortage(descriptorsToStart)) {
      return fail("cannot start: " + *shortage, CollectorExit::StartFailure::io, options.agent);
    }
    queue.emplace(1);
    const asio::steady_timer timer(*queue);
    const asio::signal_set signals(*queue);
  }

  // The lock opens the database file for writing: a folder, a named pipe or
  // a file that cannot be written is named as such first.
  if (const auto problem = DatabasePathCheck::problem(databasePath, DatabasePathCheck::Use::writing)) {
    return fail("cannot open the store at " + databasePath + ": " + problem->description(),
                CollectorExit::startFailure(*problem), options.agent);
  }

  std::unique_ptr<CollectorLock> lock;
  try {
    lock = CollectorLock::tryAcquire(databasePath);
    if (!lock) {
      if (!options.waitForLock) {
        log("another collector is already recording to " + databasePath);
        return CollectorExit::status(CollectorExit::StartFailure::busy, options.agent);
      }
      log("another collector is recording to " + databasePath + "; waiting for it to stop");
      lock = CollectorLock::acquire(databasePath);
      if (!options.maintainOnce && pausedAt(pauseMarker, CollectorPause::Point::afterWaitingForLock)) {
        return 0;
      }
      log("the other collector stopped; starting");
    }
  } catch (const std::exception& error) {
    return fail(std::string("cannot take the collector lock: ") + error.what(), CollectorExit::startFailure(error),
                options.agent);
  }

  std::unique_ptr<StoreWriter> writer;
  std::optional<int64_t> lastTimestamp;
  try {
    writer = std::make_unique<StoreWriter>(databasePath);
    lastTimestamp = writer->lastTimestamp();
  } catch (const std::exception& error) {
    // A file refused (not ours, damaged) or not opened gets no lock file of
    // this start beside it, and a database this start made (empty, as a
    // full disk leaves it) goes again.
    lock->removeFilesIfMade();
    return storeRefused(databasePath, error, options.agent);
  }

  const auto logIntactCheckCut = [&databasePath, complete = writer->intactCheckComplete()] {
    if (!complete) {
      log("the check of " + databasePath + " at start stopped after " +
          std::to_string(WriterOpenCheck::intactCheckLimit.count() / 1000) +
          " s; the pages it reached are sound (--maintain-once checks the whole file)");
    }
  };
  if (options.maintainOnce) {
    logIntactCheckCut();
    return MaintainOnce::run(*writer, databasePath, options.agent, CollectorServices::machine({}));
  }

  std::unique_ptr<DiagnosticReportSampler> reportSampler = makeReportSampler(options);
  CollectorSamplers samplers(std::move(reportSampler));
  Reading baseline = samplers.read();
  CollectorServices services = CollectorServices::machine([&samplers] { return samplers.read(); });
  // What every reading opens for a moment must be there from the first one.
  if (const auto shortage = services.shortage()) {
    return fail("cannot start: " + *shortage, CollectorExit::StartFailure::io, options.agent);
  }

  auto store = std::make_unique<CollectorStore>(databasePath, std::move(writer), std::move(lock));
  Collector collector(*queue, std::move(store),
                      Collector::Settings{options.intervalSeconds, pauseMarker, options.agent}, std::move(services),
                      std::move(baseline), TimestampSequence{.last = lastTimestamp},
                      RecordBuffer(options.flushEvery, RecordBuffer::defaultCapacity));

  log(std::string(QuillmereInfo::version) + " (build " + ExecutableUUID::current().value_or("unknown") +
      ") recording to " + databasePath + " every " + std::to_string(options.intervalSeconds) +
      " s, writing every " + std::to_string(options.flushEvery) + " record(s)");
  notices.release();
  if (const auto folder = DatabaseFolderOwner::noteFor(databasePath, ::geteuid(), ::getegid())) {
    log("the database's folder " + *folder);
  }
  logIntactCheckCut();
  log(reportFolderLine(samplers.reportSampler()));
  if (const auto* sampler = samplers.reportSampler(); sampler != nullptr && !sampler->available()) {
    log(std::string(reportsUnavailableLine));
  }
  if (!samplers.processSampler().hasCoalitionReader()) {
    log("the kernel's per-app counters are not available; app totals will count sampled processes only");
  }

  asio::post(*queue, [&collector] { collector.start(); });
  try {
    queue->run();
  } catch (const std::exception& error) {
    // A block of the queue failed unforeseen (a resource ran short): the
    // collector writes what it can and ends with one line that says why.
    try {
      collector.stopOnFailure(CollectorExit::failureText(error));
    } catch (const std::exception& again) {
      log("cannot go on: " + CollectorExit::failureText(again));
    }
  }
  return collector.exitStatus().value_or(CollectorExit::status(CollectorExit::StartFailure::io, options.agent));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  CollectorCommand command;
  try {
    command = CollectorArguments::parse(arguments);
  } catch (const CollectorUsageError& error) {
    log(error.message());
    const bool agent = CollectorExit::agentRequested(arguments);
    log(std::string("run 'quillmered --help' for usage") + (agent ? std::string(CollectorExit::agentSuffix) : ""));
    return CollectorExit::status(CollectorExit::StartFailure::usage, agent);
  }
  if (std::holds_alternative<CollectorCommand::Help>(command.value)) {
    std::cout << CollectorArguments::usage() << "\n" << std::flush;
    return 0;
  }
  if (std::holds_alternative<CollectorCommand::Version>(command.value)) {
    std::cout << "quillmered " << QuillmereInfo::version << "\n" << std::flush;
    return 0;
  }
  const CollectorOptions& options = std::get<CollectorCommand::Run>(command.value).options;
  try {
    return run(options);
  } catch (const std::exception& error) {
    // What the start needs and could not get (file descriptors, memory):
    // one line, never an abort.
    return fail("cannot start: " + CollectorExit::failureText(error), CollectorExit::StartFailure::io, options.agent);
  }
}
