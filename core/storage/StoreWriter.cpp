/*
 * Opens a collector database for writing and appends interval records to it, each batch in one
 * immediate transaction. The constructor checks and prepares the path, opens the connection,
 * verifies and migrates the schema in WAL mode, and prepares every statement once. append
 * validates the whole batch, then write inserts each sample and its process, group, sleep-blocker
 * and report rows, interning names and groups in pending caches that become committed caches only
 * after COMMIT. A sample already present is compared with its stored form instead of being written
 * again. Query helpers find stamps and runs of samples, and abandon and pathState deal with a file
 * replaced at the path.
 */
#include "core/storage/StoreWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_set>
#include <utility>

#include "base/Numeric.h"
#include "base/UnicodeText.h"
#include "core/storage/CollectorSchema.h"
#include "core/storage/DatabaseIdentity.h"
#include "core/storage/DatabasePathCheck.h"
#include "core/storage/IntervalRecordLoader.h"
#include "core/storage/IntervalRecordStoredForm.h"
#include "core/storage/IntervalRecordValidation.h"
#include "core/storage/MaintenanceProgress.h"
#include "core/storage/StoredGroup.h"
#include "core/storage/WriterOpenCheck.h"

namespace {

constexpr const char* insertSleepBlockerSQL = R"sql(INSERT INTO sleep_blocker (ts, group_id, kind, held_s, assertions, oldest_age_s)
VALUES (?1, ?2, ?3, ?4, ?5, ?6))sql";

constexpr const char* insertUsageSQL = R"sql(INSERT INTO process_usage (
    ts, pid, name_id, cpu_s, energy_j, footprint_bytes, disk_written_bytes, group_id
) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8))sql";

constexpr const char* insertGroupUsageSQL = R"sql(INSERT INTO group_usage (
    ts, group_id, cpu_s, energy_j, gpu_s, gpu_energy_j, disk_written_bytes, tasks_started,
    footprint_bytes
) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9))sql";

constexpr const char* insertDiagnosticReportSQL = R"sql(INSERT INTO diagnostic_report (
    ts, name_id, kind, origin, simulator_device, coalition, reports, first_report_at, last_report_at
) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9))sql";

// The identity is built in SQL as "b:" plus the bundle id, else "d:" plus the device id, else "n:"
// plus the name, and compared with the text storedIdentity gives; an absent owner matches the
// empty text bound for it.
constexpr const char* selectGroupSQL = R"sql(SELECT id, name FROM process_group
WHERE ifnull(owner, '') = ?1 AND (CASE WHEN bundle_id IS NOT NULL THEN 'b:' || bundle_id
                                       WHEN device_id IS NOT NULL THEN 'd:' || device_id
                                       ELSE 'n:' || name END) = ?2)sql";

// A repeated udid updates the row: a NULL name, model or runtime keeps the stored one, and seen_at
// only moves forward.
constexpr const char* upsertDeviceSQL = R"sql(INSERT INTO simulator_device (udid, name, model, runtime, seen_at) VALUES (?1, ?2, ?3, ?4, ?5)
ON CONFLICT (udid) DO UPDATE SET
    name = ifnull(excluded.name, name), model = ifnull(excluded.model, model),
    runtime = ifnull(excluded.runtime, runtime), seen_at = max(seen_at, excluded.seen_at))sql";

// A timestamp already stored inserts no row because of DO NOTHING, which write detects through
// sqlite3_changes.
constexpr const char* insertSampleSQL = R"sql(INSERT INTO sample (
    ts, interval_s, cpu_pct, on_battery, battery_pct, charging, discharge_w,
    mem_used_bytes, mem_compressed_bytes, swap_used_bytes, mem_pressure_level,
    thermal_state, quiet_procs, quiet_cpu_s, quiet_energy_j, unreadable_procs,
    quiet_groups, quiet_groups_cpu_s, quiet_groups_energy_j, quiet_groups_gpu_s,
    quiet_groups_gpu_energy_j, asleep_s, display_on, builtin_display_on,
    external_displays_on, user_idle_s, diagnostic_reports_checked, quiet_system_groups,
    quiet_system_cpu_s, quiet_system_energy_j, quiet_system_gpu_s, quiet_system_gpu_energy_j,
    system_power_w, gpu_utilization_pct
) VALUES (
    ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21,
    ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, ?31, ?32, ?33, ?34
)
ON CONFLICT (ts) DO NOTHING)sql";

