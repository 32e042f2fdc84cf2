/*
 * Creates empty database files by opening each store once on a path whose missing parent folders
 * are made first.
 */
#include "tests/support/QuillmereDatabaseFiles.h"

#include "core/findings/UserStateStore.h"
#include "core/storage/StoreWriter.h"

namespace testing_support {

void writeCollectorDatabase(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  // Constructing the writer is the whole job; it is destroyed when the function returns.
  StoreWriter writer(path.string());
}

void writeUserStateDatabase(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  UserStateStore::openOrCreate(path.string());
}

}  // namespace testing_support
