/*
 * Chooses an unused path beside a database and writes records into a fresh store at that path. If
 * the write fails, the partial files are removed and the original exception is rethrown.
 */
#include "collector/UnwrittenRecords.h"

#include <sys/stat.h>

#include <filesystem>

#include "core/storage/StoreWriter.h"

namespace UnwrittenRecords {

namespace {

bool somethingAt(const std::string& path) {
  // lstat does not follow links, so a dangling symlink still counts as something at the path.
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace

std::string sideFilePath(const std::string& databasePath, int64_t firstTimestamp) {
  const std::filesystem::path database(databasePath);
  const std::string stem = database.stem().string() + "-unwritten-" + std::to_string(firstTimestamp);
  const std::string extension = database.extension().string();
  std::string candidate = (database.parent_path() / (stem + extension)).string();
  // A leftover "-wal" file also makes a name taken. For example, /d/q.db with timestamp 42 tries
  // /d/q-unwritten-42.db first, then /d/q-unwritten-42-2.db.
  for (int number = 2; somethingAt(candidate) || somethingAt(candidate + "-wal"); ++number) {
    candidate = (database.parent_path() / (stem + "-" + std::to_string(number) + extension)).string();
  }
  return candidate;
}

std::string keep(const std::string& databasePath, const std::vector<IntervalRecord>& records) {
  // An empty list names the file after timestamp 0.
  const std::string path = sideFilePath(databasePath, records.empty() ? 0 : records.front().timestamp);
  try {
    StoreWriter writer(path);
    writer.append(records);
    writer.close();
  } catch (...) {
    // Removes the store together with its -wal and -shm companions. Errors from removal are
    // ignored, so the original exception is the one rethrown.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      std::error_code ignored;
      std::filesystem::remove(path + suffix, ignored);
    }
    throw;
  }
  return path;
}

}  // namespace UnwrittenRecords
