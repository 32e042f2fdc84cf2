/*
 * Builds the nine SQL scripts that take the collector's SQLite database from empty to its current
 * schema, one string per step, with entry i of the list holding step i + 1. Table and column
 * statements sit in constants, and the hourly and daily tiers share templates whose {tier} and
 * {extra} slots forTier fills through replacingAll. buildMigrations joins each step's table
 * statements with the CREATE VIEW texts that step needs, placed after the statements that drop
 * those views or add the columns they read. schemaMigrations builds the list on its first call and
 * returns the same vector afterwards, so the order of the push_back calls is the step order
 * callers see.
 */
#include <string>
#include <vector>

#include "core/storage/CollectorSchema.h"

// The texts of the collector database's nine migration steps. Names, types
// and view columns are read by users' own queries, so every text here is part
// of the file format: a step, once released, never changes.

namespace {

// Base schema. A sample row is keyed by its ts, and process_usage rows hang off it with ON DELETE
// CASCADE, so removing a sample removes its process rows when SQLite enforces foreign keys. The
// table CHECK makes the four battery columns all NULL or all set: a row with on_battery 1 and
// battery_pct NULL fails it, as does one with on_battery NULL and discharge_w 3.5. Process names
// are stored once in process_name and referenced by id, and the (ts, pid) key admits each pid once
// per sample.
constexpr const char* step1Tables = R"sql(CREATE TABLE sample (
    ts INTEGER PRIMARY KEY,
    interval_s REAL NOT NULL,
    cpu_pct REAL NOT NULL,
    on_battery INTEGER CHECK (on_battery IN (0, 1)),
    battery_pct REAL,
    charging INTEGER CHECK (charging IN (0, 1)),
    discharge_w REAL,
    mem_used_bytes INTEGER NOT NULL,
    mem_compressed_bytes INTEGER NOT NULL,
    swap_used_bytes INTEGER NOT NULL,
    mem_pressure_level INTEGER NOT NULL,
    thermal_state INTEGER NOT NULL,
    quiet_procs INTEGER NOT NULL,
    quiet_cpu_s REAL NOT NULL,
    quiet_energy_j REAL NOT NULL,
    unreadable_procs INTEGER NOT NULL,
    CHECK ((on_battery IS NULL) = (battery_pct IS NULL) AND (on_battery IS NULL) = (charging IS NULL) AND (on_battery IS NULL) = (discharge_w IS NULL))
) STRICT;
CREATE TABLE process_name (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE
) STRICT;
CREATE TABLE process_usage (
    ts INTEGER NOT NULL REFERENCES sample (ts) ON DELETE CASCADE,
    pid INTEGER NOT NULL,
    name_id INTEGER NOT NULL REFERENCES process_name (id),
    cpu_s REAL NOT NULL,
    energy_j REAL NOT NULL,
    footprint_bytes INTEGER NOT NULL,
    disk_written_bytes INTEGER NOT NULL,
    PRIMARY KEY (ts, pid)
) STRICT, WITHOUT ROWID;
)sql";

// Adds process groups. SQLite treats NULLs as distinct in a unique index, so an index on (name,
// bundle_id) alone would admit any number of rows with one name and a NULL bundle id; keying on
// bundle_id IS NULL plus ifnull(bundle_id, '') makes two NULL bundle ids collide while keeping
// NULL apart from an empty string. group_id is added nullable, so existing process rows stay valid
// with no group. The usage view is dropped because a view cannot be altered, and usageView2
// recreates it with the group columns in the same step.
constexpr const char* step2Tables = R"sql(CREATE TABLE process_group (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    bundle_id TEXT
) STRICT;
CREATE UNIQUE INDEX process_group_key ON process_group (name, bundle_id IS NULL, ifnull(bundle_id, ''));
ALTER TABLE process_usage ADD COLUMN group_id INTEGER REFERENCES process_group (id);
DROP VIEW usage;
)sql";

// Adds per-group totals. The quiet_groups columns on sample are nullable, and the views use
// quiet_groups IS NULL to pick a sample without group totals, for which they fall back to summing
// its process_usage rows. group_usage holds one row per group per sample; its GPU columns are
// nullable, and the step-9 merges keep such a sum NULL only when both parts are NULL.
constexpr const char* step3Tables = R"sql(ALTER TABLE sample ADD COLUMN quiet_groups INTEGER;
ALTER TABLE sample ADD COLUMN quiet_groups_cpu_s REAL;
ALTER TABLE sample ADD COLUMN quiet_groups_energy_j REAL;
ALTER TABLE sample ADD COLUMN quiet_groups_gpu_s REAL;
ALTER TABLE sample ADD COLUMN quiet_groups_gpu_energy_j REAL;
CREATE TABLE group_usage (
    ts INTEGER NOT NULL REFERENCES sample (ts) ON DELETE CASCADE,
    group_id INTEGER NOT NULL REFERENCES process_group (id),
    cpu_s REAL NOT NULL,
    energy_j REAL NOT NULL,
    gpu_s REAL,
    gpu_energy_j REAL,
    disk_written_bytes INTEGER NOT NULL,
    tasks_started INTEGER NOT NULL,
    PRIMARY KEY (ts, group_id)
) STRICT, WITHOUT ROWID;
)sql";

// Adds sleep and display state. All five sample columns are nullable, so existing rows read NULL,
// which the history views turn into 0.0 for display_off_s and display_on_unattended_s.
// sleep_blocker keeps one row per sample, group and kind, kind being system or display, with the
// time held and the count and oldest age of the assertions.
constexpr const char* step4Tables = R"sql(ALTER TABLE sample ADD COLUMN asleep_s REAL;
ALTER TABLE sample ADD COLUMN display_on INTEGER CHECK (display_on IN (0, 1));
ALTER TABLE sample ADD COLUMN builtin_display_on INTEGER CHECK (builtin_display_on IN (0, 1));
ALTER TABLE sample ADD COLUMN external_displays_on INTEGER;
ALTER TABLE sample ADD COLUMN user_idle_s REAL;
CREATE TABLE sleep_blocker (
    ts INTEGER NOT NULL REFERENCES sample (ts) ON DELETE CASCADE,
    group_id INTEGER NOT NULL REFERENCES process_group (id),
    kind TEXT NOT NULL CHECK (kind IN ('system', 'display')),
    held_s REAL NOT NULL,
    assertions INTEGER NOT NULL,
    oldest_age_s REAL NOT NULL,
    PRIMARY KEY (ts, group_id, kind)
) STRICT, WITHOUT ROWID;
)sql";

// Adds diagnostic reports. diagnostic_reports_checked is a nullable 0/1 flag per sample.
// diagnostic_report keeps an ordinary rowid and no primary key, as simulator_device and coalition
// may be NULL; its unique index pairs ifnull(column, '') with column IS NULL, so two NULLs collide
// as one key while NULL and '' stay apart. Example: with the same sample, name, kind, origin and
// device, a report with coalition NULL and one with coalition '' are both accepted, and a second
// NULL one is rejected.
constexpr const char* step5Tables = R"sql(ALTER TABLE sample ADD COLUMN diagnostic_reports_checked INTEGER CHECK (diagnostic_reports_checked IN (0, 1));
CREATE TABLE diagnostic_report (
    ts INTEGER NOT NULL REFERENCES sample (ts) ON DELETE CASCADE,
    name_id INTEGER NOT NULL REFERENCES process_name (id),
    kind TEXT NOT NULL CHECK (kind IN ('crash', 'hang', 'kernel-panic', 'jetsam', 'cpu-usage', 'wakeups', 'disk-writes')),
    origin TEXT NOT NULL CHECK (origin IN ('mac', 'simulator')),
    simulator_device TEXT,
    coalition TEXT,
    reports INTEGER NOT NULL CHECK (reports > 0),
    first_report_at INTEGER NOT NULL,
    last_report_at INTEGER NOT NULL,
    CHECK (first_report_at <= last_report_at)
) STRICT;
CREATE UNIQUE INDEX diagnostic_report_key ON diagnostic_report (ts, name_id, kind, origin, ifnull(simulator_device, ''), simulator_device IS NULL, ifnull(coalition, ''), coalition IS NULL);
)sql";

