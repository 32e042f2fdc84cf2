#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/recording/IntervalRecord.h"
#include "core/sampling/ProcessGroup.h"
#include "core/sampling/SimulatorDevice.h"
#include "core/storage/Connection.h"
#include "core/storage/FileIdentity.h"
#include "core/storage/MaintenanceFailurePoint.h"
#include "core/storage/MaintenanceProgress.h"
#include "core/storage/MaintenanceStep.h"
#include "core/storage/RetentionPolicy.h"
#include "core/storage/Statement.h"

// The collector database's only writer. Opening creates the file and its
// folder when missing, checks that the file is ours, switches it to WAL and
// applies the missing migrations; then batches of interval records are
// stored, one IMMEDIATE transaction each, through prepared statements, with
// the ids of process names and app groups cached in memory. The identities of
// the file and its "-wal" and "-shm" companions are kept, so that a file
// replaced underneath can be abandoned without harming the new one.
//
// One instance per open file, used by one thread or serial queue at a time.
// Every operation throws StoreError unless said otherwise. Every check that
// may refuse the file (cut short, damaged, another program's, a newer schema)
// runs before anything could write it.
class TimeZone;

class StoreWriter {
 public:
  // The prepared statements, in this order.
  struct Statements {
    Statement begin;
    Statement commit;
    Statement rollback;
    Statement insertSample;
    Statement selectName;
    Statement insertName;
    Statement selectGroup;
    Statement insertGroup;
    Statement renameGroup;
    Statement upsertDevice;
    Statement insertUsage;
    Statement insertGroupUsage;
    Statement insertSleepBlocker;
    Statement insertDiagnosticReport;
  };

  // A group's row id and the group as that row was last written.
  struct GroupEntry {
    int64_t id = 0;
    ProcessGroup stored;
  };

  inline static constexpr int busyTimeoutMs = 5000;

  // Opens (creating when missing) the database at `path`. `notAQuillmereDatabase`,
  // `unsupportedSchemaVersion` and an `sqlite` error whose low 8 bits are 26
  // mean the file must not be written to; every failure leaves no open
  // connection behind.
  explicit StoreWriter(std::string path);
  // Closes the writer.
  ~StoreWriter();
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;

  // Stores the batch whole or not at all. `invalidRecord` and
  // `conflictingRecord` carry the timestamp of the record that caused them,
  // and a record the database refuses while it is written is reported as that
  // record's `invalidRecord`, so the caller can drop that record alone and
  // offer the rest again. A record already stored with the same content is
  // accepted without writing. A closed writer throws `closed`.
  void append(const std::vector<IntervalRecord>& records);

  // Writes the devices with non-empty UDIDs in one transaction, keeping a
  // stored name, model or runtime where the new one is absent and never
  // moving `seen_at` back. Does nothing on a closed writer or an empty list.
  void storeDevices(const std::vector<SimulatorDevice>& devices, int64_t seenAt);

  // The larger of the newest stored sample time and the minutes rolled
  // through; none when there are no samples and nothing was rolled up.
  std::optional<int64_t> lastTimestamp();

  // The stored sample timestamps on either side of an instant: the newest
  // at or before it and the oldest after it.
  struct StampsAround {
    std::optional<int64_t> atOrBefore;
    std::optional<int64_t> after;
  };
  StampsAround stampsAround(int64_t instant);
  // Where the run of stored sample timestamps after an instant ends, each
  // within `gap` seconds of the one before: none when no sample lies within
  // `gap` seconds after the instant, else the first one after it that no
  // sample follows within `gap` seconds.
  std::optional<int64_t> runEndAfter(int64_t instant, int64_t gap);
  // Where the newest run of stored sample timestamps begins, each within
  // `gap` seconds of the one before, when that is after `since` and a
  // sample or the end of the minutes rolled up lies more than `gap` seconds
  // before it; else none.
  std::optional<int64_t> runStartAfter(int64_t since, int64_t gap);

  // Finalizes the statements and closes the connection. Never fails; a
  // second call does nothing.
  void close() noexcept;
  // Closes without touching a file that now stands at the path: the
  // companions are kept by SQLite and removed only when they are still the
  // ones seen at open.
  void abandon() noexcept;

  // What became of the path since opening.
  StorePathState pathState() const;

  bool isClosed() const { return !statements_.has_value(); }
  const std::string& path() const { return path_; }
  const std::optional<FileIdentity>& fileIdentity() const { return fileIdentity_; }
  // False when the quick check at open ran out of its time limit before the
  // end of a large file (the pages it reached were sound).
  bool intactCheckComplete() const { return intactCheckComplete_; }
  // The schema versions this open applied, in order.
  const std::vector<int64_t>& appliedMigrations() const { return appliedMigrations_; }

