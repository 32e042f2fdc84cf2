// Maintenance of the store writer: steps under the retention policy, runs of
// steps, WAL checkpoints and compaction. Everything runs on the writer's
// connection, on the caller's queue, one step (one transaction) at a time.

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Numeric.h"
#include "base/TimeZone.h"
#include "core/storage/StoreWriter.h"

namespace {

constexpr int64_t hour = 3600;
constexpr uint64_t nanosecondsPerSecond = 1'000'000'000;
// Busy timeout for the truncating checkpoint tried between maintenance steps; it is kept short so
// waiting on readers does not stall the run.
constexpr int checkpointBusyTimeoutMs = 100;
// Busy timeout for the checkpoint after VACUUM, which has the whole rewritten file in the WAL to
// move.
constexpr int vacuumCheckpointBusyTimeoutMs = 1000;
// Sleep between failed checkpoint attempts in maintain: 0.1 s.
constexpr useconds_t checkpointPauseMicroseconds = 100'000;

// The uptime clock: stops while the machine sleeps.
uint64_t uptimeNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // For example, tv_sec 5 and tv_nsec 250000000 give 5250000000.
  return static_cast<uint64_t>(now.tv_sec) * nanosecondsPerSecond + static_cast<uint64_t>(now.tv_nsec);
}

int64_t pragmaValue(Connection& connection, const char* sql) {
  Statement statement = connection.prepare(sql);
  return statement.step() ? statement.int64(0) : 0;
}

}  // namespace

// Puts back the connection's normal busy timeout after a checkpoint lowered it. It is noexcept so
// the catch paths can call it before rethrowing, and it does nothing once the connection is
// closed.
void StoreWriter::restoreBusyTimeout() noexcept {
  if (connection_ && connection_->isOpen()) {
    sqlite3_busy_timeout(connection_->handle(), busyTimeoutMs);
  }
}

MaintenanceStep StoreWriter::maintenanceStep(int64_t now, const RetentionPolicy& retention, const TimeZone& timeZone,
                                             int64_t maxHours) {
  if (isClosed()) {
    throw StoreError::closed();
  }
  // IMMEDIATE takes the write lock at once, so no other writer can change the progress row or the
  // sample rows between this read and the writes below.
  connection_->execute("BEGIN IMMEDIATE");
  try {
    const MaintenanceProgress progress = MaintenanceProgress::load(*connection_);
    int64_t newestSample = 0;
    {
      Statement newest = connection_->prepare("SELECT max(ts) FROM sample");
      if (newest.step()) {
        // max() over an empty table gives NULL, which counts as 0.
        newestSample = newest.optionalInt64(0).value_or(0);
      }
    }
    // Ages count back from the newest sample, never from after `now`, and
    // never from before what is already rolled up.
    const int64_t newest = std::min(now, std::max(newestSample, progress.minutesRolledThrough));
    // The cutoff is floored to a whole hour. For newest 10000 and 3600 s of minute detail, (10000
    // - 3600) / 3600 floors to 1, so the cutoff is 3600.
    const int64_t cutoff = Numeric::saturatingMultiply(
        Numeric::floorDiv(Numeric::saturatingSubtract(newest, retention.minuteDetailSeconds), hour), hour);
    // Each step does one kind of work. Minutes are rolled first, so a day is rolled only once no
    // hour before the cutoff is left in minutes. A maxHours below 1 counts as 1.
    if (const auto step = rollUpMinutes(progress, cutoff, std::max<int64_t>(maxHours, 1))) {
      connection_->execute("COMMIT");
      // The cached copy changes only after COMMIT has succeeded.
      minutesRolledThrough_ = std::get<MaintenanceStep::RolledMinutes>(step->value).through;
      return *step;
    }
    if (const auto step =
            rollUpDay(progress, Numeric::saturatingSubtract(newest, retention.hourlySeconds), timeZone)) {
      connection_->execute("COMMIT");
      return *step;
    }
    {
      // An idle step only records when maintenance last found nothing to do.
      Statement update = connection_->prepare("UPDATE rollup_progress SET maintained_at = ?1 WHERE id = 1");
      update.bindInt64(now, 1);
      update.step();
    }
    connection_->execute("COMMIT");
    return MaintenanceStep::idle();
  } catch (...) {
    rollBackIfInTransaction();
    try {
      // Reloads the cached value from the database so that it matches what the rollback left. This
      // also covers a COMMIT that threw after the roll-up work.
      minutesRolledThrough_ = MaintenanceProgress::load(*connection_).minutesRolledThrough;
    } catch (const StoreError&) {
      // The copy stays as it was; the error that ended the step is the one thrown.
    }
    throw;
  }
}