// The five tables of one tier; {tier} is "hourly" or "daily", {extra} the
// daily table's additional column.
constexpr const char* tierTablesTemplate = R"sql(CREATE TABLE sample_{tier} (
    period_start INTEGER PRIMARY KEY,
    period_end INTEGER NOT NULL,
    {extra}samples INTEGER NOT NULL CHECK (samples > 0),
    first_sample_ts INTEGER NOT NULL,
    last_sample_ts INTEGER NOT NULL,
    interval_s REAL NOT NULL,
    cpu_pct REAL NOT NULL,
    on_battery_s REAL NOT NULL,
    discharge_w REAL,
    battery_pct_first REAL,
    battery_pct_last REAL,
    battery_pct_dropped_on_battery REAL,
    mem_used_bytes_max INTEGER NOT NULL,
    swap_used_bytes_max INTEGER NOT NULL,
    mem_pressure_level_max INTEGER NOT NULL,
    mem_pressure_elevated_s REAL NOT NULL,
    thermal_state_max INTEGER NOT NULL,
    total_cpu_s REAL NOT NULL,
    total_energy_j REAL NOT NULL,
    total_gpu_s REAL,
    total_gpu_energy_j REAL,
    listed_cpu_s REAL NOT NULL,
    listed_energy_j REAL NOT NULL,
    quiet_cpu_s REAL NOT NULL,
    quiet_energy_j REAL NOT NULL,
    quiet_apps_cpu_s REAL NOT NULL,
    quiet_apps_energy_j REAL NOT NULL,
    samples_with_app_totals INTEGER NOT NULL,
    samples_with_power INTEGER NOT NULL,
    interval_with_power_s REAL NOT NULL,
    asleep_s REAL NOT NULL,
    samples_with_display INTEGER NOT NULL,
    display_off_s REAL NOT NULL,
    display_on_unattended_s REAL NOT NULL,
    samples_reports_checked INTEGER NOT NULL,
    CHECK (period_start < period_end AND period_start < first_sample_ts AND first_sample_ts <= last_sample_ts AND last_sample_ts <= period_end)
) STRICT;
CREATE TABLE app_{tier} (
    period_start INTEGER NOT NULL REFERENCES sample_{tier} (period_start) ON DELETE CASCADE,
    group_id INTEGER NOT NULL,
    samples INTEGER NOT NULL,
    samples_with_app_totals INTEGER NOT NULL,
    cpu_s REAL NOT NULL,
    energy_j REAL NOT NULL,
    gpu_s REAL,
    gpu_energy_j REAL,
    disk_written_bytes INTEGER NOT NULL,
    tasks_started INTEGER,
    unlisted_cpu_s REAL NOT NULL,
    footprint_bytes_max INTEGER NOT NULL,
    PRIMARY KEY (period_start, group_id)
) STRICT, WITHOUT ROWID;
CREATE TABLE process_{tier} (
    period_start INTEGER NOT NULL REFERENCES sample_{tier} (period_start) ON DELETE CASCADE,
    name_id INTEGER NOT NULL REFERENCES process_name (id),
    group_id INTEGER NOT NULL,
    samples INTEGER NOT NULL,
    cpu_s REAL NOT NULL,
    energy_j REAL NOT NULL,
    disk_written_bytes INTEGER NOT NULL,
    footprint_bytes_max INTEGER NOT NULL,
    PRIMARY KEY (period_start, name_id, group_id)
) STRICT, WITHOUT ROWID;
CREATE TABLE sleep_blocker_{tier} (
    period_start INTEGER NOT NULL REFERENCES sample_{tier} (period_start) ON DELETE CASCADE,
    group_id INTEGER NOT NULL REFERENCES process_group (id),
    kind TEXT NOT NULL CHECK (kind IN ('system', 'display')),
    samples INTEGER NOT NULL,
    held_s REAL NOT NULL,
    held_display_off_s REAL NOT NULL,
    assertions_max INTEGER NOT NULL,
    oldest_age_s_max REAL NOT NULL,
    last_seen_ts INTEGER NOT NULL,
    PRIMARY KEY (period_start, group_id, kind)
) STRICT, WITHOUT ROWID;
CREATE TABLE diagnostic_report_{tier} (
    period_start INTEGER NOT NULL REFERENCES sample_{tier} (period_start) ON DELETE CASCADE,
    name_id INTEGER NOT NULL REFERENCES process_name (id),
    kind TEXT NOT NULL CHECK (kind IN ('crash', 'hang', 'kernel-panic', 'jetsam', 'cpu-usage', 'wakeups', 'disk-writes')),
    origin TEXT NOT NULL CHECK (origin IN ('mac', 'simulator')),
    simulator_device TEXT,
    coalition TEXT,
    samples INTEGER NOT NULL,
    reports INTEGER NOT NULL CHECK (reports > 0),
    first_report_at INTEGER NOT NULL,
    last_report_at INTEGER NOT NULL
) STRICT;
CREATE UNIQUE INDEX diagnostic_report_{tier}_key ON diagnostic_report_{tier} (period_start, name_id, kind, origin, ifnull(simulator_device, ''), simulator_device IS NULL, ifnull(coalition, ''), coalition IS NULL);
)sql";

// Substituted for {extra} in the daily template only. The trailing comma and indent let it stand
// in front of samples, so the daily text reads local_date TEXT NOT NULL, then samples on the next
// line, while the hourly call passes an empty string and samples follows period_end directly.
constexpr const char* dailyExtraColumn = "local_date TEXT NOT NULL,\n    ";

// A table its CHECK limits to one row, id 1. The INSERT seeds that row with minutes_rolled_through
// and hours_rolled_through at 0 and maintained_at NULL, so the row exists from this step on;
// another insert of id 1 fails the primary key and any other id fails the CHECK.
constexpr const char* step6Progress = R"sql(CREATE TABLE rollup_progress (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    minutes_rolled_through INTEGER NOT NULL,
    hours_rolled_through INTEGER NOT NULL,
    maintained_at INTEGER
) STRICT;
INSERT INTO rollup_progress (id, minutes_rolled_through, hours_rolled_through) VALUES (1, 0, 0);
)sql";

// Adds footprints. group_usage.footprint_bytes is nullable, so NULL marks a sample without a group
// footprint. SQLite accepts ADD COLUMN with NOT NULL only when a non-NULL default is given, so the
// tier columns take DEFAULT 0 and every existing tier row reads a count of 0. Both app views are
// dropped so that appUsageView7 and appHistoryView7 can recreate them with the footprint columns.
constexpr const char* step7Columns = R"sql(ALTER TABLE group_usage ADD COLUMN footprint_bytes INTEGER;
ALTER TABLE app_hourly ADD COLUMN samples_with_app_footprint INTEGER NOT NULL DEFAULT 0;
ALTER TABLE app_daily ADD COLUMN samples_with_app_footprint INTEGER NOT NULL DEFAULT 0;
DROP VIEW app_usage;
DROP VIEW app_history;
)sql";

// The columns added to one tier's sample table by step 8.
constexpr const char* step8TierColumnsTemplate = R"sql(ALTER TABLE sample_{tier} ADD COLUMN samples_with_system_groups INTEGER NOT NULL DEFAULT 0;
ALTER TABLE sample_{tier} ADD COLUMN quiet_system_cpu_s REAL NOT NULL DEFAULT 0;
ALTER TABLE sample_{tier} ADD COLUMN quiet_system_energy_j REAL NOT NULL DEFAULT 0;
ALTER TABLE sample_{tier} ADD COLUMN system_energy_j REAL NOT NULL DEFAULT 0;
ALTER TABLE sample_{tier} ADD COLUMN system_power_s REAL NOT NULL DEFAULT 0;
ALTER TABLE sample_{tier} ADD COLUMN system_energy_on_battery_j REAL NOT NULL DEFAULT 0;
ALTER TABLE sample_{tier} ADD COLUMN system_power_on_battery_s REAL NOT NULL DEFAULT 0;
ALTER TABLE sample_{tier} ADD COLUMN gpu_utilization_pct_s REAL NOT NULL DEFAULT 0;
ALTER TABLE sample_{tier} ADD COLUMN gpu_utilization_s REAL NOT NULL DEFAULT 0;
)sql";

// Adds group owners and system totals. owner is NULL or one of two strings, and the views report
// NULL as user. The group key index is rebuilt with ifnull(owner, '') so one name and bundle id
// under different owners form separate groups. gpu_utilization_pct is checked to 0 through 100,
// though a NULL passes the CHECK. Each view that gains owner or system columns is dropped here and
// recreated later in the same step string.
constexpr const char* step8Columns = R"sql(ALTER TABLE process_group ADD COLUMN owner TEXT CHECK (owner IN ('system', 'other-user'));
DROP INDEX process_group_key;
CREATE UNIQUE INDEX process_group_key ON process_group (name, bundle_id IS NULL, ifnull(bundle_id, ''), ifnull(owner, ''));
ALTER TABLE sample ADD COLUMN quiet_system_groups INTEGER;
ALTER TABLE sample ADD COLUMN quiet_system_cpu_s REAL;
ALTER TABLE sample ADD COLUMN quiet_system_energy_j REAL;
ALTER TABLE sample ADD COLUMN quiet_system_gpu_s REAL;
ALTER TABLE sample ADD COLUMN quiet_system_gpu_energy_j REAL;
ALTER TABLE sample ADD COLUMN system_power_w REAL;
ALTER TABLE sample ADD COLUMN gpu_utilization_pct REAL CHECK (gpu_utilization_pct BETWEEN 0 AND 100);
DROP VIEW sample_history;
DROP VIEW app_usage;
DROP VIEW app_history;
DROP VIEW sleep_blocker_usage;
DROP VIEW sleep_blocker_history;
)sql";

