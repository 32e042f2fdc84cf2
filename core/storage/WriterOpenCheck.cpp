#include "core/storage/WriterOpenCheck.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include "core/storage/CollectorSchema.h"
#include "core/storage/Connection.h"
#include "core/storage/DatabaseIdentity.h"
#include "core/storage/DatabasePathCheck.h"
#include "core/storage/ReadOnlyOpen.h"
#include "core/storage/StoreWriter.h"

namespace WriterOpenCheck {

namespace {

// A write-ahead log of this size or less holds no frames.
constexpr off_t walHeaderBytes = 32;

bool exists(const std::string& path, off_t* size = nullptr) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return false;
  }
  if (size != nullptr) {
    *size = status.st_size;
  }
  return true;
}

// How the file is opened for the checks: none where it cannot be read
// without writing anything. Where the log holds frames and its index file is
// there, SQLite reads the log through a read-only index ("readonly_shm"),
// rebuilding the index in its own memory rather than in the file when it
// must. Without frames the file alone is read ("immutable"): nothing else is
// opened or made. A log with frames but no index (a copied file) cannot be
// read without making the index, and the file without its log may be only
// half checkpointed: such a file is left to the writer's own checks.
std::optional<std::string> checkingURI(const std::string& path) {
  off_t walSize = 0;
  if (!exists(path + "-wal", &walSize) || walSize <= walHeaderBytes) {
    return ReadOnlyOpen::immutableURI(path);
  }
  if (exists(path + "-shm")) {
    std::string uri = ReadOnlyOpen::immutableURI(path);
    return uri.substr(0, uri.find('?')) + "?mode=ro&readonly_shm=1";
  }
  return std::nullopt;
}

}  // namespace

Verdict check(Connection& connection, const std::string& path, const DatabaseIdentity::Expected& expected,
              std::optional<std::chrono::milliseconds> intactLimit) {
  // A file cut short is damaged before anything else is asked of it.
  DatabaseIdentity::requireWholePages(connection);
  Verdict verdict;
  verdict.schemaVersion = DatabaseIdentity::verifiedSchemaVersion(connection, path, expected);
  if (intactLimit) {
    const auto start = std::chrono::steady_clock::now();
    verdict.intactCheckComplete = DatabaseIdentity::requireIntactWithin(connection, *intactLimit);
    verdict.intactCheckTime = std::chrono::steady_clock::now() - start;
  }
  return verdict;
}

bool require(const std::string& path, std::chrono::milliseconds limit) {
  return require(path, CollectorSchema::identity, limit);
}

bool require(const std::string& givenPath, const DatabaseIdentity::Expected& expected,
             std::chrono::milliseconds limit) {
  // SQLite keeps the companions beside the file a link leads to.
  const std::string path = DatabasePathCheck::resolved(givenPath);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StoreWriter::busyTimeoutMs);
  while (true) {
    if (off_t size = 0; !exists(path, &size) || size == 0) {
      return true;
    }
    const ReadOnlyOpen::Companions companions = ReadOnlyOpen::companions(path);
    const std::optional<std::string> uri = checkingURI(path);
    if (!uri) {
      return true;
    }
    try {
      const auto connection = Connection::open(*uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
      connection->execute("PRAGMA query_only = 1");
      // A reader that is rebuilding the log's index (the first to open a file
      // whose writer was killed) or a writer's lock holds this connection up
      // for a moment: it waits as long as the writer would, not failing the
      // collector's start.
      sqlite3_busy_timeout(connection->handle(), StoreWriter::busyTimeoutMs);
      return check(*connection, givenPath, expected, limit).intactCheckComplete;
    } catch (const StoreError& error) {
      // The log and its index are read where they lie; the last writer to
      // close removes both, and the next one makes them again. When they
      // went, came or were written meanwhile, the file is checked again as
      // it now lies.
      if (!error.is<StoreError::Sqlite>() || uri->ends_with("?immutable=1") ||
          ReadOnlyOpen::companions(path) == companions || std::chrono::steady_clock::now() >= deadline) {
        throw;
      }
    }
  }
}

}  // namespace WriterOpenCheck
