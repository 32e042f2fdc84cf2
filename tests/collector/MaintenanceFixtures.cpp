/*
 * Builds and alters collector databases for the maintenance tests. minuteRecord makes one
 * synthetic record, and writeSamples appends those in batches through StoreWriter over a range of
 * timestamps. copyOfSamples caches one such file per (days, newest) in a temporary folder that
 * lasts as long as the process, then copies it out, so repeated tests skip the slow writes.
 * addFreePages and damageOldestPage change a written file afterwards through SQLite and raw file
 * writes, and samplesInAllTiers sums samples over the minute, hourly and daily tables.
 */
#include "tests/collector/MaintenanceFixtures.h"

#include <chrono>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "core/storage/Connection.h"
#include "core/storage/Statement.h"
#include "core/storage/StoreWriter.h"
#include "tests/collector/CollectorProcess.h"
#include "tests/support/TempDir.h"

namespace collector_tests {

IntervalRecord minuteRecord(int64_t timestamp, int64_t every) {
  IntervalRecord record;
  record.timestamp = timestamp;
  record.intervalSeconds = static_cast<double>(every);
  record.system.cpuPercent = 7.5;
  record.system.memory = MemoryState{8'000'000'000, 500'000'000, 0, 1};
  record.system.thermalState = 0;
  // The battery level falls 1 point per 360 s within each hour: a timestamp 1800 s past an hour
  // gives 80 - 5 = 75.
  record.system.battery = BatteryState{80.0 - static_cast<double>(timestamp % 3600) / 360.0, true, false, 4.5};
  const ProcessGroup mail("Mail", "com.apple.mail", GroupOwner::user, std::nullopt);
  record.processes = {ProcessRecord{501, "Mail", mail, 1.5, 0.75, 200'000'000, 4096},
                      ProcessRecord{502, "MailHelper", mail, 0.25, 0.125, 20'000'000, 0}};
  record.quiet = QuietProcesses{40, 0.5, 0.25};
  return record;
}

void writeSamples(const std::filesystem::path& path, int64_t from, int64_t to, int64_t every) {
  StoreWriter writer(path.string());
  std::vector<IntervalRecord> batch;
  // The first timestamp is one step after `from`, so `from` is excluded and `to` included: from=0,
  // to=180, every=60 writes 60, 120 and 180.
  for (int64_t ts = from + every; ts <= to; ts += every) {
    batch.push_back(minuteRecord(ts, every));
    // Batches of 2000 bound memory on long ranges; the append after the loop writes the remainder,
    // which may be empty.
    if (batch.size() == 2000) {
      writer.append(batch);
      batch.clear();
    }
  }
  writer.append(batch);
  writer.checkpointTruncate(1000);
  writer.close();
}

void damageOldestPage(const std::filesystem::path& path, const std::string& table) {
  int64_t page = 0;
  int64_t pageSize = 0;
  {
    auto connection = Connection::open(path.string(), SQLITE_OPEN_READONLY);
    Statement leaf =
        connection->prepare("SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = 'leaf' ORDER BY path LIMIT 1");
    leaf.bindText(table, 1);
    page = leaf.step() ? leaf.int64(0) : 0;
    Statement size = connection->prepare("PRAGMA page_size");
    pageSize = size.step() ? size.int64(0) : 0;
  }
  // Page 1 holds the database header, and a zero page or size means the query found nothing, so
  // either case throws instead of writing at a meaningless offset.
  if (page <= 1 || pageSize <= 0) {
    throw std::runtime_error("no leaf page of " + table + " in " + path.string());
  }
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  // Page numbers start at 1, so page 3 of 4096-byte pages begins at byte 8192.
  file.seekp((page - 1) * pageSize);
  // Exactly one page is overwritten, so the file keeps its size.
  const std::string garbage(static_cast<size_t>(pageSize), '\xA5');
  file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

int64_t currentMinute() {
  const auto wallSeconds = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  // Tests derive retention cut-offs from this minute and then run the program
  // a few seconds later; in an hour's last minute that would cross into the
  // next hour and move the cut-off, so wait for the hour to turn first.
  if (wallSeconds() % 3600 >= 3540) {
    // At 3550 s into the hour this sleeps 3600 - 3550 + 1 = 51 s, landing just past the turn.
    std::this_thread::sleep_for(std::chrono::seconds(3600 - wallSeconds() % 3600 + 1));
  }
  // Integer division drops the seconds: 1000 becomes 960.
  return wallSeconds() / 60 * 60;
}

void copyOfSamples(const std::filesystem::path& path, int64_t days, int64_t newest) {
  // Built once per process and fixture: the file stays until the process ends.
  static std::map<std::pair<int64_t, int64_t>, std::filesystem::path> built;
  // The map and its folder are static, so cached files outlive every test until the process exits.
  static testing_support::TempDir folder;
  const auto key = std::pair{days, newest};
  auto found = built.find(key);
  if (found == built.end()) {
    const std::filesystem::path file =
        folder / ("samples-" + std::to_string(days) + "-" + std::to_string(newest) + ".sqlite");
    // The range spans `days` days ending at `newest`, with writeSamples' default of one sample per
    // 60 s.
    writeSamples(file, newest - days * day, newest);
    found = built.emplace(key, file).first;
  }
  // Each caller gets its own copy, so changes a test makes never reach the cached file; overwrite
  // lets a path be reused.
  std::filesystem::copy_file(found->second, path, std::filesystem::copy_options::overwrite_existing);
}

void addFreePages(const std::filesystem::path& path, int64_t mebibytes) {
  auto connection = Connection::open(path.string(), SQLITE_OPEN_READWRITE);
  // Inserts `mebibytes` rows of 1 MiB zero blobs and drops the table, leaving those pages on the
  // free list; the TRUNCATE checkpoint brings them into the main file.
  connection->execute("CREATE TABLE scratch (b BLOB);"
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                      std::to_string(mebibytes) +
                      ") INSERT INTO scratch SELECT zeroblob(1048576) FROM n;"
                      "DROP TABLE scratch;"
                      "PRAGMA wal_checkpoint(TRUNCATE);");
  connection->close();
}

int64_t samplesInAllTiers(const std::filesystem::path& database) {
  // ifnull turns the NULL sum of an empty tier into 0, so the total stays a number.
  return scalar(database,
                "SELECT (SELECT count(*) FROM sample) + (SELECT ifnull(sum(samples), 0) FROM sample_hourly) + "
                "(SELECT ifnull(sum(samples), 0) FROM sample_daily)");
}

}  // namespace collector_tests