// Step 9 first: the device table, the group's device, the list of duplicate
// groups (older rows of the same bundle id and owner point at the newest) and
// the merge of their minute rows. Integer sums stop at the signed maximum.
constexpr const char* step9Begin = R"sql(CREATE TABLE simulator_device (
    udid TEXT PRIMARY KEY,
    name TEXT,
    model TEXT,
    runtime TEXT,
    seen_at INTEGER NOT NULL
) STRICT;
ALTER TABLE process_group ADD COLUMN device_id TEXT REFERENCES simulator_device (udid);
CREATE TEMP TABLE group_merge AS
SELECT g.id AS old_id,
       (SELECT max(h.id) FROM process_group AS h WHERE h.bundle_id = g.bundle_id AND h.owner IS g.owner) AS new_id
FROM process_group AS g
WHERE g.bundle_id IS NOT NULL;
DELETE FROM group_merge WHERE old_id = new_id;
UPDATE process_usage SET group_id = (SELECT m.new_id FROM group_merge AS m WHERE m.old_id = process_usage.group_id)
WHERE group_id IN (SELECT old_id FROM group_merge);
INSERT INTO group_usage (ts, group_id, cpu_s, energy_j, gpu_s, gpu_energy_j, disk_written_bytes, tasks_started, footprint_bytes)
SELECT x.ts, m.new_id, x.cpu_s, x.energy_j, x.gpu_s, x.gpu_energy_j, x.disk_written_bytes, x.tasks_started, x.footprint_bytes
FROM group_usage AS x JOIN group_merge AS m ON m.old_id = x.group_id
WHERE true
ON CONFLICT (ts, group_id) DO UPDATE SET
    cpu_s = cpu_s + excluded.cpu_s,
    energy_j = energy_j + excluded.energy_j,
    gpu_s = CASE WHEN gpu_s IS NULL AND excluded.gpu_s IS NULL THEN NULL ELSE ifnull(gpu_s, 0.0) + ifnull(excluded.gpu_s, 0.0) END,
    gpu_energy_j = CASE WHEN gpu_energy_j IS NULL AND excluded.gpu_energy_j IS NULL THEN NULL ELSE ifnull(gpu_energy_j, 0.0) + ifnull(excluded.gpu_energy_j, 0.0) END,
    disk_written_bytes = min(disk_written_bytes, 9223372036854775807 - excluded.disk_written_bytes) + excluded.disk_written_bytes,
    tasks_started = min(tasks_started, 9223372036854775807 - excluded.tasks_started) + excluded.tasks_started,
    footprint_bytes = min(footprint_bytes, 9223372036854775807 - excluded.footprint_bytes) + excluded.footprint_bytes;
DELETE FROM group_usage WHERE group_id IN (SELECT old_id FROM group_merge);
INSERT INTO sleep_blocker (ts, group_id, kind, held_s, assertions, oldest_age_s)
SELECT x.ts, m.new_id, x.kind, x.held_s, x.assertions, x.oldest_age_s
FROM sleep_blocker AS x JOIN group_merge AS m ON m.old_id = x.group_id
WHERE true
ON CONFLICT (ts, group_id, kind) DO UPDATE SET
    held_s = max(held_s, excluded.held_s),
    assertions = min(assertions, 9223372036854775807 - excluded.assertions) + excluded.assertions,
    oldest_age_s = max(oldest_age_s, excluded.oldest_age_s);
DELETE FROM sleep_blocker WHERE group_id IN (SELECT old_id FROM group_merge);
)sql";

// The merge of one tier's rows of duplicate groups.
constexpr const char* step9TierMergeTemplate = R"sql(INSERT INTO app_{tier} (period_start, group_id, samples, samples_with_app_totals, cpu_s, energy_j, gpu_s, gpu_energy_j, disk_written_bytes, tasks_started, unlisted_cpu_s, footprint_bytes_max, samples_with_app_footprint)
SELECT x.period_start, m.new_id, x.samples, x.samples_with_app_totals, x.cpu_s, x.energy_j, x.gpu_s, x.gpu_energy_j, x.disk_written_bytes, x.tasks_started, x.unlisted_cpu_s, x.footprint_bytes_max, x.samples_with_app_footprint
FROM app_{tier} AS x JOIN group_merge AS m ON m.old_id = x.group_id
WHERE true
ON CONFLICT (period_start, group_id) DO UPDATE SET
    samples = max(samples, excluded.samples),
    samples_with_app_totals = max(samples_with_app_totals, excluded.samples_with_app_totals),
    cpu_s = cpu_s + excluded.cpu_s,
    energy_j = energy_j + excluded.energy_j,
    gpu_s = CASE WHEN gpu_s IS NULL AND excluded.gpu_s IS NULL THEN NULL ELSE ifnull(gpu_s, 0.0) + ifnull(excluded.gpu_s, 0.0) END,
    gpu_energy_j = CASE WHEN gpu_energy_j IS NULL AND excluded.gpu_energy_j IS NULL THEN NULL ELSE ifnull(gpu_energy_j, 0.0) + ifnull(excluded.gpu_energy_j, 0.0) END,
    disk_written_bytes = min(disk_written_bytes, 9223372036854775807 - excluded.disk_written_bytes) + excluded.disk_written_bytes,
    tasks_started = CASE WHEN tasks_started IS NULL AND excluded.tasks_started IS NULL THEN NULL ELSE min(ifnull(tasks_started, 0), 9223372036854775807 - ifnull(excluded.tasks_started, 0)) + ifnull(excluded.tasks_started, 0) END,
    unlisted_cpu_s = unlisted_cpu_s + excluded.unlisted_cpu_s,
    footprint_bytes_max = max(footprint_bytes_max, excluded.footprint_bytes_max),
    samples_with_app_footprint = max(samples_with_app_footprint, excluded.samples_with_app_footprint);
DELETE FROM app_{tier} WHERE group_id IN (SELECT old_id FROM group_merge);
INSERT INTO process_{tier} (period_start, name_id, group_id, samples, cpu_s, energy_j, disk_written_bytes, footprint_bytes_max)
SELECT x.period_start, x.name_id, m.new_id, x.samples, x.cpu_s, x.energy_j, x.disk_written_bytes, x.footprint_bytes_max
FROM process_{tier} AS x JOIN group_merge AS m ON m.old_id = x.group_id
WHERE true
ON CONFLICT (period_start, name_id, group_id) DO UPDATE SET
    samples = max(samples, excluded.samples),
    cpu_s = cpu_s + excluded.cpu_s,
    energy_j = energy_j + excluded.energy_j,
    disk_written_bytes = min(disk_written_bytes, 9223372036854775807 - excluded.disk_written_bytes) + excluded.disk_written_bytes,
    footprint_bytes_max = max(footprint_bytes_max, excluded.footprint_bytes_max);
DELETE FROM process_{tier} WHERE group_id IN (SELECT old_id FROM group_merge);
INSERT INTO sleep_blocker_{tier} (period_start, group_id, kind, samples, held_s, held_display_off_s, assertions_max, oldest_age_s_max, last_seen_ts)
SELECT x.period_start, m.new_id, x.kind, x.samples, x.held_s, x.held_display_off_s, x.assertions_max, x.oldest_age_s_max, x.last_seen_ts
FROM sleep_blocker_{tier} AS x JOIN group_merge AS m ON m.old_id = x.group_id
WHERE true
ON CONFLICT (period_start, group_id, kind) DO UPDATE SET
    samples = max(samples, excluded.samples),
    held_s = max(held_s, excluded.held_s),
    held_display_off_s = max(held_display_off_s, excluded.held_display_off_s),
    assertions_max = max(assertions_max, excluded.assertions_max),
    oldest_age_s_max = max(oldest_age_s_max, excluded.oldest_age_s_max),
    last_seen_ts = max(last_seen_ts, excluded.last_seen_ts);
DELETE FROM sleep_blocker_{tier} WHERE group_id IN (SELECT old_id FROM group_merge);
)sql";

// Runs after both tier merges: only once every usage, blocker and tier row has moved to the newest
// group are the older groups deleted and the temp table dropped. The new identity index keys a
// group on its owner and one tag: the bundle id if set, else the device id, else the name, with
// b:, d: and n: prefixes so a name cannot match an equal bundle id. Example: a user group with
// bundle id x keys as ('', 'b:x'), a group named x with neither id as ('', 'n:x'). The eight views
// showing group_device_id or a device name are dropped for recreation.
constexpr const char* step9End = R"sql(DELETE FROM process_group WHERE id IN (SELECT old_id FROM group_merge);
DROP TABLE group_merge;
DROP INDEX process_group_key;
CREATE UNIQUE INDEX process_group_identity ON process_group (ifnull(owner, ''), CASE WHEN bundle_id IS NOT NULL THEN 'b:' || bundle_id WHEN device_id IS NOT NULL THEN 'd:' || device_id ELSE 'n:' || name END);
DROP VIEW usage;
DROP VIEW app_usage;
DROP VIEW app_history;
DROP VIEW process_history;
DROP VIEW sleep_blocker_usage;
DROP VIEW sleep_blocker_history;
DROP VIEW diagnostic_report_usage;
DROP VIEW diagnostic_report_history;
)sql";

// Version-9 form.
constexpr const char* usageView9 = R"sql(CREATE VIEW usage AS
SELECT u.ts, s.interval_s, s.on_battery, u.pid, n.name,
       g.name AS group_name, g.bundle_id AS group_bundle_id, g.device_id AS group_device_id,
       u.cpu_s, u.energy_j, u.footprint_bytes, u.disk_written_bytes
