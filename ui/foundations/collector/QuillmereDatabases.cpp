#include "ui/foundations/collector/QuillmereDatabases.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>

#include "core/findings/UserStateStore.h"
#include "core/storage/CollectorSchema.h"
#include "core/storage/DatabaseIdentity.h"
#include "core/storage/StoreError.h"
#include "core/storage/WriterOpenCheck.h"

namespace QuillmereDatabases {

namespace {

// The quick check of every page is not what tells whose a file is.
constexpr std::chrono::milliseconds pageCheckLimit{1};
// A write-ahead log of this size or less holds no frames.
constexpr off_t walHeaderBytes = 32;

bool headerNames(const std::string& path, const DatabaseIdentity::Expected& expected) {
  const std::optional<DatabaseIdentity::Header> header = DatabaseIdentity::fileHeader(path);
  const std::optional<uint32_t> identity = header ? DatabaseIdentity::headerApplicationID(*header) : std::nullopt;
  return identity && *identity == static_cast<uint32_t>(expected.applicationID);
}

std::optional<off_t> sizeOf(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? std::optional<off_t>(status.st_size) : std::nullopt;
}

// The identity checks the readers and writers make, on a connection that
// writes and makes nothing beside the file; where they cannot run or fail
// for another reason than the file's identity, the header decides.
bool isOurs(const std::string& path, const DatabaseIdentity::Expected& expected) {
  const std::optional<off_t> size = sizeOf(path);
  if (!size || *size == 0) {
    return true;
  }
  // A log with frames but without its index is left unread by the checks.
  const std::optional<off_t> wal = sizeOf(path + "-wal");
  if (wal && *wal > walHeaderBytes && !sizeOf(path + "-shm")) {
    return headerNames(path, expected);
  }
  try {
    WriterOpenCheck::require(path, expected, pageCheckLimit);
    return true;
  } catch (const StoreError& error) {
    if (error.is<StoreError::UnsupportedSchemaVersion>()) {
      return true;
    }
  } catch (const std::exception&) {
  }
  return headerNames(path, expected);
}

}  // namespace

bool isCollectorDatabase(const std::string& path) { return isOurs(path, CollectorSchema::identity); }

bool isUserStateDatabase(const std::string& path) { return isOurs(path, UserStateStore::identity()); }

}  // namespace QuillmereDatabases
