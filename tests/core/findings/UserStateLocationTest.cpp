/*
 * Checks how the user-state database path and the captures folder are chosen. A non-empty explicit
 * path is returned unchanged for both. Failing that, non-empty environment values are used.
 * Otherwise both go in the folder of the base database. A second test pins down folderOf and
 * appending on trailing slashes, the root and bare names.
 */
#include "core/findings/UserStateLocation.h"

#include <gtest/gtest.h>

namespace user_state_location_test {

TEST(UserStateLocationTest, ExplicitThenEnvironmentThenBeside) {
  struct Case {
    const char* name;
    std::string base;
    std::optional<std::string> explicitPath;
    std::map<std::string, std::string> environment;
    std::string database;
    std::string captures;
  };
  const std::map<std::string, std::string> both{{"QUILLMERE_USER_DB", "/env/u.sqlite"},
                                                {"QUILLMERE_CAPTURES_DIR", "/env/caps"}};
  // An empty explicit path or an empty environment value falls through to the next source. For
  // example, the empty-environment case ends at /x/y/user.sqlite. The explicit path is used as
  // given for both results, with no tilde expansion.
  const Case cases[] = {
      {"beside the base", "/x/y/collector.sqlite", std::nullopt, {}, "/x/y/user.sqlite", "/x/y/captures"},
      {"bare base name", "collector.sqlite", std::nullopt, {}, "user.sqlite", "captures"},
      {"base at the root", "/collector.sqlite", std::nullopt, {}, "/user.sqlite", "/captures"},
      {"relative base", "data/q.sqlite", std::nullopt, {}, "data/user.sqlite", "data/captures"},
      {"environment", "/x/y/collector.sqlite", std::nullopt, both, "/env/u.sqlite", "/env/caps"},
      {"empty explicit ignored", "/x/y/collector.sqlite", "", both, "/env/u.sqlite", "/env/caps"},
      {"empty environment ignored",
       "/x/y/collector.sqlite",
       "",
       {{"QUILLMERE_USER_DB", ""}, {"QUILLMERE_CAPTURES_DIR", ""}},
       "/x/y/user.sqlite",
       "/x/y/captures"},
      {"explicit wins, unchanged", "/x/y/collector.sqlite", "~/my db", both, "~/my db", "~/my db"},
  };
  for (const Case& testCase : cases) {
    // Names the failing case in the assertion output, since one test runs them all.
    SCOPED_TRACE(testCase.name);
    EXPECT_EQ(UserStateLocation::databasePath(testCase.base, testCase.explicitPath, testCase.environment),
              testCase.database);
    EXPECT_EQ(UserStateLocation::capturesDirectory(testCase.base, testCase.explicitPath, testCase.environment),
              testCase.captures);
  }
}

TEST(UserStateLocationTest, FolderOfAPath) {
  EXPECT_EQ(UserStateLocation::folderOf("/x/y/z"), "/x/y");
  // A trailing slash is dropped before the last part is removed, so /x/y/z/ gives /x/y just as
  // /x/y/z does.
  EXPECT_EQ(UserStateLocation::folderOf("/x/y/z/"), "/x/y");
  EXPECT_EQ(UserStateLocation::folderOf("/x"), "/");
  // A name with no slash has an empty folder, which is why the bare base name above yields a bare
  // user.sqlite.
  EXPECT_EQ(UserStateLocation::folderOf("x"), "");
  EXPECT_EQ(UserStateLocation::folderOf("x/y"), "x");
  // Appending to the root adds no second slash.
  EXPECT_EQ(UserStateLocation::appending("/", "user.sqlite"), "/user.sqlite");
}

}  // namespace user_state_location_test