FROM process_usage AS u
JOIN sample AS s ON s.ts = u.ts
JOIN process_name AS n ON n.id = u.name_id
LEFT JOIN process_group AS g ON g.id = u.group_id;
)sql";

// Version-9 form.
constexpr const char* appUsageView9 = R"sql(CREATE VIEW app_usage AS
SELECT gu.ts, s.interval_s, s.on_battery, g.name AS group_name, g.bundle_id AS group_bundle_id,
       ifnull(g.owner, 'user') AS group_owner, g.device_id AS group_device_id,
       'coalition' AS source, gu.cpu_s, gu.energy_j, gu.gpu_s, gu.gpu_energy_j,
       gu.disk_written_bytes, gu.tasks_started,
       ifnull((SELECT sum(u.cpu_s) FROM process_usage AS u
               WHERE u.ts = gu.ts AND u.group_id = gu.group_id), 0.0) AS listed_cpu_s,
       gu.footprint_bytes,
       (SELECT ifnull(sum(u.footprint_bytes), 0) FROM process_usage AS u
        WHERE u.ts = gu.ts AND u.group_id = gu.group_id) AS listed_footprint_bytes
FROM group_usage AS gu
JOIN sample AS s ON s.ts = gu.ts
JOIN process_group AS g ON g.id = gu.group_id
UNION ALL
SELECT u.ts, s.interval_s, s.on_battery, g.name, g.bundle_id, 'user', g.device_id,
       'processes', sum(u.cpu_s), sum(u.energy_j), NULL, NULL,
       sum(u.disk_written_bytes), NULL, sum(u.cpu_s), NULL, sum(u.footprint_bytes)
FROM process_usage AS u
JOIN sample AS s ON s.ts = u.ts
LEFT JOIN process_group AS g ON g.id = u.group_id
WHERE s.quiet_groups IS NULL
GROUP BY u.ts, u.group_id;
)sql";

// Version-9 form.
constexpr const char* sleepBlockerUsageView9 = R"sql(CREATE VIEW sleep_blocker_usage AS
SELECT b.ts, s.interval_s, s.on_battery, s.display_on, s.user_idle_s,
       g.name AS group_name, g.bundle_id AS group_bundle_id, ifnull(g.owner, 'user') AS group_owner, g.device_id AS group_device_id,
       b.kind, b.held_s, b.assertions, b.oldest_age_s
FROM sleep_blocker AS b
JOIN sample AS s ON s.ts = b.ts
JOIN process_group AS g ON g.id = b.group_id;
)sql";

// Version-9 form.
constexpr const char* diagnosticReportUsageView9 = R"sql(CREATE VIEW diagnostic_report_usage AS
SELECT r.ts, s.interval_s, n.name, r.kind, r.origin, r.simulator_device,
       (SELECT d.name FROM simulator_device AS d WHERE d.udid = r.simulator_device) AS simulator_device_name, r.coalition,
       r.reports, r.first_report_at, r.last_report_at
FROM diagnostic_report AS r
JOIN sample AS s ON s.ts = r.ts
JOIN process_name AS n ON n.id = r.name_id;
)sql";

// Version-9 form.
constexpr const char* sampleHistoryView9 = R"sql(CREATE VIEW sample_history AS
SELECT 'minute' AS tier, s.ts - 1 AS period_start, s.ts AS period_end, 1 AS samples, s.interval_s,
       s.cpu_pct, CASE WHEN s.on_battery = 1 THEN s.interval_s ELSE 0.0 END AS on_battery_s,
       CASE WHEN s.on_battery = 1 THEN s.discharge_w END AS discharge_w,
       s.battery_pct AS battery_pct_last, s.mem_used_bytes AS mem_used_bytes_max,
       s.swap_used_bytes AS swap_used_bytes_max, s.mem_pressure_level AS mem_pressure_level_max,
       CASE WHEN s.quiet_groups IS NOT NULL
            THEN s.quiet_groups_cpu_s + ifnull(s.quiet_system_cpu_s, 0.0)
                 + (SELECT total(g.cpu_s) FROM group_usage AS g WHERE g.ts = s.ts)
            ELSE s.quiet_cpu_s + (SELECT total(u.cpu_s) FROM process_usage AS u WHERE u.ts = s.ts)
       END AS total_cpu_s,
       CASE WHEN s.quiet_groups IS NOT NULL
            THEN s.quiet_groups_energy_j + ifnull(s.quiet_system_energy_j, 0.0)
                 + (SELECT total(g.energy_j) FROM group_usage AS g WHERE g.ts = s.ts)
            ELSE s.quiet_energy_j + (SELECT total(u.energy_j) FROM process_usage AS u WHERE u.ts = s.ts)
       END AS total_energy_j,
       s.asleep_s, CASE WHEN s.display_on = 0 THEN s.interval_s ELSE 0.0 END AS display_off_s,
       CASE WHEN s.display_on = 1 AND s.user_idle_s IS NOT NULL
            THEN min(max(0.0, s.user_idle_s - 300.0), s.interval_s) ELSE 0.0
       END AS display_on_unattended_s,
       s.system_power_w, s.gpu_utilization_pct
FROM sample AS s
UNION ALL
SELECT 'hour', period_start, period_end, samples, interval_s, cpu_pct, on_battery_s, discharge_w,
       battery_pct_last, mem_used_bytes_max, swap_used_bytes_max, mem_pressure_level_max, total_cpu_s,
       total_energy_j, asleep_s, display_off_s, display_on_unattended_s,
       CASE WHEN system_power_s > 0 THEN system_energy_j / system_power_s END,
       CASE WHEN gpu_utilization_s > 0 THEN gpu_utilization_pct_s / gpu_utilization_s END
FROM sample_hourly
UNION ALL
SELECT 'day', period_start, period_end, samples, interval_s, cpu_pct, on_battery_s, discharge_w,
       battery_pct_last, mem_used_bytes_max, swap_used_bytes_max, mem_pressure_level_max, total_cpu_s,
       total_energy_j, asleep_s, display_off_s, display_on_unattended_s,
       CASE WHEN system_power_s > 0 THEN system_energy_j / system_power_s END,
       CASE WHEN gpu_utilization_s > 0 THEN gpu_utilization_pct_s / gpu_utilization_s END
FROM sample_daily;
)sql";

// Version-9 form.
constexpr const char* appHistoryView9 = R"sql(CREATE VIEW app_history AS
SELECT 'minute' AS tier, gu.ts - 1 AS period_start, gu.ts AS period_end, g.name AS group_name,
       g.bundle_id AS group_bundle_id, ifnull(g.owner, 'user') AS group_owner, g.device_id AS group_device_id, 1 AS samples, gu.cpu_s,
       gu.energy_j, gu.gpu_s, gu.gpu_energy_j, gu.disk_written_bytes, gu.tasks_started,
       CASE WHEN g.owner IS NULL
            THEN max(0.0, gu.cpu_s - (SELECT total(u.cpu_s) FROM process_usage AS u
                                      WHERE u.ts = gu.ts AND u.group_id = gu.group_id))
            ELSE 0.0 END AS unlisted_cpu_s,
       ifnull(gu.footprint_bytes, (SELECT ifnull(sum(u.footprint_bytes), 0) FROM process_usage AS u
                                   WHERE u.ts = gu.ts AND u.group_id = gu.group_id)) AS footprint_bytes_max,
       gu.footprint_bytes IS NOT NULL AS samples_with_app_footprint
FROM group_usage AS gu
JOIN process_group AS g ON g.id = gu.group_id
UNION ALL
SELECT 'minute', u.ts - 1, u.ts, g.name, g.bundle_id, 'user', g.device_id, 1, sum(u.cpu_s), sum(u.energy_j), NULL, NULL,
       sum(u.disk_written_bytes), NULL, 0.0, sum(u.footprint_bytes), 0
FROM process_usage AS u
JOIN sample AS s ON s.ts = u.ts
LEFT JOIN process_group AS g ON g.id = u.group_id
WHERE s.quiet_groups IS NULL
GROUP BY u.ts, u.group_id
UNION ALL
SELECT 'hour', a.period_start, p.period_end, g.name, g.bundle_id, ifnull(g.owner, 'user'), g.device_id, a.samples, a.cpu_s,
       a.energy_j, a.gpu_s, a.gpu_energy_j, a.disk_written_bytes, a.tasks_started, a.unlisted_cpu_s,
       a.footprint_bytes_max, a.samples_with_app_footprint
FROM app_hourly AS a
JOIN sample_hourly AS p ON p.period_start = a.period_start
LEFT JOIN process_group AS g ON g.id = a.group_id
UNION ALL
SELECT 'day', a.period_start, p.period_end, g.name, g.bundle_id, ifnull(g.owner, 'user'), g.device_id, a.samples, a.cpu_s,
       a.energy_j, a.gpu_s, a.gpu_energy_j, a.disk_written_bytes, a.tasks_started, a.unlisted_cpu_s,
       a.footprint_bytes_max, a.samples_with_app_footprint
