#include "core/reader/StoreReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <optional>
#include <utility>

#include "base/Numeric.h"
#include "core/reader/BoundedFormat.h"
#include "core/reader/DatabaseGuide.h"
#include "core/reader/QueryGuard.h"
#include "core/reader/SnapshotWorkers.h"
#include "core/storage/CollectorSchema.h"
#include "core/storage/DatabaseIdentity.h"
#include "core/storage/DatabasePathCheck.h"
#include "core/storage/IntervalRecordLoader.h"
#include "core/storage/Statement.h"
#include "core/storage/StoredRowReaders.h"
#include "core/storage/WriterOpenCheck.h"

namespace {

bool pathExists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

bool isCantOpen(const StoreError& error) { return error.is<StoreError::Sqlite>() && (error.sqliteCode() & 0xFF) == SQLITE_CANTOPEN; }

// The checks that refuse a file, on a connection to it: a damaged header or
// a file cut short, a file that is not the collector's database at a version
// this program reads (an empty one included) and, given a limit, a damaged
// page that SQLite's quick check finds within it. Adds the quick check's
// time, where one was asked for, to `check`; returns whether it ran to its end.
bool requireReadable(Connection& connection, const std::string& path,
                     std::optional<std::chrono::milliseconds> intactLimit, StoreReader::IntactCheck& check) {
  const WriterOpenCheck::Verdict verdict =
      WriterOpenCheck::check(connection, path, CollectorSchema::identity, intactLimit);
  if (verdict.schemaVersion <= 0) {
    throw StoreError::notAQuillmereDatabase(path);
  }
  check.time += verdict.intactCheckTime;
  check.complete = !intactLimit || verdict.intactCheckComplete;
  return check.complete;
}

// Chooses the mode and opens; the mode is chosen afresh for each attempt. A
// file refused before its companions are made gets none (ReadOnlyOpen::mode);
// `checkedAlone` tells whether the checks, the quick check to its end, ran on
// the file alone.
std::pair<std::shared_ptr<Connection>, ReadOnlyOpen::Mode> openOnce(
    const std::string& path, std::optional<std::chrono::milliseconds> intactLimit, bool& checkedAlone,
    StoreReader::IntactCheck& check) {
  checkedAlone = false;
  const ReadOnlyOpen::Mode mode =
      ReadOnlyOpen::mode(path, CollectorSchema::identity, [&](Connection& connection) {
        checkedAlone = requireReadable(connection, path, intactLimit, check);
      });
  return {ReadOnlyOpen::open(path, mode), mode};
}

std::pair<std::shared_ptr<Connection>, ReadOnlyOpen::Mode> openWithRetry(
    const std::string& path, std::optional<std::chrono::milliseconds> intactLimit, bool& checkedAlone,
    StoreReader::IntactCheck& check) {
  try {
    return openOnce(path, intactLimit, checkedAlone, check);
  } catch (const StoreError& error) {
    if (!isCantOpen(error)) {
      throw;
    }
  }
  // The file may have been replaced between the mode choice and the open
  // (the collector renames and recreates it); one more attempt settles it.
  try {
    return openOnce(path, intactLimit, checkedAlone, check);
  } catch (const StoreError& error) {
    if (isCantOpen(error) && !pathExists(path)) {
      throw StoreError::databaseNotFound(path);
    }
    throw;
  }
}

// The value of a pragma that reads one integer, or none when it gives no row.
std::optional<int64_t> pragmaValue(Connection& connection, const std::string& pragma) {
  Statement statement = connection.prepare("PRAGMA " + pragma);
  if (!statement.step()) {
    return std::nullopt;
  }
  return statement.int64(0);
}

uint64_t fileSize(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || status.st_size < 0) {
    return 0;
  }
  return static_cast<uint64_t>(status.st_size);
}

uint64_t nonNegative(std::optional<int64_t> value) { return value && *value > 0 ? static_cast<uint64_t>(*value) : 0; }

}  // namespace

