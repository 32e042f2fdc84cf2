/*
 * Builds a dated name beside a collector database and moves the database, with its -wal and -shm
 * files, to that name. setAside with a CollectorSystem only wraps the system's lock check as a
 * LockProbe. The probe overload checks the lock, then checks that all three target names are free,
 * and only then moves anything. When a move fails, it puts back the moves already made in reverse
 * order and rethrows.
 */
#include "ui/foundations/services/SchemaGuard.h"

#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "desktop/CollectorFileError.h"
#include "desktop/CollectorSystem.h"
#include "ui/foundations/services/FileManager.h"

namespace SchemaGuard {

namespace {

constexpr std::array<const char*, 2> companionSuffixes = {"-wal", "-shm"};

}  // namespace

std::string asidePath(const std::string& databasePath, int64_t schema, Date now, const TimeZone& timeZone) {
  const size_t slash = databasePath.find_last_of('/');
  // The folder keeps its trailing slash, so the result is a plain concatenation; a path without a
  // slash gives an empty folder and the name is the whole path.
  const std::string folder = slash == std::string::npos ? "" : databasePath.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? databasePath : databasePath.substr(slash + 1);
  // A dot that starts or ends the name marks no extension.
  const size_t dot = name.find_last_of('.');
  // For "a.tar.gz" only ".gz" counts as the extension, so the schema and stamp land after "a.tar".
  const bool hasExtension = dot != std::string::npos && dot > 0 && dot + 1 < name.size();
  const std::string base = hasExtension ? name.substr(0, dot) : name;
  const std::string extension = hasExtension ? name.substr(dot) : "";

  const LocalDateTime local = timeZone.localDateTime(wholeUnixSeconds(now));
  char stamp[64];
  // Each field is zero-padded to a fixed width, so names sort by time within one schema.
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", local.year, local.month, local.day, local.hour,
                local.minute, local.second);
  return folder + base + "-schema" + std::to_string(schema) + "-" + stamp + extension;
}

std::string setAside(const std::string& databasePath, int64_t schema, Date now, FileManager& fileManager,
                     const CollectorSystem& system) {
  return setAside(databasePath, schema, now, fileManager,
                  [&system](const std::string& path) { return system.databaseLocked(path); });
}

std::string setAside(const std::string& databasePath, int64_t schema, Date now, FileManager& fileManager,
                     const LockProbe& isLocked) {
  // The lock is checked first, so a database a collector records into is left alone even when
  // every target name is free.
  if (isLocked(databasePath)) {
    throw CollectorFileError(std::string("A newer collector is recording to this database. Install the latest ") +
                             "Quillmere from " + websiteHost + " instead.");
  }
  const std::string aside = asidePath(databasePath, schema, now, TimeZone::current());
  // Every target is checked before anything moves, so that a taken companion
  // name never leaves the database split across two names.
  std::vector<std::pair<std::string, std::string>> moves = {{databasePath, aside}};
  // Each companion's target uses the same suffix on the aside name, so the three files stay paired
  // under the new base.
  for (const char* suffix : companionSuffixes) {
    moves.emplace_back(databasePath + suffix, aside + suffix);
  }
  for (const auto& [from, to] : moves) {
    if (fileManager.exists(to)) {
      throw CollectorFileError(to + " already exists.");
    }
  }

  std::vector<std::pair<std::string, std::string>> done;
  for (size_t index = 0; index < moves.size(); ++index) {
    const auto& [from, to] = moves[index];
    // Index 0 is the database itself and is always attempted; a missing companion is skipped, so a
    // database with no -wal or -shm file still moves.
    if (index > 0 && !fileManager.exists(from)) {
      continue;
    }
    try {
      fileManager.moveItem(from, to);
    } catch (...) {
      // Put back what moved, newest first, so that the database and its
      // journal stay together under the old name.
      for (auto undo = done.rbegin(); undo != done.rend(); ++undo) {
        // A failing undo is swallowed, so the remaining files are still put back and the original
        // move's error is the one rethrown.
        try {
          fileManager.moveItem(undo->second, undo->first);
        } catch (...) {
        }
      }
      throw;
    }
    // Recorded only after the move succeeded, so the undo list never holds the move that failed.
    done.emplace_back(from, to);
  }
  return aside;
}

}  // namespace SchemaGuard