  // The read-write connection, for the maintenance that runs on it.
  const std::shared_ptr<Connection>& connection() const { return connection_; }
  // Minute rows at or before this second were rolled up: read at open, moved by maintenance.
  int64_t minutesRolledThrough() const { return minutesRolledThrough_; }
  void setMinutesRolledThrough(int64_t value) { minutesRolledThrough_ = value; }
  // None in normal operation; set by tests of maintenance.
  std::optional<MaintenanceFailurePoint> maintenanceFailurePoint() const { return maintenanceFailurePoint_; }
  void setMaintenanceFailurePoint(std::optional<MaintenanceFailurePoint> point) { maintenanceFailurePoint_ = point; }
  // The `seen_at` given to devices: the record being written, or the time given to storeDevices.
  int64_t currentTimestamp() const { return currentTimestamp_; }

  // Maintenance (StoreWriterMaintenance.cpp, roll-ups in StoreWriterRollups.cpp).
  // WAL size above which a checkpoint truncates.
  inline static constexpr int64_t checkpointWALLimitBytes = 8388608;
  // Free space below which compaction does nothing.
  inline static constexpr int64_t compactMinimumFreeBytes = 33554432;
  // Hours of minute rows one step may roll.
  inline static constexpr int64_t maintenanceHoursPerStep = 6;

  // One IMMEDIATE transaction that rolls up to maxHours (at least 1) whole
  // hours of minute rows older than the retention's minute window, else one
  // local day of hourly rows older than its hourly window, else notes `now`
  // as `maintained_at`. Ages count back from the newest sample, never from
  // after `now`. A failed step rolls back whole and leaves the database as it
  // was; a closed writer throws `closed`.
  MaintenanceStep maintenanceStep(int64_t now, const RetentionPolicy& retention, const TimeZone& timeZone,
                                  int64_t maxHours);

  // Runs steps with the same arguments until one is idle or the uptime clock
  // (nanoseconds) reaches `deadline`, truncating the WAL between steps when it
  // passed 8 MiB and pausing 100 ms at a time, for at most
  // `pauseLimitSeconds`, while readers block that. A thrown error ends the
  // run. A pause limit that is not finite or does not fit the clock throws
  // `invalidArgument`.
  MaintenanceSummary maintain(int64_t now, const RetentionPolicy& retention, const TimeZone& timeZone,
                              int64_t maxHours, uint64_t deadline, double pauseLimitSeconds);

  // True when the WAL is within `walLimitBytes`, or when a truncating
  // checkpoint, waiting at most `busyTimeoutMilliseconds` for readers, was
  // not blocked; false when readers blocked it. The busy timeout goes back to
  // 5000 ms afterwards.
  bool checkpoint(int64_t walLimitBytes, int busyTimeoutMilliseconds);
  // A truncating checkpoint whose blocking is not reported.
  void checkpointTruncate(int busyTimeoutMilliseconds);
  // VACUUMs when at least `minimumFreeBytes` and more than half of the pages
  // are free, then truncates the WAL; returns the file sizes before and
  // after in bytes, or none when it did not vacuum.
  std::optional<std::pair<int64_t, int64_t>> compact(int64_t minimumFreeBytes);
  // The rule compact() applies to the page counts it reads.
  static bool compactionIsDue(int64_t pageSize, int64_t pageCount, int64_t freePages, int64_t minimumFreeBytes);

  // The last battery reading of the hourly, else the daily tier, before the instant.
  std::optional<double> carriedBatteryPercent(int64_t before);

 private:
  std::optional<MaintenanceStep> rollUpMinutes(const MaintenanceProgress& progress, int64_t cutoff,
                                               int64_t maxHours);
  std::optional<MaintenanceStep> rollUpDay(const MaintenanceProgress& progress, int64_t dayCutoff,
                                           const TimeZone& timeZone);
  void failIfAskedAt(MaintenanceFailurePoint point) const;
  void restoreBusyTimeout() noexcept;

  static void prepareDatabaseFile(const std::string& path);
  static void makeCompanionsWritable(const std::string& path);
  void open();

  void write(const IntervalRecord& record);
  void writeRows(const IntervalRecord& record);
  void checkStored(const IntervalRecord& record);
  int64_t nameID(const std::string& name);
  int64_t groupID(const ProcessGroup& group);
  void updateGroup(int64_t id, const ProcessGroup& group);
  void recordDevice(const std::optional<SimulatorDevice>& device);
  void upsertDevice(const SimulatorDevice& device);
  int64_t lastInsertRowID() const;
  void rollBackIfInTransaction() noexcept;

  std::string path_;
  std::shared_ptr<Connection> connection_;
  std::optional<Statements> statements_;
  std::optional<MaintenanceFailurePoint> maintenanceFailurePoint_;
  std::unordered_map<std::string, int64_t> nameIDs_;
  std::unordered_map<std::string, int64_t> pendingNameIDs_;
  int64_t currentTimestamp_ = 0;
  // Keyed by the group's stored key (owner and stored identity), the key of
  // its row: a group whose device has no UDID shares its row with the
  // same-named group without a device.
  std::unordered_map<std::string, GroupEntry> groupIDs_;
  std::unordered_map<std::string, GroupEntry> pendingGroupIDs_;
  std::vector<int64_t> appliedMigrations_;
  bool intactCheckComplete_ = true;
  int64_t minutesRolledThrough_ = 0;
  std::optional<FileIdentity> fileIdentity_;
  std::optional<FileIdentity> walIdentity_;
  std::optional<FileIdentity> shmIdentity_;
};