StoreReader::StoreReader(std::string path, std::optional<std::chrono::milliseconds> intactCheckLimit)
    : path_(std::move(path)) {
  if (path_.empty()) {
    throw StoreError::invalidArgument("empty database path");
  }
  // First: a path behind a closed folder says so rather than "not found".
  DatabasePathCheck::require(path_, DatabasePathCheck::Use::reading);
  if (!pathExists(path_)) {
    throw StoreError::databaseNotFound(path_);
  }
  const std::optional<FileIdentity> before = FileIdentity::ofPath(path_);
  bool checkedAlone = false;
  IntactCheck check;
  auto [connection, mode] = openWithRetry(path_, intactCheckLimit, checkedAlone, check);
  openMode_ = mode;
  if (!connection->isOpen()) {
    throw StoreError::closed();
  }
  sqlite3* handle = connection->handle();
  sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, attachedLimit);
  sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, lengthLimitBytes);
  sqlite3_limit(handle, SQLITE_LIMIT_SQL_LENGTH, sqlLengthLimitBytes);
  if (const int result = BoundedFormat::install(handle); result != SQLITE_OK) {
    throw connection->error(result);
  }

  // On a throw the connection goes away with this frame, which closes it.
  // The checks again, under SQLite's locks and with the log's content; the
  // quick check only where it did not run to its end on the file alone.
  requireReadable(*connection, path_, checkedAlone ? std::nullopt : intactCheckLimit, check);
  if (intactCheckLimit) {
    intactCheck_ = check;
  }
  connection_ = std::move(connection);
  // Known only when the path showed the same file before and after opening;
  // extra connections are used only for a known file.
  struct stat status {};
  const bool seen = ::stat(path_.c_str(), &status) == 0;
  file_ = FileIdentity::ofPath(path_) == before ? before : std::nullopt;
  if (file_ && seen && status.st_uid != ::geteuid()) {
    otherOwner_ = status.st_uid;
  }
  usageTotalsCache_ = std::make_shared<UsageTotalsCache>();
}

StoreReader::~StoreReader() = default;

void StoreReader::close() { connection_->close(); }

void StoreReader::setQueryTimeLimitSeconds(double seconds) {
  if (!std::isfinite(seconds)) {
    throw StoreError::invalidArgument("the query time limit must be a finite number of seconds");
  }
  queryTimeLimitSeconds_ = seconds;
}

QueryResult StoreReader::query(std::string_view sql, int64_t maxRows) {
  return QueryGuard::run(*connection_, sql, maxRows, queryTimeLimitSeconds_);
}

void StoreReader::endReadTransaction() noexcept {
  try {
    connection_->execute("COMMIT");
  } catch (...) {
    sqlite3* handle = connection_->handle();
    if (handle != nullptr && sqlite3_get_autocommit(handle) == 0) {
      sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
    }
  }
}

StoreSummary StoreReader::summary() {
  return readTransaction([this](Connection& connection) {
    StoreSummary summary;
    summary.path = path_;

    Statement samples = connection.prepare("SELECT count(*), min(ts), max(ts), total(interval_s) FROM sample");
    samples.step();
    const int64_t sampleCount = samples.int64(0);
    const std::optional<int64_t> firstTs = samples.optionalInt64(1);
    const std::optional<int64_t> lastTs = samples.optionalInt64(2);
    const double sampleSeconds = samples.real(3);

    summary.schemaVersion = StoredRowReaders::storedSchemaVersion(connection).value_or(0);
    if (summary.schemaVersion >= 6) {
      for (const auto& [tier, table] : {std::pair{StoreTier::day, "daily"}, std::pair{StoreTier::hour, "hourly"}}) {
        Statement rollup = connection.prepare(
            std::string("SELECT count(*), total(samples), min(period_start), max(period_end), total(interval_s)\n"
                        "FROM sample_") +
            table);
        rollup.step();
        const int64_t rows = rollup.int64(0);
        if (rows >= 1) {
          summary.tiers.push_back(TierSpan{tier, rows, Numeric::clampToInt64(rollup.real(1)), rollup.real(4),
                                           rollup.int64(2), rollup.int64(3)});
        }
      }
      summary.maintenance = MaintenanceProgress::load(connection);
    }
    if (sampleCount >= 1) {
      summary.tiers.push_back(
          TierSpan{StoreTier::minute, sampleCount, sampleCount, sampleSeconds, firstTs.value_or(0), lastTs.value_or(0)});
    }

    const uint64_t pageSize = nonNegative(pragmaValue(connection, "page_size"));
    const uint64_t freePages = nonNegative(pragmaValue(connection, "freelist_count"));
    summary.freeBytes = Numeric::saturatingMultiply(pageSize, freePages);

    summary.sampleCount = sampleCount;
    summary.firstSampleAt = firstTs;
    summary.lastSampleAt = lastTs;
    summary.sizeBytes = Numeric::saturatingAdd(fileSize(path_), fileSize(path_ + "-wal"));
    return summary;
  });
}

StoreSchema StoreReader::schema() {
  return readTransaction([](Connection& connection) {
    StoreSchema schema;
    Statement definitions = connection.prepare("SELECT sql FROM sqlite_schema WHERE sql IS NOT NULL ORDER BY rowid");
    while (definitions.step()) {
      if (!schema.ddl.empty()) {
        schema.ddl += "\n\n";
      }
      // Invalid UTF-8 is repaired by the statement's text reader.
      schema.ddl += definitions.text(0) + ";";
    }
    schema.version = StoredRowReaders::storedSchemaVersion(connection).value_or(0);
    schema.guide = std::string(DatabaseGuide::text());
    return schema;
  });
}

std::vector<IntervalRecord> StoreReader::intervalRecords(int64_t since, int64_t until) {
  return readTransaction(
      [&](Connection& connection) { return IntervalRecordLoader::loadIntervalRecords(connection, since, until); });
}
