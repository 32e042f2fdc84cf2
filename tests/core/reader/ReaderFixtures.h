#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/storage/Connection.h"

// Collector databases for reader tests, written with plain SQL the way the
// collector lays them out.
namespace reader_fixtures {

// A read-write connection that creates the file when missing.
std::shared_ptr<Connection> openWritable(const std::filesystem::path& path);

// A new file brought to schema `version` by the first `version` migration
// steps, each committed with the collector's identity; in WAL mode when asked.
std::shared_ptr<Connection> createDatabase(const std::filesystem::path& path, int64_t version, bool wal = false);

// One minute sample with the given end and awake seconds; every other column
// holds a plain value.
void insertSample(Connection& connection, int64_t ts, double intervalSeconds, double cpuPercent = 12.5);

// One row of sample_hourly or sample_daily ("hourly" or "daily") covering
// (start, end] with `samples` samples and their awake seconds.
void insertTierRow(Connection& connection, const std::string& tier, int64_t start, int64_t end, int64_t samples,
                   double intervalSeconds);

}  // namespace reader_fixtures