FROM app_daily AS a
JOIN sample_daily AS p ON p.period_start = a.period_start
LEFT JOIN process_group AS g ON g.id = a.group_id;
)sql";

// Version-9 form.
constexpr const char* processHistoryView9 = R"sql(CREATE VIEW process_history AS
SELECT 'minute' AS tier, u.ts - 1 AS period_start, u.ts AS period_end, n.name, g.name AS group_name,
       g.bundle_id AS group_bundle_id, g.device_id AS group_device_id, 1 AS samples, sum(u.cpu_s) AS cpu_s, sum(u.energy_j) AS energy_j,
       sum(u.disk_written_bytes) AS disk_written_bytes, sum(u.footprint_bytes) AS footprint_bytes_max
FROM process_usage AS u
JOIN process_name AS n ON n.id = u.name_id
LEFT JOIN process_group AS g ON g.id = u.group_id
GROUP BY u.ts, u.name_id, u.group_id
UNION ALL
SELECT 'hour', r.period_start, p.period_end, n.name, g.name, g.bundle_id, g.device_id, r.samples, r.cpu_s, r.energy_j,
       r.disk_written_bytes, r.footprint_bytes_max
FROM process_hourly AS r
JOIN sample_hourly AS p ON p.period_start = r.period_start
JOIN process_name AS n ON n.id = r.name_id
LEFT JOIN process_group AS g ON g.id = r.group_id
UNION ALL
SELECT 'day', r.period_start, p.period_end, n.name, g.name, g.bundle_id, g.device_id, r.samples, r.cpu_s, r.energy_j,
       r.disk_written_bytes, r.footprint_bytes_max
FROM process_daily AS r
JOIN sample_daily AS p ON p.period_start = r.period_start
JOIN process_name AS n ON n.id = r.name_id
LEFT JOIN process_group AS g ON g.id = r.group_id;
)sql";

// Version-9 form.
constexpr const char* sleepBlockerHistoryView9 = R"sql(CREATE VIEW sleep_blocker_history AS
SELECT 'minute' AS tier, b.ts - 1 AS period_start, b.ts AS period_end, g.name AS group_name,
       g.bundle_id AS group_bundle_id, ifnull(g.owner, 'user') AS group_owner, g.device_id AS group_device_id, b.kind, 1 AS samples, b.held_s,
       CASE WHEN s.display_on = 0 THEN b.held_s ELSE 0.0 END AS held_display_off_s,
       b.assertions AS assertions_max, b.oldest_age_s AS oldest_age_s_max
FROM sleep_blocker AS b
JOIN sample AS s ON s.ts = b.ts
JOIN process_group AS g ON g.id = b.group_id
UNION ALL
SELECT 'hour', r.period_start, p.period_end, g.name, g.bundle_id, ifnull(g.owner, 'user'), g.device_id, r.kind, r.samples,
       r.held_s, r.held_display_off_s, r.assertions_max, r.oldest_age_s_max
FROM sleep_blocker_hourly AS r
JOIN sample_hourly AS p ON p.period_start = r.period_start
JOIN process_group AS g ON g.id = r.group_id
UNION ALL
SELECT 'day', r.period_start, p.period_end, g.name, g.bundle_id, ifnull(g.owner, 'user'), g.device_id, r.kind, r.samples,
       r.held_s, r.held_display_off_s, r.assertions_max, r.oldest_age_s_max
FROM sleep_blocker_daily AS r
JOIN sample_daily AS p ON p.period_start = r.period_start
JOIN process_group AS g ON g.id = r.group_id;
)sql";

// Version-9 form.
constexpr const char* diagnosticReportHistoryView9 = R"sql(CREATE VIEW diagnostic_report_history AS
SELECT 'minute' AS tier, r.ts - 1 AS period_start, r.ts AS period_end, n.name, r.kind, r.origin,
       r.simulator_device,
       (SELECT d.name FROM simulator_device AS d WHERE d.udid = r.simulator_device) AS simulator_device_name, r.coalition, r.reports, r.first_report_at, r.last_report_at
FROM diagnostic_report AS r
JOIN process_name AS n ON n.id = r.name_id
UNION ALL
SELECT 'hour', r.period_start, p.period_end, n.name, r.kind, r.origin, r.simulator_device, (SELECT d.name FROM simulator_device AS d WHERE d.udid = r.simulator_device),
       r.coalition, r.reports, r.first_report_at, r.last_report_at
FROM diagnostic_report_hourly AS r
JOIN sample_hourly AS p ON p.period_start = r.period_start
JOIN process_name AS n ON n.id = r.name_id
UNION ALL
SELECT 'day', r.period_start, p.period_end, n.name, r.kind, r.origin, r.simulator_device, (SELECT d.name FROM simulator_device AS d WHERE d.udid = r.simulator_device),
       r.coalition, r.reports, r.first_report_at, r.last_report_at
FROM diagnostic_report_daily AS r
JOIN sample_daily AS p ON p.period_start = r.period_start
JOIN process_name AS n ON n.id = r.name_id;
)sql";

// Earlier forms: the version-9 text without the columns that the schema did
// not have yet when the step ran.

constexpr const char* usageView1 = R"sql(CREATE VIEW usage AS
SELECT u.ts, s.interval_s, s.on_battery, u.pid, n.name,
       u.cpu_s, u.energy_j, u.footprint_bytes, u.disk_written_bytes
FROM process_usage AS u
JOIN sample AS s ON s.ts = u.ts
JOIN process_name AS n ON n.id = u.name_id;
)sql";

// The LEFT JOIN keeps a process row whose group_id is NULL, showing it with NULL group_name and
// group_bundle_id; an inner join there would drop every row written before the row got a group.
constexpr const char* usageView2 = R"sql(CREATE VIEW usage AS
SELECT u.ts, s.interval_s, s.on_battery, u.pid, n.name,
       g.name AS group_name, g.bundle_id AS group_bundle_id,
       u.cpu_s, u.energy_j, u.footprint_bytes, u.disk_written_bytes
FROM process_usage AS u
JOIN sample AS s ON s.ts = u.ts
JOIN process_name AS n ON n.id = u.name_id
LEFT JOIN process_group AS g ON g.id = u.group_id;
)sql";

// Two branches with 13 matching columns. Samples with group totals give one coalition row per
// group_usage row, whose listed_cpu_s is the CPU of that group's process rows in the same sample,
// 0.0 when it has none: a group at 5.0 s with processes at 3.0 s and 1.0 s lists 4.0 s. Samples
// whose quiet_groups is NULL have no group rows, so the second branch builds one processes row per
// sample and group from process_usage, with GPU and tasks NULL and listed_cpu_s equal to its own
// CPU sum.
constexpr const char* appUsageView3 = R"sql(CREATE VIEW app_usage AS
SELECT gu.ts, s.interval_s, s.on_battery, g.name AS group_name, g.bundle_id AS group_bundle_id,
       'coalition' AS source, gu.cpu_s, gu.energy_j, gu.gpu_s, gu.gpu_energy_j,
       gu.disk_written_bytes, gu.tasks_started,
       ifnull((SELECT sum(u.cpu_s) FROM process_usage AS u
               WHERE u.ts = gu.ts AND u.group_id = gu.group_id), 0.0) AS listed_cpu_s
FROM group_usage AS gu
JOIN sample AS s ON s.ts = gu.ts
JOIN process_group AS g ON g.id = gu.group_id
UNION ALL
SELECT u.ts, s.interval_s, s.on_battery, g.name, g.bundle_id,
       'processes', sum(u.cpu_s), sum(u.energy_j), NULL, NULL,
       sum(u.disk_written_bytes), NULL, sum(u.cpu_s)
FROM process_usage AS u
JOIN sample AS s ON s.ts = u.ts
LEFT JOIN process_group AS g ON g.id = u.group_id
WHERE s.quiet_groups IS NULL
GROUP BY u.ts, u.group_id;
)sql";

// Adds the group footprint, NULL where group_usage has none, and listed_footprint_bytes, the
// summed footprint of the group's process rows in that sample, 0 when there are none. The
// processes branch has no group footprint, so it puts NULL there and the summed process footprint
// in the listed column, keeping both branches at 15 columns.
constexpr const char* appUsageView7 = R"sql(CREATE VIEW app_usage AS
SELECT gu.ts, s.interval_s, s.on_battery, g.name AS group_name, g.bundle_id AS group_bundle_id,
       'coalition' AS source, gu.cpu_s, gu.energy_j, gu.gpu_s, gu.gpu_energy_j,
       gu.disk_written_bytes, gu.tasks_started,
       ifnull((SELECT sum(u.cpu_s) FROM process_usage AS u
               WHERE u.ts = gu.ts AND u.group_id = gu.group_id), 0.0) AS listed_cpu_s,
       gu.footprint_bytes,
       (SELECT ifnull(sum(u.footprint_bytes), 0) FROM process_usage AS u
        WHERE u.ts = gu.ts AND u.group_id = gu.group_id) AS listed_footprint_bytes
