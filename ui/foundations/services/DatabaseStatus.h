#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/reader/StoreSummary.h"
#include "core/storage/StoreError.h"

// The app's picture of the collector database at one path and of the
// collector that writes it.
struct DatabaseStatus {
  // The path that was examined.
  std::string path;
  // False only when no database file is at the path, or the file there is
  // empty (the collector makes its database in it when it starts).
  bool exists = false;
  // Another process holds the database's collector lock: a collector is
  // recording into it.
  bool collectorRunning = false;
  // Present when the database could be opened and summarised.
  std::optional<StoreSummary> summary;
  // The user's sentence for the failure (StoreMessages); absent on success
  // and when there is no file.
  std::optional<std::string> error;
  // The schema version found in a file written by a newer Quillmere.
  std::optional<int64_t> newerSchema;
  // What a collector started on this database would refuse it with before it
  // records: the path's check for writing (another user's file, a folder, a
  // file that cannot be written), then the store's refusal of a file that is
  // not Quillmere's, was written by a newer Quillmere or is damaged, as the
  // reader met it. None where nothing of the kind was found (a failure that
  // may pass, such as a busy file, refuses nothing).
  std::optional<StoreError> recordingRefusal = std::nullopt;
  // The owner of the database read, where it is another user (root reading
  // a user's database in that user's home; StoreReader::otherOwner).
  std::optional<uid_t> otherOwner = std::nullopt;

  friend bool operator==(const DatabaseStatus&, const DatabaseStatus&) = default;

  // The status of the database at `path`: the collector lock is probed first,
  // then a read-only reader is opened, asked for its summary and closed.
  // Never throws; failures land in `exists`, `error`, `newerSchema` and
  // `recordingRefusal`.
  // Blocks on the file: call it off the main thread (StoreReads::status).
  static DatabaseStatus load(const std::string& path);

  // A status is present, has a summary and that summary counts samples.
  static bool hasSamples(const std::optional<DatabaseStatus>& status) {
    return status && status->summary && status->summary->sampleCount > 0;
  }
};
