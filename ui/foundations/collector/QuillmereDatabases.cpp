#include "ui/foundations/collector/QuillmereDatabases.h"

#include <sys/stat.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

#include "core/findings/UserStateStore.h"
#include "core/reader/StoreReader.h"
#include "core/storage/CollectorSchema.h"
#include "core/storage/DatabaseIdentity.h"
#include "core/storage/StoreError.h"

namespace QuillmereDatabases {

namespace {

bool headerNames(const std::string& path, int64_t applicationID) {
  const std::optional<DatabaseIdentity::Header> header = DatabaseIdentity::fileHeader(path);
  const std::optional<uint32_t> identity = header ? DatabaseIdentity::headerApplicationID(*header) : std::nullopt;
  return identity && *identity == static_cast<uint32_t>(applicationID);
}

// `open` is the reader's own open of the file, which throws what it refuses.
bool opensAsOurs(const std::string& path, int64_t applicationID, bool emptyCounts,
                 const std::function<void()>& open) {
  try {
    open();
    return true;
  } catch (const StoreError& error) {
    if (error.is<StoreError::DatabaseNotFound>() || error.is<StoreError::UnsupportedSchemaVersion>()) {
      return true;
    }
  } catch (const std::exception&) {
  }
  struct stat status {};
  if (emptyCounts && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0) {
    return true;
  }
  return headerNames(path, applicationID);
}

}  // namespace

bool isCollectorDatabase(const std::string& path) {
  return opensAsOurs(path, CollectorSchema::applicationID, true, [&path] { StoreReader reader(path); });
}

bool isUserStateDatabase(const std::string& path, const std::string& databasePath) {
  return opensAsOurs(path, UserStateStore::applicationID, false,
                     [&] { UserStateStore::openExisting(path, databasePath); });
}

}  // namespace QuillmereDatabases
