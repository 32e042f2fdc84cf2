#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/TimeZone.h"
#include "core/reader/BatteryDrawHistory.h"
#include "core/reader/BatteryStatus.h"
#include "core/reader/BatteryUsage.h"
#include "core/reader/MinutePeriod.h"
#include "core/reader/QueryResult.h"
#include "core/reader/StoreSchema.h"
#include "core/reader/StoreSummary.h"
#include "core/reader/Timeline.h"
#include "core/reader/UsageReport.h"
#include "core/reader/UsageTotalsCache.h"
#include "core/recording/IntervalRecord.h"
#include "core/storage/Connection.h"
#include "core/storage/FileIdentity.h"
#include "core/storage/MinuteTotals.h"
#include "core/storage/ReadOnlyOpen.h"

// The read side of the collector database. It opens the file read-only,
// checks that it is the collector's own database in a schema version this
// program reads, and answers questions on its one connection. It never
// writes, creates, migrates or repairs the file. One reader belongs to one
// thread at a time (its connection has no SQLite mutex); concurrent callers
// open one reader each.
class StoreReader {
 public:
  // Limits set on the connection after opening.
  static constexpr int attachedLimit = 0;
  static constexpr int lengthLimitBytes = 16 * 1024 * 1024;
  static constexpr int sqlLengthLimitBytes = 100000;
  // The time limit of the guarded query after opening.
  static constexpr double defaultQueryTimeLimitSeconds = 3.0;
  // The time limit of every other question after opening.
  static constexpr std::chrono::milliseconds defaultReadTimeLimit = ReadOnlyOpen::readTimeLimit;

  // Opens the database at `path`. Throws StoreError: `invalidArgument` for
  // an empty path, `databaseNotFound` when nothing is at the path (nothing is
  // created), `notAQuillmereDatabase` for another program's or an
  // unmigrated file or one whose schema is not the one our migrations build
  // at its version (checked before any row is read),
  // `unsupportedSchemaVersion` for a newer one, `sqlite` or `fileSystem` for
  // other failures; `sqlite` 11 for a damaged header or a
  // file cut short and, given `intactCheckLimit`, for a damaged page that
  // SQLite's quick check finds within that time (WriterOpenCheck's rule).
  // A file refused at a check made before its "-wal" and "-shm" would be
  // made gets neither.
  explicit StoreReader(std::string path, std::optional<std::chrono::milliseconds> intactCheckLimit = std::nullopt);
  ~StoreReader();
  StoreReader(const StoreReader&) = delete;
  StoreReader& operator=(const StoreReader&) = delete;

  // The path exactly as the caller gave it.
  const std::string& path() const { return path_; }
  ReadOnlyOpen::Mode openMode() const { return openMode_; }
  // The owner of the database file, where it is another user than the one
  // this process runs as (root reading a user's database in that user's
  // home); none for the user's own, and where the path no longer showed the
  // file that was opened.
  std::optional<uid_t> otherOwner() const { return otherOwner_; }
  double queryTimeLimitSeconds() const { return queryTimeLimitSeconds_; }
  // The guarded query's time limit; 0 or less stops a statement at its first
  // progress check. A limit that is not a finite number is refused
  // (`invalidArgument`); one too large for the clock is clamped.
  void setQueryTimeLimitSeconds(double seconds);
  // The time the statements of one question (one read transaction) may run
  // together: past it the question stops with `queryTimedOut` carrying the
  // limit. Extra connections of the question stop at the same moment.
  std::chrono::milliseconds readTimeLimit() const { return readTimeLimit_; }
  void setReadTimeLimit(std::chrono::milliseconds limit) { readTimeLimit_ = limit; }

  // The totals of completed hours that usage reports keep, so that a repeated
  // report reads only the partial hours at its ends. A new reader has a cache
  // of its own; a caller that opens readers again and again can hand each the
  // same one. None turns keeping off.
  void setUsageTotalsCache(std::shared_ptr<UsageTotalsCache> cache) { usageTotalsCache_ = std::move(cache); }
  const std::shared_ptr<UsageTotalsCache>& usageTotalsCache() const { return usageTotalsCache_; }

  // How many read-only connections, this reader's included, long scans may
  // read with at once; 1 reads everything on this reader's connection. 0,
  // the default (and any value below 1), chooses at each question by the
  // machine (SnapshotWorkers::connectionsFor).
  void setScanConnections(int count) { scanConnections_ = count < 1 ? 0 : count; }
  int scanConnections() const { return scanConnections_; }

  // What the constructor's quick check found of a file it let pass: whether
  // it ran to the file's end within its limit, and how long it ran. None
  // when the reader was opened without one.
  struct IntactCheck {
    bool complete = false;
    std::chrono::nanoseconds time{0};
  };
  const std::optional<IntactCheck>& intactCheck() const { return intactCheck_; }

  // Closes the connection at once; every later question fails with `closed`.
  void close();
  bool isOpen() const { return connection_->isOpen(); }

  // What the database holds and how big it is.
  StoreSummary summary();

  // The stored minute records with since < ts <= until, in ts order, each
  // complete as stored. The arguments are not checked: since at or after
  // until gives an empty list. Rolled-up periods have no records.
  std::vector<IntervalRecord> intervalRecords(int64_t since, int64_t until);

  // The database's own DDL and the database guide.
  StoreSchema schema();

  // One read-only statement from outside, under the guard's fences (see
  // QueryGuard), with at most `maxRows` rows. The only question that runs
  // without BEGIN and COMMIT: the statement is its own read transaction.
  QueryResult query(std::string_view sql, int64_t maxRows);

  // How far back the battery status looks for samples (16 days).
  static constexpr int64_t batteryStatusLookbackSeconds = 16 * 86400;

