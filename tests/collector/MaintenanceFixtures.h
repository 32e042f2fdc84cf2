#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/recording/IntervalRecord.h"

namespace collector_tests {

constexpr int64_t hour = 3600;
constexpr int64_t day = 86400;

// A minute of a quiet machine on battery with one app of two processes.
IntervalRecord minuteRecord(int64_t timestamp, int64_t every = 60);

// Writes a record every `every` seconds in (from, to] into the collector
// database at `path` (created when missing) through the store writer.
void writeSamples(const std::filesystem::path& path, int64_t from, int64_t to, int64_t every = 60);

// The wall clock's current minute (unix seconds, a multiple of 60).
int64_t currentMinute();

// The database as a fixture of `days` days of minute samples that end at
// `newest`: built once per test process and copied to `path`.
void copyOfSamples(const std::filesystem::path& path, int64_t days, int64_t newest);

// Adds `mebibytes` MiB of free pages to the database (a table filled and
// dropped), with the write-ahead log checkpointed into the file.
void addFreePages(const std::filesystem::path& path, int64_t mebibytes);

// Overwrites the first leaf page of the table's b-tree (its oldest rows)
// with bytes that are no page at all. The file keeps its size; opening it
// and reading its newest rows still works.
void damageOldestPage(const std::filesystem::path& path, const std::string& table);

// Samples in all tiers: minute rows, plus the `samples` column of the
// hourly and daily rows. Roll-ups keep it.
int64_t samplesInAllTiers(const std::filesystem::path& database);

}  // namespace collector_tests
