#include "core/storage/DatabaseIdentity.h"

#include <sys/stat.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/storage/OwnSchema.h"
#include "core/storage/Statement.h"

namespace DatabaseIdentity {

namespace {

// The big-endian 32-bit number at `offset`.
uint32_t headerNumber(std::span<const unsigned char> header, size_t offset) {
  return (static_cast<uint32_t>(header[offset]) << 24) | (static_cast<uint32_t>(header[offset + 1]) << 16) |
         (static_cast<uint32_t>(header[offset + 2]) << 8) | static_cast<uint32_t>(header[offset + 3]);
}

// The page size a header names: big-endian at bytes 16 and 17, where 1
// stands for 65536.
uint32_t headerPageSize(std::span<const unsigned char> header) {
  const uint32_t stored = (uint32_t{header[16]} << 8) | header[17];
  return stored == 1 ? 65536 : stored;
}

}  // namespace

bool readFileStart(Connection& connection, std::span<unsigned char> out) {
  if (!connection.isOpen()) {
    return false;
  }
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(connection.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
      file == nullptr || file->pMethods == nullptr) {
    return false;
  }
  // A short read fills the rest with zeros and reports SQLITE_IOERR_SHORT_READ.
  return file->pMethods->xRead(file, out.data(), static_cast<int>(out.size()), 0) == SQLITE_OK;
}

std::shared_ptr<Connection> headerConnection(const std::string& path) {
  try {
    return Connection::open(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
  } catch (const StoreError&) {
    return nullptr;
  }
}

std::optional<Header> fileHeader(Connection& connection) {
  Header header{};
  if (!readFileStart(connection, header)) {
    return std::nullopt;
  }
  return header;
}

std::optional<Header> fileHeader(const std::string& path) {
  const std::shared_ptr<Connection> connection = headerConnection(path);
  return connection != nullptr ? fileHeader(*connection) : std::nullopt;
}

bool hasSQLiteMagic(std::span<const unsigned char> header) {
  static constexpr char magic[16] = "SQLite format 3";
  return header.size() >= sizeof magic && std::memcmp(header.data(), magic, sizeof magic) == 0;
}

std::optional<uint32_t> headerApplicationID(std::span<const unsigned char> header) {
  if (header.size() < 100 || !hasSQLiteMagic(header)) {
    return std::nullopt;
  }
  // Big-endian at bytes 68 to 71.
  return headerNumber(header, 68);
}

std::optional<int64_t> headerUserVersion(std::span<const unsigned char> header) {
  if (header.size() < 100 || !hasSQLiteMagic(header)) {
    return std::nullopt;
  }
  // Signed, at bytes 60 to 63.
  return static_cast<int32_t>(headerNumber(header, 60));
}

bool hasDamagedHeader(std::span<const unsigned char> header) {
  if (header.size() < 100 || !hasSQLiteMagic(header)) {
    return false;
  }
  const uint32_t pageSize = headerPageSize(header);
  const bool pageSizeValid = pageSize >= 512 && (pageSize & (pageSize - 1)) == 0;
  const auto formatValid = [](unsigned char version) { return version == 1 || version == 2; };
  return !pageSizeValid || !formatValid(header[18]) || !formatValid(header[19]) || pageSize - header[20] < 480 ||
         header[21] != 64 || header[22] != 32 || header[23] != 32;
}

void requireHeaderIdentity(std::span<const unsigned char> header, const std::string& path, const Expected& expected) {
  const std::optional<uint32_t> identity = headerApplicationID(header);
  const std::optional<int64_t> version = headerUserVersion(header);
  if (!identity || !version || *identity == 0) {
    return;
  }
  if (*identity != expected.applicationID) {
    throw StoreError::notAQuillmereDatabase(path);
  }
  if (*version > expected.supportedVersion) {
    throw StoreError::unsupportedSchemaVersion(*version, expected.supportedVersion);
  }
}

namespace {

constexpr const char* malformed = "database disk image is malformed";
// A write-ahead log of this size or less holds no frames.
constexpr off_t walHeaderBytes = 32;

bool endsInsidePage(Connection& connection, const Header& header) {
  const int64_t pageSize = headerPageSize(header);
  sqlite3_file* file = nullptr;
  sqlite3_int64 size = 0;
  if (sqlite3_file_control(connection.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
      file == nullptr || file->pMethods == nullptr || file->pMethods->xFileSize(file, &size) != SQLITE_OK) {
    return false;
  }
  if (size % pageSize == 0) {
    return false;
  }
  // A write-ahead log with frames in it may still complete the file (a
  // checkpoint cut off by a crash is done again when the file is opened).
  const char* name = sqlite3_db_filename(connection.handle(), "main");
  struct stat wal {};
  return name == nullptr || *name == '\0' || ::stat((std::string(name) + "-wal").c_str(), &wal) != 0 ||
         wal.st_size <= walHeaderBytes;
}

}  // namespace

void requireWholePages(Connection& connection) {
  Header header{};
  if (!readFileStart(connection, header) || !hasSQLiteMagic(header)) {
    return;
  }
  if (hasDamagedHeader(header)) {
    throw StoreError::sqlite(SQLITE_CORRUPT, std::string(malformed) + ": the header is damaged");
  }
  if (endsInsidePage(connection, header)) {
    throw StoreError::sqlite(SQLITE_CORRUPT, std::string(malformed) + ": the file ends inside a page");
  }
}

namespace {

// Throws the quick check's verdict as damage unless it is "ok".
void requireVerdictOK(std::string verdict) {
  if (verdict == "ok") {
    return;
  }
  // The verdict may name the schema on a line of its own; the error is one line.
  constexpr std::string_view schemaLine = "*** in database main ***\n";
  if (verdict.starts_with(schemaLine)) {
    verdict.erase(0, schemaLine.size());
  }
  for (char& character : verdict) {
    if (character == '\n' || character == '\r') {
      character = ' ';
    }
  }
  throw StoreError::sqlite(SQLITE_CORRUPT, std::string(malformed) + ": " + verdict);
}

}  // namespace

void requireIntact(Connection& connection) {
  requireWholePages(connection);
  Statement check = connection.prepare("PRAGMA quick_check(1)");
  requireVerdictOK(check.step() ? check.text(0) : std::string("no verdict"));
}

bool requireIntactWithin(Connection& connection, std::chrono::milliseconds limit) {
  requireWholePages(connection);
  Statement check = connection.prepare("PRAGMA quick_check(1)");
  std::string verdict;
  try {
    const Connection::DeadlineScope deadline(connection, Connection::Deadline::after(limit));
    verdict = check.step() ? check.text(0) : std::string("no verdict");
  } catch (const StoreError& error) {
    if (!error.is<StoreError::QueryTimedOut>()) {
      throw;
    }
    return false;
  }
  requireVerdictOK(std::move(verdict));
  return true;
}

StoreError withForeignFiles(const StoreError& error, const std::string& path) {
  return (error.sqliteCode() & 0xFF) == SQLITE_NOTADB ? StoreError::notAQuillmereDatabase(path) : error;
}

int64_t singleInteger(Connection& connection, const std::string& sql) {
  Statement statement = connection.prepare(sql);
  return statement.step() ? statement.int64(0) : 0;
}

int64_t verifiedSchemaVersion(Connection& connection, const std::string& path, const Expected& expected) {
  int64_t version = 0;
  try {
    version = singleInteger(connection, "PRAGMA user_version");
  } catch (const StoreError& error) {
    throw withForeignFiles(error, path);
  }
  const int64_t identity = singleInteger(connection, "PRAGMA application_id");
  if (version != 0) {
    // A negative version has no step to continue from and was never
    // written by us: refused before anything is written, as another
    // program's file.
    if (identity != expected.applicationID || version < 0) {
      throw StoreError::notAQuillmereDatabase(path);
    }
  } else if (identity != 0 || singleInteger(connection, "SELECT count(*) FROM sqlite_schema") != 0) {
    // Only a file without schema objects and without the identity is new.
    throw StoreError::notAQuillmereDatabase(path);
  }
  if (version > expected.supportedVersion) {
    throw StoreError::unsupportedSchemaVersion(version, expected.supportedVersion);
  }
  if (version > 0) {
    OwnSchema::require(connection, path, expected.migrations(), version);
  }
  return version;
}

std::vector<int64_t> migrate(Connection& connection, const std::string& path, const Expected& expected) {
  const std::vector<std::string>& steps = expected.migrations();
  if (expected.supportedVersion != static_cast<int64_t>(steps.size())) {
    throw std::logic_error("the schema steps do not build the supported schema version");
  }
  std::vector<int64_t> applied;
  while (true) {
    // Also catches a connection closed between two steps, and a file that is
    // no database at all (the transaction reads its header).
    try {
      connection.execute("BEGIN IMMEDIATE");
    } catch (const StoreError& error) {
      throw withForeignFiles(error, path);
    }
    try {
      // Read inside the write transaction: a step that another connection
      // applied meanwhile is never applied twice.
      const int64_t version = verifiedSchemaVersion(connection, path, expected);
      if (version >= expected.supportedVersion) {
        connection.execute("COMMIT");
        return applied;
      }
      const int64_t next = version + 1;
      connection.execute(steps[static_cast<size_t>(version)]);
      connection.execute("PRAGMA application_id = " + std::to_string(expected.applicationID) + ";\nPRAGMA user_version = " +
                         std::to_string(next) + ";\nCOMMIT");
      applied.push_back(next);
    } catch (...) {
      try {
        connection.execute("ROLLBACK");
      } catch (const StoreError&) {
        // The step's own error is the one that matters.
      }
      throw;
    }
  }
}

}  // namespace DatabaseIdentity