// Resets a statement and clears its bindings when the scope ends, whether
// the statement succeeded or not.
class ResetOnExit {
 public:
  explicit ResetOnExit(Statement& statement) : statement_(statement) {}
  // Runs during unwinding too, so a statement whose step threw is reset before its next use; reset
  // itself never throws.
  ~ResetOnExit() { statement_.reset(); }
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;

 private:
  Statement& statement_;
};

// Steps a statement that returns no row and resets it.
void run(Statement& statement) {
  ResetOnExit reset(statement);
  statement.step();
}

void bindOptionalText(Statement& statement, const std::optional<std::string>& text, int index) {
  if (text) {
    statement.bindText(*text, index);
  } else {
    statement.bindNull(index);
  }
}

void bindOptionalText(Statement& statement, const std::optional<std::string_view>& text, int index) {
  if (text) {
    statement.bindText(*text, index);
  } else {
    statement.bindNull(index);
  }
}

void bindOptionalDouble(Statement& statement, const std::optional<double>& value, int index) {
  if (value) {
    statement.bindDouble(*value, index);
  } else {
    statement.bindNull(index);
  }
}

// An unsigned count above the signed maximum is stored as that maximum.
void bindCount(Statement& statement, uint64_t value, int index) {
  statement.bindInt64(Numeric::storedCount(value), index);
}

// Binds the five values of unlisted groups from `first` on, all NULL without them.
void bindQuietGroups(Statement& statement, const std::optional<QuietGroups>& quiet, int first) {
  // All five placeholders are bound NULL together, so a record has either the whole set of
  // quiet-group values or none.
  if (!quiet) {
    for (int index = first; index < first + 5; ++index) {
      statement.bindNull(index);
    }
    return;
  }
  statement.bindInt64(quiet->count, first);
  statement.bindDouble(quiet->cpuSeconds, first + 1);
  statement.bindDouble(quiet->energyJoules, first + 2);
  bindOptionalDouble(statement, quiet->gpuSeconds, first + 3);
  bindOptionalDouble(statement, quiet->gpuEnergyJoules, first + 4);
}

void bindSample(Statement& statement, const IntervalRecord& record) {
  // Parameter numbers follow the column list of insertSampleSQL: 1 to 3 timing and CPU, 4 to 7
  // battery, 8 to 12 memory and thermal, 13 to 16 process totals, 17 to 21 quiet groups, 22 to 26
  // power, 27 the report flag, 28 to 32 quiet system groups, 33 and 34 power draw and GPU.
  statement.bindInt64(record.timestamp, 1);
  statement.bindDouble(record.intervalSeconds, 2);
  statement.bindDouble(record.system.cpuPercent, 3);
  if (const auto& battery = record.system.battery) {
    statement.bindBool(battery->onBattery, 4);
    statement.bindDouble(battery->percent, 5);
    statement.bindBool(battery->isCharging, 6);
    statement.bindDouble(battery->dischargeWatts, 7);
  } else {
    for (int index = 4; index <= 7; ++index) {
      statement.bindNull(index);
    }
  }
  const MemoryState& memory = record.system.memory;
  bindCount(statement, memory.usedBytes, 8);
  bindCount(statement, memory.compressedBytes, 9);
  bindCount(statement, memory.swapUsedBytes, 10);
  statement.bindInt64(memory.pressureLevel, 11);
  statement.bindInt64(record.system.thermalState, 12);
  statement.bindInt64(record.quiet.count, 13);
  statement.bindDouble(record.quiet.cpuSeconds, 14);
  statement.bindDouble(record.quiet.energyJoules, 15);
  statement.bindInt64(record.unreadableProcessCount, 16);
  // The always-present quiet block is wrapped in an optional so that the same binder serves it and
  // the optional quietSystem block at 28.
  bindQuietGroups(statement, record.groupTotals ? std::optional<QuietGroups>(record.groupTotals->quiet) : std::nullopt,
                  17);
  if (const auto& power = record.power) {
    statement.bindDouble(power->asleepSeconds, 22);
    if (const auto& display = power->display) {
      statement.bindBool(display->anyOn(), 23);
      if (display->builtInOn) {
        statement.bindBool(*display->builtInOn, 24);
      } else {
        statement.bindNull(24);
      }
      statement.bindInt64(display->externalOnCount, 25);
    } else {
      for (int index = 23; index <= 25; ++index) {
        statement.bindNull(index);
      }
    }
    bindOptionalDouble(statement, power->userIdleSeconds, 26);
  } else {
    for (int index = 22; index <= 26; ++index) {
      statement.bindNull(index);
    }
  }
  // 0 is never written: a record either had a report list or it did not.
  if (record.diagnosticReports) {
    statement.bindInt64(1, 27);
  } else {
    statement.bindNull(27);
  }
  bindQuietGroups(statement, record.groupTotals ? record.groupTotals->quietSystem : std::nullopt, 28);
  bindOptionalDouble(statement, record.systemPowerWatts, 33);
  bindOptionalDouble(statement, record.gpuUtilizationPercent, 34);
}

