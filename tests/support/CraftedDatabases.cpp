/*
 * Supplies named SQL edits that spoil a migrated collector schema, and writes a collector database
 * with one sample row and one such edit applied. Tests pass each entry's sql to
 * writeCraftedCollectorDatabase. The list is built once, on the first call, and handed out by
 * reference.
 */
#include "tests/support/CraftedDatabases.h"

#include "core/storage/CollectorSchema.h"
#include "core/storage/Connection.h"

namespace testing_support {

const std::vector<CraftedSchema>& craftedCollectorSchemas() {
  // The first entry's recursive CTE has no stop condition, so a read of `sample` that is not
  // refused would never finish.
  static const std::vector<CraftedSchema> schemas{
      {"a view reading without end in place of the sample table",
       "DROP TABLE sample; CREATE VIEW sample AS WITH RECURSIVE c(x) AS (VALUES(1) UNION ALL SELECT x + 1 FROM c) "
       "SELECT x AS ts, 60.0 AS interval_s, 10.0 AS cpu_pct FROM c"},
      {"an extra trigger",
       "CREATE TRIGGER sample_added AFTER INSERT ON sample BEGIN DELETE FROM process_usage; END"},
      {"an extra view", "CREATE VIEW everything AS SELECT * FROM sample"},
      {"a view defined otherwise", "DROP VIEW usage; CREATE VIEW usage AS SELECT * FROM process_usage"},
      {"an extra index", "CREATE INDEX process_usage_by_cpu ON process_usage (cpu_s)"},
      {"a table defined otherwise",
       "DROP TABLE rollup_progress; CREATE TABLE rollup_progress (id INTEGER PRIMARY KEY, minutes_rolled_through "
       "INTEGER, hours_rolled_through INTEGER, maintained_at INTEGER)"},
      {"a view missing", "DROP VIEW app_history"},
      {"version 9's objects stamped as version 5", "PRAGMA user_version = 5"},
  };
  return schemas;
}

void writeCraftedCollectorDatabase(const std::string& path, const std::string& sql) {
  const std::shared_ptr<Connection> connection =
      Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  // Migration runs first, so the file has the full current schema and version before the edit
  // changes only what it names.
  CollectorSchema::migrate(*connection, path);
  connection->execute(
      "INSERT INTO sample (ts, interval_s, cpu_pct, mem_used_bytes, mem_compressed_bytes, swap_used_bytes, "
      "mem_pressure_level, thermal_state, quiet_procs, quiet_cpu_s, quiet_energy_j, unreadable_procs) "
      "VALUES (60, 60.0, 12.5, 1000, 0, 0, 1, 0, 0, 0.0, 0.0, 0)");
  // The edit runs after the row is inserted. Entries that drop `sample` take the row with them,
  // and the trigger entry never fires on it.
  connection->execute(sql);
}

}  // namespace testing_support