FROM group_usage AS gu
JOIN sample AS s ON s.ts = gu.ts
JOIN process_group AS g ON g.id = gu.group_id
UNION ALL
SELECT u.ts, s.interval_s, s.on_battery, g.name, g.bundle_id,
       'processes', sum(u.cpu_s), sum(u.energy_j), NULL, NULL,
       sum(u.disk_written_bytes), NULL, sum(u.cpu_s), NULL, sum(u.footprint_bytes)
FROM process_usage AS u
JOIN sample AS s ON s.ts = u.ts
LEFT JOIN process_group AS g ON g.id = u.group_id
WHERE s.quiet_groups IS NULL
GROUP BY u.ts, u.group_id;
)sql";

// Adds group_owner after the bundle id: a NULL owner reads user, and the processes branch, built
// from process rows, puts the literal user in that place.
constexpr const char* appUsageView8 = R"sql(CREATE VIEW app_usage AS
SELECT gu.ts, s.interval_s, s.on_battery, g.name AS group_name, g.bundle_id AS group_bundle_id,
       ifnull(g.owner, 'user') AS group_owner,
       'coalition' AS source, gu.cpu_s, gu.energy_j, gu.gpu_s, gu.gpu_energy_j,
       gu.disk_written_bytes, gu.tasks_started,
       ifnull((SELECT sum(u.cpu_s) FROM process_usage AS u
               WHERE u.ts = gu.ts AND u.group_id = gu.group_id), 0.0) AS listed_cpu_s,
       gu.footprint_bytes,
       (SELECT ifnull(sum(u.footprint_bytes), 0) FROM process_usage AS u
        WHERE u.ts = gu.ts AND u.group_id = gu.group_id) AS listed_footprint_bytes
FROM group_usage AS gu
JOIN sample AS s ON s.ts = gu.ts
JOIN process_group AS g ON g.id = gu.group_id
UNION ALL
SELECT u.ts, s.interval_s, s.on_battery, g.name, g.bundle_id, 'user',
       'processes', sum(u.cpu_s), sum(u.energy_j), NULL, NULL,
       sum(u.disk_written_bytes), NULL, sum(u.cpu_s), NULL, sum(u.footprint_bytes)
FROM process_usage AS u
JOIN sample AS s ON s.ts = u.ts
LEFT JOIN process_group AS g ON g.id = u.group_id
WHERE s.quiet_groups IS NULL
GROUP BY u.ts, u.group_id;
)sql";

// One row per sleep_blocker row, with the sample's interval, power source, display state and idle
// time beside it so a reader can weigh the held time against them.
constexpr const char* sleepBlockerUsageView4 = R"sql(CREATE VIEW sleep_blocker_usage AS
SELECT b.ts, s.interval_s, s.on_battery, s.display_on, s.user_idle_s,
       g.name AS group_name, g.bundle_id AS group_bundle_id,
       b.kind, b.held_s, b.assertions, b.oldest_age_s
FROM sleep_blocker AS b
JOIN sample AS s ON s.ts = b.ts
JOIN process_group AS g ON g.id = b.group_id;
)sql";

// The step-4 text with group_owner added, NULL owners shown as user.
constexpr const char* sleepBlockerUsageView8 = R"sql(CREATE VIEW sleep_blocker_usage AS
SELECT b.ts, s.interval_s, s.on_battery, s.display_on, s.user_idle_s,
       g.name AS group_name, g.bundle_id AS group_bundle_id, ifnull(g.owner, 'user') AS group_owner,
       b.kind, b.held_s, b.assertions, b.oldest_age_s
FROM sleep_blocker AS b
JOIN sample AS s ON s.ts = b.ts
JOIN process_group AS g ON g.id = b.group_id;
)sql";

// Joins sample only for its interval_s and process_name for the name; simulator_device is shown as
// stored, since the table of device names arrives with step 9.
constexpr const char* diagnosticReportUsageView5 = R"sql(CREATE VIEW diagnostic_report_usage AS
SELECT r.ts, s.interval_s, n.name, r.kind, r.origin, r.simulator_device, r.coalition,
       r.reports, r.first_report_at, r.last_report_at
FROM diagnostic_report AS r
JOIN sample AS s ON s.ts = r.ts
JOIN process_name AS n ON n.id = r.name_id;
)sql";

// Shows raw samples as a minute tier next to hourly and daily rows, 17 columns per branch. A
// sample gets period_start ts - 1, period_end ts and one sample. on_battery_s is interval_s when
// on_battery is 1, else 0.0; discharge_w is kept only on battery. total_cpu_s and total_energy_j
// add the quiet figure to that sample's group rows when quiet_groups is set, to its process rows
// otherwise; total() gives 0.0 for none. display_on_unattended_s takes idle time beyond 300 s,
// capped at the interval: idle 420 s in a 60 s interval gives 60, idle 330 s gives 30, idle 200 s
// gives 0.
constexpr const char* sampleHistoryView6 = R"sql(CREATE VIEW sample_history AS
SELECT 'minute' AS tier, s.ts - 1 AS period_start, s.ts AS period_end, 1 AS samples, s.interval_s,
       s.cpu_pct, CASE WHEN s.on_battery = 1 THEN s.interval_s ELSE 0.0 END AS on_battery_s,
       CASE WHEN s.on_battery = 1 THEN s.discharge_w END AS discharge_w,
       s.battery_pct AS battery_pct_last, s.mem_used_bytes AS mem_used_bytes_max,
       s.swap_used_bytes AS swap_used_bytes_max, s.mem_pressure_level AS mem_pressure_level_max,
       CASE WHEN s.quiet_groups IS NOT NULL
            THEN s.quiet_groups_cpu_s
                 + (SELECT total(g.cpu_s) FROM group_usage AS g WHERE g.ts = s.ts)
            ELSE s.quiet_cpu_s + (SELECT total(u.cpu_s) FROM process_usage AS u WHERE u.ts = s.ts)
       END AS total_cpu_s,
       CASE WHEN s.quiet_groups IS NOT NULL
            THEN s.quiet_groups_energy_j
                 + (SELECT total(g.energy_j) FROM group_usage AS g WHERE g.ts = s.ts)
            ELSE s.quiet_energy_j + (SELECT total(u.energy_j) FROM process_usage AS u WHERE u.ts = s.ts)
       END AS total_energy_j,
       s.asleep_s, CASE WHEN s.display_on = 0 THEN s.interval_s ELSE 0.0 END AS display_off_s,
       CASE WHEN s.display_on = 1 AND s.user_idle_s IS NOT NULL
            THEN min(max(0.0, s.user_idle_s - 300.0), s.interval_s) ELSE 0.0
       END AS display_on_unattended_s
FROM sample AS s
UNION ALL
SELECT 'hour', period_start, period_end, samples, interval_s, cpu_pct, on_battery_s, discharge_w,
       battery_pct_last, mem_used_bytes_max, swap_used_bytes_max, mem_pressure_level_max, total_cpu_s,
       total_energy_j, asleep_s, display_off_s, display_on_unattended_s
FROM sample_hourly
UNION ALL
SELECT 'day', period_start, period_end, samples, interval_s, cpu_pct, on_battery_s, discharge_w,
       battery_pct_last, mem_used_bytes_max, swap_used_bytes_max, mem_pressure_level_max, total_cpu_s,
       total_energy_j, asleep_s, display_off_s, display_on_unattended_s
FROM sample_daily;
)sql";

// Minute rows come from two sources, as in app_usage: group_usage rows, and for samples with
// quiet_groups NULL, per-group sums of process_usage. unlisted_cpu_s is the group's CPU minus its
// listed processes' CPU, floored at 0.0: 5.0 s against 3.5 s listed gives 1.5 s, against 6.0 s
// gives 0.0 rather than -1.0; processes rows list everything, so theirs is 0.0. Minute footprint
// is the summed process footprint. Hour and day rows read app_hourly and app_daily, whose group_id
// carries no REFERENCES, so the LEFT JOIN shows a row with a missing group with NULL names.
constexpr const char* appHistoryView6 = R"sql(CREATE VIEW app_history AS
SELECT 'minute' AS tier, gu.ts - 1 AS period_start, gu.ts AS period_end, g.name AS group_name,
       g.bundle_id AS group_bundle_id, 1 AS samples, gu.cpu_s,
       gu.energy_j, gu.gpu_s, gu.gpu_energy_j, gu.disk_written_bytes, gu.tasks_started,
       max(0.0, gu.cpu_s - (SELECT total(u.cpu_s) FROM process_usage AS u
                            WHERE u.ts = gu.ts AND u.group_id = gu.group_id)) AS unlisted_cpu_s,
       (SELECT ifnull(sum(u.footprint_bytes), 0) FROM process_usage AS u
        WHERE u.ts = gu.ts AND u.group_id = gu.group_id) AS footprint_bytes_max
FROM group_usage AS gu
JOIN process_group AS g ON g.id = gu.group_id
UNION ALL
SELECT 'minute', u.ts - 1, u.ts, g.name, g.bundle_id, 1, sum(u.cpu_s), sum(u.energy_j), NULL, NULL,
       sum(u.disk_written_bytes), NULL, 0.0, sum(u.footprint_bytes)