// All statements are prepared here once; a failure throws out of open, and the constructor then
// closes the connection.
StoreWriter::Statements prepareStatements(Connection& connection) {
  // Members are initialised in declaration order, so the statements are
  // prepared in that order too.
  return StoreWriter::Statements{
      connection.prepare("BEGIN IMMEDIATE"),
      connection.prepare("COMMIT"),
      connection.prepare("ROLLBACK"),
      connection.prepare(insertSampleSQL),
      connection.prepare("SELECT id FROM process_name WHERE name = ?1"),
      connection.prepare("INSERT INTO process_name (name) VALUES (?1)"),
      connection.prepare(selectGroupSQL),
      connection.prepare("INSERT INTO process_group (name, bundle_id, owner, device_id) VALUES (?1, ?2, ?3, ?4)"),
      connection.prepare("UPDATE process_group SET name = ?2, device_id = ?3 WHERE id = ?1"),
      connection.prepare(upsertDeviceSQL),
      connection.prepare(insertUsageSQL),
      connection.prepare(insertGroupUsageSQL),
      connection.prepare(insertSleepBlockerSQL),
      connection.prepare(insertDiagnosticReportSQL),
  };
}

std::string errnoText(int number) { return std::strerror(number); }

// Creates the folder and its missing parents, each with permissions 0700.
void createFolder(const std::filesystem::path& folder) {
  struct stat status {};
  // An existing entry of any kind, even a file or a link, ends the walk, and an empty path, as for
  // a bare file name, makes nothing.
  if (folder.empty() || ::lstat(folder.c_str(), &status) == 0) {
    return;
  }
  // Parents are made first, from the top down; the equality test stops the recursion at the root,
  // whose parent is itself.
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    createFolder(folder.parent_path());
  }
  if (::mkdir(folder.c_str(), 0700) != 0) {
    // Another process may create the folder between lstat and mkdir; that is accepted, and that
    // folder's permissions are left as they are.
    if (errno == EEXIST) {
      return;
    }
    const int number = errno;
    throw StoreError::fileSystem(folder.string(), number, errnoText(number));
  }
  // mkdir's mode passes through the umask; the folder gets exactly 0700.
  ::chmod(folder.c_str(), 0700);
}

bool sameDevice(const std::optional<SimulatorDevice>& a, const std::optional<SimulatorDevice>& b) {
  // Both absent, or both present and equal; one present and one absent differ.
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

bool isConstraintFailure(const StoreError& error) {
  // The low byte of an extended result code is its primary code, so SQLITE_CONSTRAINT_UNIQUE,
  // SQLITE_CONSTRAINT_CHECK and the other constraint variants all match.
  return error.is<StoreError::Sqlite>() && (error.sqliteCode() & 0xff) == SQLITE_CONSTRAINT;
}

}  // namespace

