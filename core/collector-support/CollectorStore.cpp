#include "core/collector-support/CollectorStore.h"

#include <utility>

#include "core/collector-support/CollectorExit.h"
#include "core/storage/DatabasePathCheck.h"
#include "core/storage/FileIdentity.h"

CollectorStore::CollectorStore(std::string path, std::unique_ptr<StoreWriter> writer,
                               std::unique_ptr<CollectorLock> lock)
    : path_(std::move(path)), writer_(std::move(writer)), lock_(std::move(lock)) {}

CollectorStore::Outcome CollectorStore::check() {
  std::optional<Change> change;
  if (writer_) {
    const std::optional<FileIdentity> atPath = FileIdentity::ofPath(writer_->path());
    if (!atPath) {
      // Abandoning leaves whatever stands at the path now (and its
      // companions) alone: the old handle never touches a new file.
      writer_->abandon();
      change = Change::deleted;
    } else if (!writer_->fileIdentity() || *writer_->fileIdentity() != *atPath) {
      writer_->abandon();
      change = Change::replaced;
    } else if (lock_ && lock_->covers(path_)) {
      return Unchanged{};
    } else {
      writer_->close();
    }
    writer_.reset();
  }
  // A folder, a named pipe or a file that cannot be written is reported as
  // what it is, before the lock opens it for writing.
  if (auto problem = DatabasePathCheck::problem(path_, DatabasePathCheck::Use::writing)) {
    return Failed{change, problem->description()};
  }
  if (!lock_ || !lock_->covers(path_)) {
    // Dropping the lock releases its descriptors before a new one is taken.
    lock_.reset();
    try {
      lock_ = CollectorLock::tryAcquire(path_);
    } catch (const std::exception& error) {
      return Failed{change, std::string("cannot take the collector lock: ") + error.what()};
    }
    if (!lock_) {
      return LockTaken{change};
    }
  }
  return open(change);
}

CollectorStore::Outcome CollectorStore::open(std::optional<Change> change) {
  try {
    auto writer = std::make_unique<StoreWriter>(path_);
    const std::optional<int64_t> last = writer->lastTimestamp();
    writer_ = std::move(writer);
    return Reopened{change, last};
  } catch (const StoreError& error) {
    // The same files that refuse a start refuse a reopen.
    if (const CollectorExit::StartFailure failure = CollectorExit::startFailure(error);
        failure == CollectorExit::StartFailure::data || failure == CollectorExit::StartFailure::damaged) {
      return Refused{change, error};
    }
    return Failed{change, error.description()};
  } catch (const std::exception& error) {
    return Failed{change, error.what()};
  }
}

void CollectorStore::close() {
  if (writer_) {
    writer_->close();
    writer_.reset();
  }
}