  // Battery, power source and the latest run on battery as of `at`, from the
  // minute samples of the 16 days before it.
  BatteryStatus batteryStatus(int64_t at);

  // The recent and usual battery draw as of `at`, from the minute samples of
  // the 14 days before it.
  BatteryDrawHistory batteryDrawHistory(int64_t at);

  // What used the battery in (since, until], from the minute rows. Throws
  // `invalidArgument` unless 0 <= since < until.
  BatteryUsage batteryUsage(int64_t since, int64_t until);

  // What used the machine in (since, until], across the daily, hourly and
  // minute tiers; every list is cut to `limit` entries after ranking.
  // Throws `invalidArgument` unless 0 <= since < until and limit >= 0.
  UsageReport usageReport(int64_t since, int64_t until, int64_t limit);

  // One period of usageReports: (since, until].
  struct Period {
    int64_t since = 0;
    int64_t until = 0;
    friend bool operator==(const Period&, const Period&) = default;
  };

  // The usage reports of several periods, each what usageReport(since,
  // until, limit) gives, in the periods' order and in one read transaction:
  // with the usage totals cache, the minute rows are read in one pass over
  // them all instead of a scan per period (an hour several periods hold is
  // read once). Periods may overlap. Throws what usageReport throws for the
  // first period it refuses, before anything is read.
  std::vector<UsageReport> usageReports(const std::vector<Period>& periods, int64_t limit);

  // A scan of the caller's own over the reports' snapshot: see below.
  using Alongside =
      std::function<void(Connection& connection, const MinutePeriod::Setup& setup, MinutePeriod::FedStretches& fed)>;

  // usageReports with `alongside` run once inside the same read transaction,
  // on the reader's connection with the setup of the reports' extra
  // connections, once the minute stretches the reports lack are known and
  // before their process rows are read: the process rows it reads anyway
  // can feed them (MinutePeriod::FedStretches), and those rows are then not
  // read again. The reports are the same to the bit as without it.
  std::vector<UsageReport> usageReports(const std::vector<Period>& periods, int64_t limit,
                                        const Alongside& alongside);

  // Reads into the usage totals cache the hours of (since, until] that
  // usageReport(since, until, ...) would keep there and the cache lacks, at
  // most `mostHours` of them, the oldest first, without making the report,
  // so that a report asked later reads only what changed since; the number
  // of hours read (none without a cache, and none where it holds them all).
  // Throws `invalidArgument` unless 0 <= since < until.
  size_t keepUsageHours(int64_t since, int64_t until, size_t mostHours);

  // (since, until] in buckets of `bucketSeconds` that follow the local days
  // and clock times of `timeZone`. Throws `invalidArgument` unless
  // 0 <= since < until and 0 < bucketSeconds <= the period rounded up to
  // whole days. With `TimelineTops::unnamed` no bucket names a top process
  // or app, and no process or app row is read.
  Timeline timeline(int64_t since, int64_t until, int64_t bucketSeconds, const TimeZone& timeZone,
                    TimelineTops tops = TimelineTops::named);

  // Runs `body` on the connection as one read transaction: BEGIN, the body,
  // then COMMIT whether the body succeeded or not. An error of COMMIT is
  // dropped; the body's error is thrown. Every statement of the body reads
  // the same snapshot, within the read time limit. Questions of the reader
  // are built on this.
  template <typename Body>
  std::invoke_result_t<Body&, Connection&> readTransaction(Body&& body) {
    Connection& connection = *connection_;
    const auto bounded = [&]() -> std::invoke_result_t<Body&, Connection&> {
      const Connection::DeadlineScope deadline(connection, Connection::Deadline::after(readTimeLimit_));
      return body(connection);
    };
    connection.execute("BEGIN");
    if constexpr (std::is_void_v<std::invoke_result_t<Body&, Connection&>>) {
      try {
        bounded();
      } catch (...) {
        endReadTransaction();
        throw;
      }
      endReadTransaction();
    } else {
      try {
        auto result = bounded();
        endReadTransaction();
        return result;
      } catch (...) {
        endReadTransaction();
        throw;
      }
    }
  }

  // The connection, for questions built in other files. Closed after close().
  Connection& connection() { return *connection_; }

 private:
  // COMMIT, dropping its error; a transaction that survives a failed COMMIT
  // is rolled back so the next question can begin its own.
  void endReadTransaction() noexcept;

  // The usage reports' minute totals of each period: one pass per period on this
  // reader's connection, or hour by hour with the cache and extra
  // connections, the periods' hours read together.
  std::vector<MinuteTotals> minuteTotals(Connection& connection, const std::vector<MinutePeriod::Period>& periods,
                                         const std::unordered_set<int64_t>& nonUserGroupIDs,
                                         const Alongside& alongside);

  // The usage reports of `periods` (already checked), inside the caller's
  // read transaction.
  std::vector<UsageReport> reportsIn(Connection& connection, const std::vector<Period>& periods, int64_t limit,
                                     const Alongside& alongside);

  std::string path_;
  std::shared_ptr<Connection> connection_;
  ReadOnlyOpen::Mode openMode_ = ReadOnlyOpen::Mode::shared;
  double queryTimeLimitSeconds_ = defaultQueryTimeLimitSeconds;
  std::chrono::milliseconds readTimeLimit_ = defaultReadTimeLimit;
  // The file the connection was opened on, for checking extra connections.
  std::optional<FileIdentity> file_;
  std::optional<uid_t> otherOwner_;
  std::shared_ptr<UsageTotalsCache> usageTotalsCache_;
  int scanConnections_ = 0;
  std::optional<IntactCheck> intactCheck_;
};
