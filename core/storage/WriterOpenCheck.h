#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/storage/Connection.h"
#include "core/storage/DatabaseIdentity.h"

// The checks that may refuse a database file, made before a writer opens it
// for writing: on a connection that can write nothing (the file read-only,
// its write-ahead log read as it lies, its shared-memory index left
// untouched), so that a file refused here, its "-wal" and its "-shm" are
// byte for byte as they were. A read-write connection would merge the log
// into the file and delete it when it closes. (A log with frames but without
// its index, as a copy may leave it, cannot be read without making the index:
// that file is left to the writer's own checks.) Readers make the same
// checks on the file alone before they would make its companions
// (ReadOnlyOpen::mode), so that a file they refuse gets none.
namespace WriterOpenCheck {

// The quick check's time limit at open.
inline constexpr std::chrono::milliseconds intactCheckLimit{5000};

// What the checks found of a file they let pass.
struct Verdict {
  // 0 for an empty file.
  int64_t schemaVersion = 0;
  // False when the quick check ran out of its time before its end (the pages
  // it reached were sound), or was not asked for.
  bool intactCheckComplete = false;
  // How long the quick check ran; zero when it was not asked for.
  std::chrono::nanoseconds intactCheckTime{0};
};

// The checks themselves, on a connection open to the file, in this order: a
// file cut short (`sqlite` 11), the identity and the schema objects
// (`notAQuillmereDatabase`, also for a file that is no SQLite database at
// all; `unsupportedSchemaVersion`) and, given a limit, SQLite's quick check
// within it (`sqlite` 11 for a damaged page). Only reads. The user-state store runs them inside its
// own read transaction, where another writer cannot change the file under it.
Verdict check(Connection& connection, const std::string& path, const DatabaseIdentity::Expected& expected,
              std::optional<std::chrono::milliseconds> intactLimit);

// The checks on a connection of their own that writes nothing, for a file
// of `expected`'s kind. Returns whether the quick check ran to its end. A
// missing or empty file passes.
bool require(const std::string& path, const DatabaseIdentity::Expected& expected,
             std::chrono::milliseconds limit = intactCheckLimit);

// The same for the collector database: throws what the writer's own open
// would.
bool require(const std::string& path, std::chrono::milliseconds limit = intactCheckLimit);

}  // namespace WriterOpenCheck
