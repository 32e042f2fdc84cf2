#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/storage/FileIdentity.h"

// The single-writer lock of a collector database, held at two levels: a
// `flock` on "<database>.lock", and a write lock on one byte of the database
// file (far beyond its content) owned by the open file description, so that a
// collector reaching the same file by another path, or after the lock file was
// removed, is kept out too. Both are dropped when the object goes away.
class CollectorLock {
 public:
  // What taking the lock made of the database: the file, and which of its
  // companions were missing then.
  struct MadeDatabase {
    std::string path;
    FileIdentity identity;
    std::vector<std::string> missingCompanions;
  };

  // The byte that carries the database file's lock: 2^62, length 1.
  static constexpr int64_t byteLockOffset = int64_t{1} << 62;

  // The database path followed by ".lock".
  static std::string lockPath(const std::string& databasePath);

  // Takes both locks without waiting (the lock file is retried twice, 50 ms
  // apart). None when another process holds either. Throws StoreError
  // (fileSystem) when a file cannot be opened or locked for another reason.
  // Missing parent folders are created with mode 0700.
  static std::unique_ptr<CollectorLock> tryAcquire(const std::string& databasePath);

  // The same, waiting until both locks are free.
  static std::unique_ptr<CollectorLock> acquire(const std::string& databasePath);

  // Whether some process holds the lock of this database. Never throws,
  // never creates a file; false for every failure. The database descriptors
  // it opens to ask are kept for the life of the process and reused, so that
  // closing them never drops this process's own locks on the file.
  static bool isHeld(const std::string& databasePath);

  ~CollectorLock();
  CollectorLock(const CollectorLock&) = delete;
  CollectorLock& operator=(const CollectorLock&) = delete;

  // Removes the lock file, and the database file, when taking this lock made
  // them and each is still the file at its path, for a start that ends
  // before recording: it leaves no file of its own beside a database it
  // refused, nor an empty database where opening the store failed (a full
  // disk). With the database go the "-journal", "-wal" and "-shm" that were
  // not there when it was made (SQLite made them since, under this lock). A
  // file that was there before is never removed. The locks stay until the
  // object goes away.
  void removeFilesIfMade();

  // Whether the lock still covers the file now at `databasePath`: the same
  // file as when it was locked, or (without byte locks) a lock file that was
  // neither removed nor replaced.
  bool covers(const std::string& databasePath) const;

  int32_t legacyDescriptor() const { return legacyDescriptor_; }
  // -1 when the file system has no byte locks and only the lock file guards.
  int32_t databaseDescriptor() const { return databaseDescriptor_; }
  // The lock file's path.
  const std::string& path() const { return path_; }
  const std::optional<FileIdentity>& databaseIdentity() const { return databaseIdentity_; }

 private:
  CollectorLock(int32_t legacyDescriptor, int32_t databaseDescriptor, std::string path, bool madeFile,
                std::optional<MadeDatabase> madeDatabase);

  int32_t legacyDescriptor_;
  int32_t databaseDescriptor_;
  std::string path_;
  std::optional<FileIdentity> databaseIdentity_;
  // Whether taking this lock made the lock file.
  bool madeFile_ = false;
  std::optional<MadeDatabase> madeDatabase_;
};
