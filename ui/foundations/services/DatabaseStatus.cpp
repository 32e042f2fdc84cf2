#include "ui/foundations/services/DatabaseStatus.h"

#include <sys/stat.h>

#include <exception>

#include "core/collector-support/CollectorExit.h"
#include "core/collector-support/CollectorLock.h"
#include "core/reader/StoreReader.h"
#include "core/storage/DatabasePathCheck.h"
#include "core/storage/StoreError.h"
#include "ui/foundations/services/StoreMessages.h"

namespace {

bool isEmptyFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

}  // namespace

DatabaseStatus DatabaseStatus::load(const std::string& path) {
  DatabaseStatus status;
  status.path = path;
  status.collectorRunning = CollectorLock::isHeld(path);
  status.exists = true;
  // The check the collector makes of the path before it takes the lock.
  status.recordingRefusal = DatabasePathCheck::problem(path, DatabasePathCheck::Use::writing);
  try {
    StoreReader reader(path);
    status.summary = reader.summary();
    status.otherOwner = reader.otherOwner();
    reader.close();
  } catch (const StoreError& error) {
    // An empty file (what a full disk leaves at the collector's first start)
    // is where the collector makes its database: no data yet, like no file.
    if (error.is<StoreError::DatabaseNotFound>() ||
        (error.is<StoreError::NotAQuillmereDatabase>() && isEmptyFile(path))) {
      status.exists = false;
      return status;
    }
    if (const auto* newer = error.as<StoreError::UnsupportedSchemaVersion>()) {
      status.newerSchema = newer->found;
    }
    status.error = StoreMessages::message(error);
    // What the collector's store refuses as well: a file that is not ours,
    // is newer or is damaged fails its start the same way every time.
    if (!status.recordingRefusal && CollectorExit::startFailure(error) != CollectorExit::StartFailure::io) {
      status.recordingRefusal = error;
    }
  } catch (...) {
    status.error = StoreMessages::message(std::current_exception());
  }
  return status;
}
