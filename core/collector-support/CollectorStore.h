#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/collector-support/CollectorLock.h"
#include "core/storage/StoreError.h"
#include "core/storage/StoreWriter.h"

// The collector's handle on its database: the open writer and the
// single-writer lock of the path. Before each reading and each write the
// collector asks it to check that the file at the path is still the one the
// writer has open and that the lock still covers it; when the file was
// deleted or replaced it abandons the old writer and reopens the path under
// the lock when it can. Used from the collector's one queue.
class CollectorStore {
 public:
  // What happened to the file the old writer had open.
  enum class Change {
    deleted,   // nothing at the path any more
    replaced,  // another file there
  };

  // A writer was opened on the file now at the path, whose newest sample has
  // this timestamp (none for an empty database).
  struct Reopened {
    std::optional<Change> change;
    std::optional<int64_t> lastStoredTimestamp;
    friend bool operator==(const Reopened&, const Reopened&) = default;
  };
  // The lock or the store failed to open this time.
  struct Failed {
    std::optional<Change> change;
    std::string message;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  // The file now at the path is not one to write to.
  struct Refused {
    std::optional<Change> change;
    StoreError error;
    friend bool operator==(const Refused&, const Refused&) = default;
  };
  // Another collector holds the lock now.
  struct LockTaken {
    std::optional<Change> change;
    friend bool operator==(const LockTaken&, const LockTaken&) = default;
  };
  // The writer is open on the same file and the lock still covers it.
  struct Unchanged {
    friend bool operator==(const Unchanged&, const Unchanged&) = default;
  };

  using Outcome = std::variant<Reopened, Failed, Refused, LockTaken, Unchanged>;

  CollectorStore(std::string path, std::unique_ptr<StoreWriter> writer, std::unique_ptr<CollectorLock> lock);
  CollectorStore(const CollectorStore&) = delete;
  CollectorStore& operator=(const CollectorStore&) = delete;

  // Never throws: every failure is an outcome.
  Outcome check();

  // Closes the writer, if any, and forgets it. The lock stays.
  void close();

  const std::string& path() const { return path_; }
  StoreWriter* writer() const { return writer_.get(); }
  CollectorLock* lock() const { return lock_.get(); }

 private:
  Outcome open(std::optional<Change> change);

  std::string path_;
  std::unique_ptr<StoreWriter> writer_;
  std::unique_ptr<CollectorLock> lock_;
};