StoreWriter::StoreWriter(std::string path) : path_(std::move(path)) {
  if (path_.empty()) {
    throw StoreError::invalidArgument("empty database path");
  }
  DatabasePathCheck::require(path_, DatabasePathCheck::Use::writing);
  prepareDatabaseFile(path_);
  // Everything that may refuse the file is asked before a connection that
  // could write it (or merge and delete its log) is opened.
  intactCheckComplete_ = WriterOpenCheck::require(path_);
  // Runs after the checks above, so only a file that was accepted has its companions changed.
  makeCompanionsWritable(path_);
  connection_ = Connection::open(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
  // On any failure in open the prepared statements are finalized first, so none is left on the
  // connection when it closes.
  try {
    open();
  } catch (...) {
    statements_.reset();
    connection_->close();
    throw;
  }
}

StoreWriter::~StoreWriter() { close(); }

// The folder is made before the file, since the file cannot be made in a missing folder.
void StoreWriter::prepareDatabaseFile(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  createFolder(folder);
  DatabasePathCheck::makeIfMissing(path);
}

void StoreWriter::makeCompanionsWritable(const std::string& path) {
  const std::string resolved = DatabasePathCheck::resolved(path);
  // A companion left read-only (a restored backup) would make SQLite open the
  // database read-only; only our own regular files are touched.
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string companion = resolved + suffix;
    struct stat status {};
    // Only a regular file owned by the effective user and lacking the owner write bit is changed;
    // the other mode bits are kept and S_IWUSR is added, so 0444 becomes 0644.
    if (::lstat(companion.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
        (status.st_mode & S_IWUSR) == 0) {
      ::chmod(companion.c_str(), (status.st_mode & 07777) | S_IWUSR);
    }
  }
}

void StoreWriter::open() {
  // The busy timeout is set before any query, so the checks below wait on a locked file instead of
  // failing at once.
  sqlite3_busy_timeout(connection_->handle(), busyTimeoutMs);
  // A file cut short is damaged: nothing is written into it.
  DatabaseIdentity::requireWholePages(*connection_);
  // A file of another program or of a newer schema is never switched to WAL.
  CollectorSchema::verifiedSchemaVersion(*connection_, path_);
  {
    Statement journal = connection_->prepare("PRAGMA journal_mode = WAL");
    // journal_mode answers with the mode now in effect; anything but "wal", in any letter case,
    // means the switch did not happen.
    if (!journal.step() || UnicodeText::lowerCased(journal.text(0)) != "wal") {
      throw StoreError::sqlite(1, "could not enable WAL mode");
    }
  }
  // foreign_keys is a per-connection setting, so it must be turned on here for foreign keys to be
  // enforced on this connection.
  connection_->execute("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON; PRAGMA journal_size_limit = 4194304");
  // The main file's identity is taken right after opening; pathState compares the file at the path
  // against this baseline.
  fileIdentity_ = FileIdentity::ofPath(path_);
  appliedMigrations_ = CollectorSchema::migrate(*connection_, path_);
  // minutesRolledThrough_ bounds append, which refuses records at or before it, and it also feeds
  // lastTimestamp and runStartAfter.
  minutesRolledThrough_ = MaintenanceProgress::load(*connection_).minutesRolledThrough;
  // Taken after the migrations, when WAL has made both companions.
  walIdentity_ = FileIdentity::ofPath(path_ + "-wal");
  shmIdentity_ = FileIdentity::ofPath(path_ + "-shm");
  // Statements are prepared last, after the migrations, so they compile against the migrated
  // tables.
  statements_.emplace(prepareStatements(*connection_));
}

void StoreWriter::append(const std::vector<IntervalRecord>& records) {
  if (isClosed()) {
    throw StoreError::closed();
  }
  if (records.empty()) {
    return;
  }
  // The whole batch is checked before the transaction starts, so one bad record leaves nothing
  // written.
  std::unordered_set<int64_t> timestamps;
  for (const IntervalRecord& record : records) {
    if (auto problem = IntervalRecordValidation::validationProblem(record)) {
      throw StoreError::invalidRecord(record.timestamp, std::move(*problem));
    }
    // Example: with minutes rolled through 1000, a record at 1000 or earlier is refused and one at
    // 1001 passes.
    if (record.timestamp <= minutesRolledThrough_) {
      throw StoreError::invalidRecord(record.timestamp, "the hour it falls in was already rolled up (through " +
                                                            std::to_string(minutesRolledThrough_) + ")");
    }
    if (!timestamps.insert(record.timestamp).second) {
      throw StoreError::invalidRecord(record.timestamp, "timestamp appears twice in the batch");
    }
  }

  // BEGIN IMMEDIATE takes the write lock up front, so a busy database fails here, within the busy
  // timeout, rather than midway through the batch.
  run(statements_->begin);
  try {
    for (const IntervalRecord& record : records) {
      try {
        write(record);
      } catch (const StoreError& error) {
        // Validation mirrors every key and CHECK of the tables; should the
        // database still refuse a row, the record is what cannot be stored,
        // and the caller must be able to drop it and go on with the rest.
        if (!isConstraintFailure(error)) {
          throw;
        }
        const auto* sqlite = error.as<StoreError::Sqlite>();
        throw StoreError::invalidRecord(record.timestamp, "the database refused it (" + sqlite->message + ")");
      }
    }
    run(statements_->commit);
  } catch (...) {
    // IDs learned in the failed batch may name rows that the rollback removed, so the pending
    // caches are dropped while the committed ones stay untouched.
    rollBackIfInTransaction();
    pendingNameIDs_.clear();
    pendingGroupIDs_.clear();
    throw;
  }
  // Only after the commit do the batch's IDs become committed cache entries, overwriting any older
  // entry under the same key.
  for (auto& [name, id] : pendingNameIDs_) {
    nameIDs_.insert_or_assign(name, id);
  }
  for (auto& [key, entry] : pendingGroupIDs_) {
    groupIDs_.insert_or_assign(key, std::move(entry));
  }
  pendingNameIDs_.clear();
  pendingGroupIDs_.clear();
}

void StoreWriter::write(const IntervalRecord& record) {
  // Kept for upsertDevice, which stamps each device with the timestamp of the record that names
  // it.
  currentTimestamp_ = record.timestamp;
  bool inserted = false;
  {
    Statement& insertSample = statements_->insertSample;
    ResetOnExit reset(insertSample);
    bindSample(insertSample, record);
    insertSample.step();
    // One changed row means the sample was new; zero means a sample with this timestamp already
    // existed and the insert did nothing.
    inserted = sqlite3_changes(connection_->handle()) == 1;
  }
  if (inserted) {
    writeRows(record);
  } else {
    // A repeated record is accepted only when it matches the stored one; otherwise checkStored
    // throws a conflict.
    checkStored(record);
  }
}

void StoreWriter::writeRows(const IntervalRecord& record) {
  const int64_t ts = record.timestamp;
  for (const ProcessRecord& process : record.processes) {
    const int64_t name = nameID(process.name);
    // The 0 is never written: the group column is bound NULL below when the process has no group.
    const int64_t group = process.group ? groupID(*process.group) : 0;
    // Each row's statement is reset when the loop body ends, so the next process starts with
    // cleared bindings.
    Statement& insert = statements_->insertUsage;
    ResetOnExit reset(insert);
    insert.bindInt64(ts, 1);
    insert.bindInt64(process.pid, 2);
    insert.bindInt64(name, 3);
    insert.bindDouble(process.cpuSeconds, 4);
    insert.bindDouble(process.energyJoules, 5);
    bindCount(insert, process.footprintBytes, 6);
    bindCount(insert, process.diskWrittenBytes, 7);
    if (process.group) {
      insert.bindInt64(group, 8);
    } else {
      insert.bindNull(8);
    }
    insert.step();
  }
  if (record.groupTotals) {
    for (const GroupRecord& group : record.groupTotals->groups) {
      const int64_t id = groupID(group.group);
      Statement& insert = statements_->insertGroupUsage;
      ResetOnExit reset(insert);
      insert.bindInt64(ts, 1);
      insert.bindInt64(id, 2);
      insert.bindDouble(group.cpuSeconds, 3);
      insert.bindDouble(group.energyJoules, 4);
      bindOptionalDouble(insert, group.gpuSeconds, 5);
      bindOptionalDouble(insert, group.gpuEnergyJoules, 6);
      bindCount(insert, group.diskWrittenBytes, 7);
      bindCount(insert, group.tasksStarted, 8);
      if (group.footprintBytes) {
        bindCount(insert, *group.footprintBytes, 9);
      } else {
        insert.bindNull(9);
      }
      insert.step();
    }
  }
  if (record.power) {
    for (const SleepBlocker& blocker : record.power->sleepBlockers) {
      const int64_t id = groupID(blocker.group);
      Statement& insert = statements_->insertSleepBlocker;
      ResetOnExit reset(insert);
      insert.bindInt64(ts, 1);
      insert.bindInt64(id, 2);
      insert.bindText(toString(blocker.kind), 3);
      insert.bindDouble(blocker.heldSeconds, 4);
      insert.bindInt64(blocker.assertionCount, 5);
      insert.bindDouble(blocker.oldestAgeSeconds, 6);
      insert.step();
    }
  }
  if (record.diagnosticReports) {
    // The devices that reports name are stored by storeDevices, not here.
    for (const DiagnosticReportCount& count : *record.diagnosticReports) {
      const int64_t name = nameID(count.processName);
      Statement& insert = statements_->insertDiagnosticReport;
      ResetOnExit reset(insert);
      insert.bindInt64(ts, 1);
      insert.bindInt64(name, 2);
      insert.bindText(toString(count.kind), 3);
      insert.bindText(toString(count.origin), 4);
      bindOptionalText(insert, count.simulatorDevice, 5);
      bindOptionalText(insert, count.coalition, 6);
      insert.bindInt64(count.reports, 7);
      insert.bindInt64(count.firstReportedAt, 8);
      insert.bindInt64(count.lastReportedAt, 9);
      insert.step();
    }
  }
}

void StoreWriter::checkStored(const IntervalRecord& record) {
  // Read inside the running transaction, so the batch's own rows count too.
  const int64_t ts = record.timestamp;
  const std::vector<IntervalRecord> stored =
      IntervalRecordLoader::loadIntervalRecords(*connection_, Numeric::saturatingSubtract(ts, int64_t{1}), ts);
  // The record is compared in its storedForm, the form it takes once written, not as given.
  if (stored.size() == 1 && stored.front() == IntervalRecordStoredForm::storedForm(record)) {
    return;
  }
  throw StoreError::conflictingRecord(ts);
}

// Looks in the batch's pending names, then the committed cache, then the table, inserting the name
// when it is absent; each ID found or made goes into the pending map until the commit.
int64_t StoreWriter::nameID(const std::string& name) {
  if (const auto found = pendingNameIDs_.find(name); found != pendingNameIDs_.end()) {
    return found->second;
  }
  if (const auto found = nameIDs_.find(name); found != nameIDs_.end()) {
    return found->second;
  }
  int64_t id = 0;
  bool known = false;
  {
    Statement& select = statements_->selectName;
    ResetOnExit reset(select);
    select.bindText(name, 1);
    if (select.step()) {
      id = select.int64(0);
      known = true;
    }
  }
  if (!known) {
    Statement& insert = statements_->insertName;
    ResetOnExit reset(insert);
    insert.bindText(name, 1);
    insert.step();
    // Read right after this insert's step, before any other insert on the connection can change
    // the last rowid.
    id = lastInsertRowID();
  }
  pendingNameIDs_.insert_or_assign(name, id);
  return id;
}

// Returns the row ID of a group from the pending entries, then the committed ones, then the table,
// inserting a row when none matches; each path that finds a stale stored name or device rewrites
// the row.
int64_t StoreWriter::groupID(const ProcessGroup& group) {
  const std::string key = StoredGroup::storedKey(group);
  // Pending entries first: a group rewritten earlier in this batch must not
  // be compared with its committed, older form and rewritten again.
  const GroupEntry* entry = nullptr;
  if (const auto found = pendingGroupIDs_.find(key); found != pendingGroupIDs_.end()) {
    entry = &found->second;
  } else if (const auto committed = groupIDs_.find(key); committed != groupIDs_.end()) {
    entry = &committed->second;
  }
  if (entry != nullptr) {
    const int64_t id = entry->id;
    // A cached group with the same key but a new name or a different device has its row rewritten
    // and its entry refreshed.
    if (entry->stored.name != group.name || !sameDevice(entry->stored.device, group.device)) {
      updateGroup(id, group);
    }
    return id;
  }

  std::optional<std::pair<int64_t, std::string>> row;
  {
    Statement& select = statements_->selectGroup;
    ResetOnExit reset(select);
    select.bindText(StoredGroup::storedOwner(group).value_or(""), 1);
    select.bindText(StoredGroup::storedIdentity(group), 2);
    if (select.step()) {
      row.emplace(select.int64(0), select.text(1));
    }
  }
  if (row) {
    // A differing name forces an update, and so does any device, so that the device row is
    // upserted with this record's timestamp; otherwise the row is only cached.
    if (row->second != group.name || group.device) {
      updateGroup(row->first, group);
    } else {
      pendingGroupIDs_.insert_or_assign(key, GroupEntry{row->first, group});
    }
    return row->first;
  }

  recordDevice(group.device);
  Statement& insert = statements_->insertGroup;
  ResetOnExit reset(insert);
  insert.bindText(group.name, 1);
  bindOptionalText(insert, group.bundleID, 2);
  bindOptionalText(insert, StoredGroup::storedOwner(group), 3);
  bindOptionalText(insert, StoredGroup::storedDeviceID(group), 4);
  insert.step();
  const int64_t id = lastInsertRowID();
  pendingGroupIDs_.insert_or_assign(key, GroupEntry{id, group});
  return id;
}

// Rewrites only the name and device_id; the bundle id and owner are part of the lookup and stay as
// stored.
void StoreWriter::updateGroup(int64_t id, const ProcessGroup& group) {
  recordDevice(group.device);
  {
    Statement& rename = statements_->renameGroup;
    ResetOnExit reset(rename);
    rename.bindInt64(id, 1);
    rename.bindText(group.name, 2);
    bindOptionalText(rename, StoredGroup::storedDeviceID(group), 3);
    rename.step();
  }
  // The new entry goes to the pending map even when the group came from the committed cache, so a
  // rollback drops the renamed entry along with the row change.
  pendingGroupIDs_.insert_or_assign(StoredGroup::storedKey(group), GroupEntry{id, group});
}

void StoreWriter::recordDevice(const std::optional<SimulatorDevice>& device) {
  // The device row goes first: the group row's device column refers to it.
  if (device && !device->udid.empty()) {
    upsertDevice(*device);
  }
}

void StoreWriter::upsertDevice(const SimulatorDevice& device) {
  Statement& upsert = statements_->upsertDevice;
  ResetOnExit reset(upsert);
  upsert.bindText(device.udid, 1);
  bindOptionalText(upsert, device.name, 2);
  bindOptionalText(upsert, device.model, 3);
  bindOptionalText(upsert, device.runtime, 4);
  upsert.bindInt64(currentTimestamp_, 5);
  upsert.step();
}

int64_t StoreWriter::lastInsertRowID() const {
  if (!connection_ || !connection_->isOpen()) {
    throw StoreError::closed();
  }
  return sqlite3_last_insert_rowid(connection_->handle());
}

void StoreWriter::rollBackIfInTransaction() noexcept {
  // A nonzero autocommit means no transaction is open, for example when BEGIN itself failed, so
  // there is nothing to roll back.
  if (!connection_ || !connection_->isOpen() || sqlite3_get_autocommit(connection_->handle()) != 0) {
    return;
  }
  try {
    run(statements_->rollback);
  } catch (const StoreError&) {
    // The error that led here is the one reported.
  }
}

// Does nothing on a closed writer or an empty list, unlike append, which throws when closed.
void StoreWriter::storeDevices(const std::vector<SimulatorDevice>& devices, int64_t seenAt) {
  if (isClosed() || devices.empty()) {
    return;
  }
  run(statements_->begin);
  // Set after BEGIN and used by every upsert below as its seen_at.
  currentTimestamp_ = seenAt;
  try {
    for (const SimulatorDevice& device : devices) {
      if (!device.udid.empty()) {
        upsertDevice(device);
      }
    }
    run(statements_->commit);
  } catch (...) {
    rollBackIfInTransaction();
    throw;
  }
}

StoreWriter::StampsAround StoreWriter::stampsAround(int64_t instant) {
  if (isClosed()) {
    throw StoreError::closed();
  }
  StampsAround around;
  // Both aggregates return one row even on an empty table, with NULL when no sample matches, which
  // optionalInt64 turns into none.
  Statement before = connection_->prepare("SELECT max(ts) FROM sample WHERE ts <= ?1");
  before.bindInt64(instant, 1);
  if (before.step()) {
    around.atOrBefore = before.optionalInt64(0);
  }
  Statement after = connection_->prepare("SELECT min(ts) FROM sample WHERE ts > ?1");
  after.bindInt64(instant, 1);
  if (after.step()) {
    around.after = after.optionalInt64(0);
  }
  return around;
}

std::optional<int64_t> StoreWriter::runEndAfter(int64_t instant, int64_t gap) {
  if (isClosed()) {
    throw StoreError::closed();
  }
  // Without a sample within gap after the instant, no run continues from it.
  Statement first = connection_->prepare("SELECT 1 FROM sample WHERE ts > ?1 AND ts <= ?1 + ?2 LIMIT 1");
  first.bindInt64(instant, 1);
  first.bindInt64(gap, 2);
  if (!first.step()) {
    return std::nullopt;
  }
  // Each sample probes the key for a successor, from the instant on, and
  // the scan stops at the first without one.
  Statement end = connection_->prepare(
      "SELECT s.ts FROM sample AS s WHERE s.ts > ?1 AND NOT EXISTS "
      "(SELECT 1 FROM sample AS n WHERE n.ts > s.ts AND n.ts <= s.ts + ?2) ORDER BY s.ts LIMIT 1");
  // Example: samples at 60, 120, 180 and 400, instant 0 and gap 90 give 180: 60 and 120 each have
  // a successor within 90, and nothing follows 180 up to 270.
  end.bindInt64(instant, 1);
  end.bindInt64(gap, 2);
  return end.step() ? end.optionalInt64(0) : std::nullopt;
}

std::optional<int64_t> StoreWriter::runStartAfter(int64_t since, int64_t gap) {
  if (isClosed()) {
    throw StoreError::closed();
  }
  // The samples after `since` and the one before them, oldest first.
  Statement stamps = connection_->prepare(
      "SELECT ts FROM sample WHERE ts >= coalesce((SELECT max(ts) FROM sample WHERE ts <= ?1), ?1) ORDER BY ts");
  stamps.bindInt64(since, 1);
  std::optional<int64_t> previous;
  // A positive roll-up mark counts as a sample at that time, so a gap after the rolled-up minutes
  // is measured from it.
  if (minutesRolledThrough_ > 0) {
    previous = minutesRolledThrough_;
  }
  std::optional<int64_t> start;
  while (stamps.step()) {
    const int64_t stamp = stamps.int64(0);
    // The last stamp after since that follows a gap larger than gap wins; example: since 0, gap 90
    // and stamps 60, 120, 400, 460 give 400, as 400 - 120 = 280 > 90.
    if (stamp > since && previous && Numeric::saturatingSubtract(stamp, *previous) > gap) {
      start = stamp;
    }
    previous = stamp;
  }
  return start;
}

std::optional<int64_t> StoreWriter::lastTimestamp() {
  if (isClosed()) {
    throw StoreError::closed();
  }
  Statement newest = connection_->prepare("SELECT max(ts) FROM sample");
  std::optional<int64_t> stored;
  if (newest.step()) {
    stored = newest.optionalInt64(0);
  }
  if (!stored) {
    // With no samples, a positive roll-up mark still counts as the last timestamp.
    return minutesRolledThrough_ > 0 ? std::optional<int64_t>(minutesRolledThrough_) : std::nullopt;
  }
  return std::max(*stored, minutesRolledThrough_);
}

void StoreWriter::close() noexcept {
  // Statements are finalized before the connection closes; abandon calls close, and the destructor
  // calls it again afterwards.
  statements_.reset();
  if (connection_) {
    connection_->close();
  }
}

void StoreWriter::abandon() noexcept {
  if (connection_ && connection_->isOpen()) {
    sqlite3* handle = connection_->handle();
    if (sqlite3_get_autocommit(handle) == 0) {
      // An open transaction is rolled back directly, without the prepared statements, and the
      // result is ignored.
      sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    // Closing the last connection must not delete companions by name: they
    // may belong to the file that now stands at the path.
    int persist = 1;
    sqlite3_file_control(handle, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  }
  close();
  // Each companion is removed only while the file at its name is the one recorded at open; one
  // that changed or appeared since is left alone.
  for (const auto& [suffix, identity] : {std::pair{"-wal", walIdentity_}, std::pair{"-shm", shmIdentity_}}) {
    const std::string companion = path_ + suffix;
    if (identity && FileIdentity::ofPath(companion) == identity) {
      ::unlink(companion.c_str());
    }
  }
}

// Missing when nothing is at the path, replaced when the file there differs from the one recorded
// at open or none was recorded, else unchanged.
StorePathState StoreWriter::pathState() const {
  const std::optional<FileIdentity> current = FileIdentity::ofPath(path_);
  if (!current) {
    return StorePathState::missing;
  }
  if (!fileIdentity_ || *fileIdentity_ != *current) {
    return StorePathState::replaced;
  }
  return StorePathState::unchanged;
}
