#include "platform/HomeFolder.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/storage/StoreLocation.h"

namespace {

// Sets (or, with no value, unsets) an environment variable for one test
// and puts the old value back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(HomeFolderTest, EveryDerivedPathUsesTheSameHomeFolder) {
  const std::optional<std::string> fromDatabase = platform::userHomeDirectory();
  if (!fromDatabase) {
    GTEST_SKIP() << "this user has no entry with a home folder in the password database";
  }
  // A $HOME that differs from the password database's does not split the
  // paths: the database and the report folders lie under one home folder.
  const ScopedVariable home("HOME", "/nonexistent/elsewhere");
  const ScopedVariable database("QUILLMERE_DB", nullptr);
  EXPECT_EQ(platform::homeFolder(), *fromDatabase);
  const std::string path = StoreLocation::databasePath();
  EXPECT_EQ(path.rfind(*fromDatabase, 0), 0u) << path;
}

}  // namespace