FROM process_usage AS u
JOIN sample AS s ON s.ts = u.ts
LEFT JOIN process_group AS g ON g.id = u.group_id
WHERE s.quiet_groups IS NULL
GROUP BY u.ts, u.group_id
UNION ALL
SELECT 'hour', a.period_start, p.period_end, g.name, g.bundle_id, a.samples, a.cpu_s,
       a.energy_j, a.gpu_s, a.gpu_energy_j, a.disk_written_bytes, a.tasks_started, a.unlisted_cpu_s,
       a.footprint_bytes_max
FROM app_hourly AS a
JOIN sample_hourly AS p ON p.period_start = a.period_start
LEFT JOIN process_group AS g ON g.id = a.group_id
UNION ALL
SELECT 'day', a.period_start, p.period_end, g.name, g.bundle_id, a.samples, a.cpu_s,
       a.energy_j, a.gpu_s, a.gpu_energy_j, a.disk_written_bytes, a.tasks_started, a.unlisted_cpu_s,
       a.footprint_bytes_max
FROM app_daily AS a
JOIN sample_daily AS p ON p.period_start = a.period_start
LEFT JOIN process_group AS g ON g.id = a.group_id;
)sql";

// footprint_bytes_max now prefers the group's own footprint and falls back to the summed process
// footprint only when that is NULL: a group at 800 bytes with processes at 300 and 200 shows 800,
// and with NULL it shows 500. samples_with_app_footprint is the 0 or 1 SQLite yields for the IS
// NOT NULL test, so hour and day rows can pass their stored counts in the same column.
constexpr const char* appHistoryView7 = R"sql(CREATE VIEW app_history AS
SELECT 'minute' AS tier, gu.ts - 1 AS period_start, gu.ts AS period_end, g.name AS group_name,
       g.bundle_id AS group_bundle_id, 1 AS samples, gu.cpu_s,
       gu.energy_j, gu.gpu_s, gu.gpu_energy_j, gu.disk_written_bytes, gu.tasks_started,
       max(0.0, gu.cpu_s - (SELECT total(u.cpu_s) FROM process_usage AS u
                            WHERE u.ts = gu.ts AND u.group_id = gu.group_id)) AS unlisted_cpu_s,
       ifnull(gu.footprint_bytes, (SELECT ifnull(sum(u.footprint_bytes), 0) FROM process_usage AS u
                                   WHERE u.ts = gu.ts AND u.group_id = gu.group_id)) AS footprint_bytes_max,
       gu.footprint_bytes IS NOT NULL AS samples_with_app_footprint
FROM group_usage AS gu
JOIN process_group AS g ON g.id = gu.group_id
UNION ALL
SELECT 'minute', u.ts - 1, u.ts, g.name, g.bundle_id, 1, sum(u.cpu_s), sum(u.energy_j), NULL, NULL,
       sum(u.disk_written_bytes), NULL, 0.0, sum(u.footprint_bytes), 0
FROM process_usage AS u
JOIN sample AS s ON s.ts = u.ts
LEFT JOIN process_group AS g ON g.id = u.group_id
WHERE s.quiet_groups IS NULL
GROUP BY u.ts, u.group_id
UNION ALL
SELECT 'hour', a.period_start, p.period_end, g.name, g.bundle_id, a.samples, a.cpu_s,
       a.energy_j, a.gpu_s, a.gpu_energy_j, a.disk_written_bytes, a.tasks_started, a.unlisted_cpu_s,
       a.footprint_bytes_max, a.samples_with_app_footprint
FROM app_hourly AS a
JOIN sample_hourly AS p ON p.period_start = a.period_start
LEFT JOIN process_group AS g ON g.id = a.group_id
UNION ALL
SELECT 'day', a.period_start, p.period_end, g.name, g.bundle_id, a.samples, a.cpu_s,
       a.energy_j, a.gpu_s, a.gpu_energy_j, a.disk_written_bytes, a.tasks_started, a.unlisted_cpu_s,
       a.footprint_bytes_max, a.samples_with_app_footprint
FROM app_daily AS a
JOIN sample_daily AS p ON p.period_start = a.period_start
LEFT JOIN process_group AS g ON g.id = a.group_id;
)sql";

// Adds group_owner, and limits unlisted_cpu_s to groups with a NULL owner; rows of system or
// other-user groups show 0.0 there whatever their process rows hold.
constexpr const char* appHistoryView8 = R"sql(CREATE VIEW app_history AS
SELECT 'minute' AS tier, gu.ts - 1 AS period_start, gu.ts AS period_end, g.name AS group_name,
       g.bundle_id AS group_bundle_id, ifnull(g.owner, 'user') AS group_owner, 1 AS samples, gu.cpu_s,
       gu.energy_j, gu.gpu_s, gu.gpu_energy_j, gu.disk_written_bytes, gu.tasks_started,
       CASE WHEN g.owner IS NULL
            THEN max(0.0, gu.cpu_s - (SELECT total(u.cpu_s) FROM process_usage AS u
                                      WHERE u.ts = gu.ts AND u.group_id = gu.group_id))
            ELSE 0.0 END AS unlisted_cpu_s,
       ifnull(gu.footprint_bytes, (SELECT ifnull(sum(u.footprint_bytes), 0) FROM process_usage AS u
                                   WHERE u.ts = gu.ts AND u.group_id = gu.group_id)) AS footprint_bytes_max,
       gu.footprint_bytes IS NOT NULL AS samples_with_app_footprint
FROM group_usage AS gu
JOIN process_group AS g ON g.id = gu.group_id
UNION ALL
SELECT 'minute', u.ts - 1, u.ts, g.name, g.bundle_id, 'user', 1, sum(u.cpu_s), sum(u.energy_j), NULL, NULL,
       sum(u.disk_written_bytes), NULL, 0.0, sum(u.footprint_bytes), 0
FROM process_usage AS u
JOIN sample AS s ON s.ts = u.ts
LEFT JOIN process_group AS g ON g.id = u.group_id
WHERE s.quiet_groups IS NULL
GROUP BY u.ts, u.group_id
UNION ALL
SELECT 'hour', a.period_start, p.period_end, g.name, g.bundle_id, ifnull(g.owner, 'user'), a.samples, a.cpu_s,
       a.energy_j, a.gpu_s, a.gpu_energy_j, a.disk_written_bytes, a.tasks_started, a.unlisted_cpu_s,
       a.footprint_bytes_max, a.samples_with_app_footprint
FROM app_hourly AS a
JOIN sample_hourly AS p ON p.period_start = a.period_start
LEFT JOIN process_group AS g ON g.id = a.group_id
UNION ALL
SELECT 'day', a.period_start, p.period_end, g.name, g.bundle_id, ifnull(g.owner, 'user'), a.samples, a.cpu_s,
       a.energy_j, a.gpu_s, a.gpu_energy_j, a.disk_written_bytes, a.tasks_started, a.unlisted_cpu_s,
       a.footprint_bytes_max, a.samples_with_app_footprint
FROM app_daily AS a
JOIN sample_daily AS p ON p.period_start = a.period_start
LEFT JOIN process_group AS g ON g.id = a.group_id;
)sql";

// Minute rows group process_usage by sample, name and group, so two pids with one name in one
// group and sample become one row: their CPU, energy and writes add, and footprint_bytes_max is
// the sum of their footprints, not the larger one, so 100 and 40 bytes give 140. Hour and day rows
// read process_hourly and process_daily; process_name is inner-joined, while process_group is
// left-joined so rows without a matching group stay, with NULL group columns.
constexpr const char* processHistoryView6 = R"sql(CREATE VIEW process_history AS
SELECT 'minute' AS tier, u.ts - 1 AS period_start, u.ts AS period_end, n.name, g.name AS group_name,
       g.bundle_id AS group_bundle_id, 1 AS samples, sum(u.cpu_s) AS cpu_s, sum(u.energy_j) AS energy_j,
       sum(u.disk_written_bytes) AS disk_written_bytes, sum(u.footprint_bytes) AS footprint_bytes_max
FROM process_usage AS u
JOIN process_name AS n ON n.id = u.name_id
LEFT JOIN process_group AS g ON g.id = u.group_id
GROUP BY u.ts, u.name_id, u.group_id
UNION ALL
SELECT 'hour', r.period_start, p.period_end, n.name, g.name, g.bundle_id, r.samples, r.cpu_s, r.energy_j,
       r.disk_written_bytes, r.footprint_bytes_max
FROM process_hourly AS r
JOIN sample_hourly AS p ON p.period_start = r.period_start
JOIN process_name AS n ON n.id = r.name_id
LEFT JOIN process_group AS g ON g.id = r.group_id
UNION ALL
SELECT 'day', r.period_start, p.period_end, n.name, g.name, g.bundle_id, r.samples, r.cpu_s, r.energy_j,
       r.disk_written_bytes, r.footprint_bytes_max
FROM process_daily AS r
JOIN sample_daily AS p ON p.period_start = r.period_start
JOIN process_name AS n ON n.id = r.name_id
LEFT JOIN process_group AS g ON g.id = r.group_id;
)sql";