MaintenanceSummary StoreWriter::maintain(int64_t now, const RetentionPolicy& retention, const TimeZone& timeZone,
                                         int64_t maxHours, uint64_t deadline, double pauseLimitSeconds) {
  // Negative limits count as 0. Seconds become nanoseconds, so 0.5 gives 500000000.
  const double limitNanoseconds = std::max(pauseLimitSeconds, 0.0) * static_cast<double>(nanosecondsPerSecond);
  // 2^64 is exact as a double; the limit must also fit when added to the clock.
  if (!std::isfinite(limitNanoseconds) || limitNanoseconds >= 18446744073709551616.0) {
    throw StoreError::invalidArgument("pause limit out of range");
  }
  const uint64_t pauseLimit = static_cast<uint64_t>(limitNanoseconds);
  // The limit must also fit when added to the current uptime, so that the pause window computed
  // below cannot wrap.
  if (pauseLimit > std::numeric_limits<uint64_t>::max() - uptimeNanoseconds()) {
    throw StoreError::invalidArgument("pause limit out of range");
  }

  MaintenanceSummary summary;
  // Each pass runs one step in its own transaction. The same `now` is used for every step of the
  // run, and the run ends on an idle step or at the deadline.
  for (;;) {
    const uint64_t start = uptimeNanoseconds();
    const MaintenanceStep step = maintenanceStep(now, retention, timeZone, maxHours);
    summary.longestStepSeconds = std::max(summary.longestStepSeconds,
                                          static_cast<double>(uptimeNanoseconds() - start) / nanosecondsPerSecond);
    summary.add(step);
    if (step.isIdle()) {
      return summary;
    }
    // The deadline is read on the same uptime clock, in nanoseconds. Reaching it leaves unfinished
    // work for a later run.
    if (uptimeNanoseconds() >= deadline) {
      summary.finished = false;
      return summary;
    }
    // Between steps, the truncating checkpoint is retried until it succeeds or the pause limit
    // runs out. With a limit of 0 it is tried once and there is no sleep.
    const uint64_t pausesUntil = Numeric::saturatingAdd(uptimeNanoseconds(), pauseLimit);
    while (!checkpoint(checkpointWALLimitBytes, checkpointBusyTimeoutMs) && uptimeNanoseconds() < pausesUntil) {
      summary.pauses = Numeric::saturatingAdd(summary.pauses, int64_t{1});
      usleep(checkpointPauseMicroseconds);
    }
  }
}

// Returns true when the WAL is already within walLimitBytes, when the database is not in WAL mode,
// or when the truncation completed. Returns false when readers kept the truncation from finishing.
bool StoreWriter::checkpoint(int64_t walLimitBytes, int busyTimeoutMilliseconds) {
  if (isClosed()) {
    throw StoreError::closed();
  }
  int64_t frames = 0;
  {
    // A passive checkpoint copies what it can without waiting for anyone. Its column 1 is the
    // number of frames in the WAL, and -1 when the database is not in WAL mode.
    Statement passive = connection_->prepare("PRAGMA wal_checkpoint(PASSIVE)");
    if (!passive.step()) {
      return true;
    }
    frames = passive.int64(1);
    // Resets the statement so it is no longer running when the truncating checkpoint starts.
    passive.reset();
  }
  if (frames < 0) {
    return true;  // not in WAL mode
  }
  // Frame headers are not counted.
  const int64_t walBytes = Numeric::saturatingMultiply(frames, pragmaValue(*connection_, "PRAGMA page_size"));
  if (walBytes <= walLimitBytes) {
    return true;
  }
  if (!connection_->isOpen()) {
    throw StoreError::closed();
  }
  // A short timeout bounds how long the truncation waits for readers.
  sqlite3_busy_timeout(connection_->handle(), busyTimeoutMilliseconds);
  try {
    Statement truncate = connection_->prepare("PRAGMA wal_checkpoint(TRUNCATE)");
    // Column 0 is the busy flag, so 0 means the truncation finished.
    const bool done = truncate.step() && truncate.int64(0) == 0;
    restoreBusyTimeout();
    return done;
  } catch (...) {
    restoreBusyTimeout();
    throw;
  }
}

// Unlike checkpoint, this always truncates, and it throws on any failure instead of returning
// false.
void StoreWriter::checkpointTruncate(int busyTimeoutMilliseconds) {
  if (isClosed() || !connection_->isOpen()) {
    throw StoreError::closed();
  }
  sqlite3_busy_timeout(connection_->handle(), busyTimeoutMilliseconds);
  try {
    connection_->execute("PRAGMA wal_checkpoint(TRUNCATE)");
  } catch (...) {
    restoreBusyTimeout();
    throw;
  }
  restoreBusyTimeout();
}

// Returns the database size in bytes before and after VACUUM, or none when compaction is not due.
std::optional<std::pair<int64_t, int64_t>> StoreWriter::compact(int64_t minimumFreeBytes) {
  if (isClosed()) {
    throw StoreError::closed();
  }
  const int64_t pageSize = pragmaValue(*connection_, "PRAGMA page_size");
  const int64_t pageCount = pragmaValue(*connection_, "PRAGMA page_count");
  const int64_t freePages = pragmaValue(*connection_, "PRAGMA freelist_count");
  if (!compactionIsDue(pageSize, pageCount, freePages, minimumFreeBytes)) {
    return std::nullopt;
  }
  connection_->execute("VACUUM");
  // The rewritten pages leave the WAL.
  checkpointTruncate(vacuumCheckpointBusyTimeoutMs);
  // The first size uses the page count read before VACUUM; the second reads page_count again after
  // it.
  return std::pair{Numeric::saturatingMultiply(pageCount, pageSize),
                   Numeric::saturatingMultiply(pragmaValue(*connection_, "PRAGMA page_count"), pageSize)};
}

// For example, with page size 4096, 1000 pages, 600 free pages and a 1 MiB minimum: 600 × 4096 =
// 2457600 meets the minimum, and 1000 < 1200, so compaction is due. With 500 free pages, 1000 <
// 1000 is false.
bool StoreWriter::compactionIsDue(int64_t pageSize, int64_t pageCount, int64_t freePages, int64_t minimumFreeBytes) {
  if (Numeric::saturatingMultiply(freePages, pageSize) < minimumFreeBytes) {
    return false;
  }
  // The free pages must be more than half of all pages.
  return pageCount < Numeric::saturatingMultiply(freePages, int64_t{2});
}
