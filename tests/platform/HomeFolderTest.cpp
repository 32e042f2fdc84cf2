/*
 * Checks how the home folder is derived from HOME. An absolute HOME is used with its trailing
 * slash dropped, and the config folder and the database path are built on it. An unset, empty,
 * relative or "~" HOME falls back to the home that userHomeDirectory reports with HOME unset,
 * which the test takes to come from the password database. The root folder "/" is kept as it is.
 * Each ScopedVariable given std::nullopt unsets its variable.
 */
#include "platform/HomeFolder.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/storage/StoreLocation.h"
#include "tests/support/ScopedVariable.h"

namespace home_folder_test {

using testing_support::ScopedVariable;

TEST(HomeFolderTest, AnAbsoluteHomeVariableIsTheHomeOfEveryDerivedPath) {
  const ScopedVariable home("HOME", "/nonexistent/elsewhere/");
  // The database and XDG variables are unset so the derived paths depend on HOME alone.
  const ScopedVariable database("QUILLMERE_DB", std::nullopt);
  const ScopedVariable data("XDG_DATA_HOME", std::nullopt);
  const ScopedVariable config("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(platform::userHomeDirectory(), "/nonexistent/elsewhere");
  EXPECT_EQ(platform::homeFolder(), "/nonexistent/elsewhere");
  EXPECT_EQ(platform::configFolder(), "/nonexistent/elsewhere/.config");
  EXPECT_EQ(StoreLocation::databasePath(), "/nonexistent/elsewhere/.local/share/Quillmere/quillmere.sqlite");
}

TEST(HomeFolderTest, WithoutAnAbsoluteHomeVariableThePasswordDatabaseDecides) {
  std::optional<std::string> account;
  {
    const ScopedVariable home("HOME", std::nullopt);
    // With HOME unset this is the answer every rejected HOME value must also give. The test is
    // skipped when there is none.
    account = platform::userHomeDirectory();
  }
  if (!account) {
    GTEST_SKIP() << "this user has no entry with a home folder in the password database";
  }
  for (const std::optional<std::string>& value :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("relative/home"),
        std::optional<std::string>("~")}) {
    const ScopedVariable home("HOME", value);
    EXPECT_EQ(platform::homeFolder(), *account) << value.value_or("(unset)");
  }
  const ScopedVariable root("HOME", "/");
  // "/" is absolute and stays "/"; dropping its trailing slash would leave an empty path.
  EXPECT_EQ(platform::homeFolder(), "/");
}

}  // namespace home_folder_test