constexpr const char* sleepBlockerHistoryView6 = R"sql(CREATE VIEW sleep_blocker_history AS
SELECT 'minute' AS tier, b.ts - 1 AS period_start, b.ts AS period_end, g.name AS group_name,
       g.bundle_id AS group_bundle_id, b.kind, 1 AS samples, b.held_s,
       CASE WHEN s.display_on = 0 THEN b.held_s ELSE 0.0 END AS held_display_off_s,
       b.assertions AS assertions_max, b.oldest_age_s AS oldest_age_s_max
FROM sleep_blocker AS b
JOIN sample AS s ON s.ts = b.ts
JOIN process_group AS g ON g.id = b.group_id
UNION ALL
SELECT 'hour', r.period_start, p.period_end, g.name, g.bundle_id, r.kind, r.samples,
       r.held_s, r.held_display_off_s, r.assertions_max, r.oldest_age_s_max
FROM sleep_blocker_hourly AS r
JOIN sample_hourly AS p ON p.period_start = r.period_start
JOIN process_group AS g ON g.id = r.group_id
UNION ALL
SELECT 'day', r.period_start, p.period_end, g.name, g.bundle_id, r.kind, r.samples,
       r.held_s, r.held_display_off_s, r.assertions_max, r.oldest_age_s_max
FROM sleep_blocker_daily AS r
JOIN sample_daily AS p ON p.period_start = r.period_start
JOIN process_group AS g ON g.id = r.group_id;
)sql";

// The step-6 text with group_owner added after the bundle id in all three branches, NULL owners
// shown as user.
constexpr const char* sleepBlockerHistoryView8 = R"sql(CREATE VIEW sleep_blocker_history AS
SELECT 'minute' AS tier, b.ts - 1 AS period_start, b.ts AS period_end, g.name AS group_name,
       g.bundle_id AS group_bundle_id, ifnull(g.owner, 'user') AS group_owner, b.kind, 1 AS samples, b.held_s,
       CASE WHEN s.display_on = 0 THEN b.held_s ELSE 0.0 END AS held_display_off_s,
       b.assertions AS assertions_max, b.oldest_age_s AS oldest_age_s_max
FROM sleep_blocker AS b
JOIN sample AS s ON s.ts = b.ts
JOIN process_group AS g ON g.id = b.group_id
UNION ALL
SELECT 'hour', r.period_start, p.period_end, g.name, g.bundle_id, ifnull(g.owner, 'user'), r.kind, r.samples,
       r.held_s, r.held_display_off_s, r.assertions_max, r.oldest_age_s_max
FROM sleep_blocker_hourly AS r
JOIN sample_hourly AS p ON p.period_start = r.period_start
JOIN process_group AS g ON g.id = r.group_id
UNION ALL
SELECT 'day', r.period_start, p.period_end, g.name, g.bundle_id, ifnull(g.owner, 'user'), r.kind, r.samples,
       r.held_s, r.held_display_off_s, r.assertions_max, r.oldest_age_s_max
FROM sleep_blocker_daily AS r
JOIN sample_daily AS p ON p.period_start = r.period_start
JOIN process_group AS g ON g.id = r.group_id;
)sql";

// The minute branch reads diagnostic_report directly, without the sample table, and every branch
// leaves out the tiers' samples column, so the union has 11 columns. simulator_device is the
// stored value; the device name lookup appears only in the step-9 text.
constexpr const char* diagnosticReportHistoryView6 = R"sql(CREATE VIEW diagnostic_report_history AS
SELECT 'minute' AS tier, r.ts - 1 AS period_start, r.ts AS period_end, n.name, r.kind, r.origin,
       r.simulator_device, r.coalition, r.reports, r.first_report_at, r.last_report_at
FROM diagnostic_report AS r
JOIN process_name AS n ON n.id = r.name_id
UNION ALL
SELECT 'hour', r.period_start, p.period_end, n.name, r.kind, r.origin, r.simulator_device,
       r.coalition, r.reports, r.first_report_at, r.last_report_at
FROM diagnostic_report_hourly AS r
JOIN sample_hourly AS p ON p.period_start = r.period_start
JOIN process_name AS n ON n.id = r.name_id
UNION ALL
SELECT 'day', r.period_start, p.period_end, n.name, r.kind, r.origin, r.simulator_device,
       r.coalition, r.reports, r.first_report_at, r.last_report_at
FROM diagnostic_report_daily AS r
JOIN sample_daily AS p ON p.period_start = r.period_start
JOIN process_name AS n ON n.id = r.name_id;
)sql";

// Returns text with each occurrence of placeholder replaced by value. text is taken by value so
// the copy can be edited in place. After each replacement the search resumes past the inserted
// value, so a value that itself contains the placeholder is not expanded again.
std::string replacingAll(std::string text, const std::string& placeholder, const std::string& value) {
  // Example: in a{tier}b{tier} with value hourly, the match at 1 turns the text into
  // ahourlyb{tier}; the next search starts at 1 + 6 = 7 and finds the second placeholder at 8.
  for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

// Fills a tier template: {tier} first, then {extra}, which the default empty string removes.
// Templates without {extra}, such as the step-8 columns and the step-9 merge, pass the second call
// unchanged. Example: with hourly, sample_{tier} becomes sample_hourly and {extra}samples becomes
// samples.
std::string forTier(const char* tierTemplate, const std::string& tier, const std::string& extra = "") {
  return replacingAll(replacingAll(tierTemplate, "{tier}", tier), "{extra}", extra);
}

// Assembles the step strings in order; each entry is one step's table statements followed by the
// views it creates, so every view text comes after the drops and columns it depends on.
std::vector<std::string> buildMigrations() {
  std::vector<std::string> steps;
  // Step 1 creates the base tables and the first usage view, which reads only process_usage,
  // sample and process_name.
  steps.push_back(std::string(step1Tables) + usageView1);
  // step2Tables drops usage, so usageView2 must follow it in the same string or the step would
  // leave the database without that view.
  steps.push_back(std::string(step2Tables) + usageView2);
  // app_usage does not exist before step 3, so nothing is dropped ahead of appUsageView3.
  steps.push_back(std::string(step3Tables) + appUsageView3);
  // Steps 4 and 5 each create a view that no earlier step made, so neither needs a drop first.
  steps.push_back(std::string(step4Tables) + sleepBlockerUsageView4);
  steps.push_back(std::string(step5Tables) + diagnosticReportUsageView5);
  // Step 6 creates both tiers from one template, the daily one with local_date, then the progress
  // row, then the five history views, which read the ten tier tables created just before them in
  // the same string.
  steps.push_back(forTier(tierTablesTemplate, "hourly") + forTier(tierTablesTemplate, "daily", dailyExtraColumn) +
                  step6Progress + sampleHistoryView6 + appHistoryView6 + processHistoryView6 +
                  sleepBlockerHistoryView6 + diagnosticReportHistoryView6);
  // Step 7 recreates the two views its column statements dropped, now with the footprint columns.
  steps.push_back(std::string(step7Columns) + appUsageView7 + appHistoryView7);
  // Step 8 adds the tier columns ahead of the version-9 sample_history, which reads
  // system_energy_j, system_power_s, gpu_utilization_pct_s and gpu_utilization_s. Its tier
  // branches turn those sums into averages only when the divisor is positive: 360 J over 60 s
  // gives 6 W, and 0 s gives NULL. Step 9 does not drop sample_history, so this text is the one
  // that stays.
  steps.push_back(forTier(step8TierColumnsTemplate, "hourly") + forTier(step8TierColumnsTemplate, "daily") +
                  step8Columns + sampleHistoryView9 + appUsageView8 + appHistoryView8 + sleepBlockerUsageView8 +
                  sleepBlockerHistoryView8);
  // Step 9 merges groups sharing a bundle id and owner, IS treating two NULL owners as equal:
  // group_merge maps each older id to the largest id, minute rows move first, then hourly and
  // daily rows, then step9End deletes the older groups. Rows meeting an existing key are upserted:
  // seconds and joules add, GPU sums stay NULL only if both are, samples and held times take the
  // larger. Example: disk_written_bytes at the maximum minus 5 plus 10 gives min(max - 5, max -
  // 10) + 10, the maximum. Each INSERT ... SELECT carries WHERE true, which SQLite's parser needs
  // before ON CONFLICT.
  steps.push_back(std::string(step9Begin) + forTier(step9TierMergeTemplate, "hourly") + "\n" +
                  forTier(step9TierMergeTemplate, "daily") + step9End + usageView9 + appUsageView9 +
                  appHistoryView9 + processHistoryView9 + sleepBlockerUsageView9 + sleepBlockerHistoryView9 +
                  diagnosticReportUsageView9 + diagnosticReportHistoryView9);
  // Nine entries, step 1 first; a database at step n needs entries n through 8 applied in that
  // order.
  return steps;
}

}  // namespace

namespace CollectorSchema {

// Builds the list on the first call; a function-local static is initialised once, even under
// concurrent first calls, and each call returns a reference to that same vector, valid until the
// program exits.
const std::vector<std::string>& schemaMigrations() {
  static const std::vector<std::string> migrations = buildMigrations();
  return migrations;
}

}  // namespace CollectorSchema
