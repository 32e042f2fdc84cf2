/*
 * Builds a status for one database path: whether the collector lock is held, then a summary read
 * through a StoreReader, with failures stored in fields rather than thrown.
 */
#include "ui/DatabaseStatus.h"

#include <exception>

#include "core/collector-support/CollectorLock.h"
#include "core/reader/StoreReader.h"
#include "core/storage/StoreError.h"
#include "ui/StoreMessages.h"

DatabaseStatus DatabaseStatus::load(const std::string& path) {
  DatabaseStatus status;
  status.path = path;
  // The lock is checked before the read, so it is known even when the store cannot be opened.
  status.collectorRunning = CollectorLock::isHeld(path);
  // Taken as present until the reader reports DatabaseNotFound, which returns at once with no
  // error text.
  status.exists = true;
  try {
    StoreReader reader(path);
    status.summary = reader.summary();
    reader.close();
  } catch (const StoreError& error) {
    if (error.is<StoreError::DatabaseNotFound>()) {
      status.exists = false;
      return status;
    }
    if (const auto* newer = error.as<StoreError::UnsupportedSchemaVersion>()) {
      status.newerSchema = newer->found;
    }
    status.error = StoreMessages::message(error);
  } catch (...) {
    status.error = StoreMessages::message(std::current_exception());
  }
  return status;
}
