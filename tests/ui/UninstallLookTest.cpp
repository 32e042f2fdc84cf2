// The uninstall plan's look at its folders, each held open while it looks.

#include "ui/foundations/collector/UninstallLook.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "tests/support/QuillmereDatabaseFiles.h"
#include "tests/support/TempDir.h"

namespace uninstall_look_test {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeFile;
using Identity = UninstallLook::Identity;

// Each item of a folder is examined in the folder first looked in, and the
// folder is named as it was then: another folder renamed to its path later
// changes neither.
TEST(UninstallLookTest, AFolderIsLookedInOnceAsItWas) {
  TempDir dir;
  writeFile(dir / "mine/q.sqlite", "mine");
  writeFile(dir / "theirs/other", "theirs");
  UninstallLook look;
  struct stat mine {};
  struct stat above {};
  ASSERT_EQ(::stat((dir / "mine").c_str(), &mine), 0);
  ASSERT_EQ(::stat(dir.path().c_str(), &above), 0);
  ASSERT_TRUE(look.status((dir / "mine/q.sqlite").string()));
  fs::rename(dir / "mine", dir / "aside");
  fs::rename(dir / "theirs", dir / "mine");
  EXPECT_TRUE(look.status((dir / "mine/q.sqlite").string()));
  EXPECT_FALSE(look.status((dir / "mine/other").string()));
  const auto entries = look.entries((dir / "mine").string());
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ(entries->front().name, "q.sqlite");
  ASSERT_TRUE(entries->front().status);
  EXPECT_TRUE(S_ISREG(entries->front().status->st_mode));
  // The folder itself, examined in the folder above, and the one it is in.
  EXPECT_TRUE(look.status((dir / "mine").string()));
  EXPECT_EQ(look.folders(), (std::vector<UninstallPlan::LookedFolder>{
                                {(dir / "mine").string(), {mine.st_dev, mine.st_ino}},
                                {dir.path().string(), {above.st_dev, above.st_ino}}}));
}

// A database is told as Quillmere's or not only from the folder looked in:
// where another folder stands at its path when the checks run, whatever they
// found there (nothing, or a file of another program by its name), the
// answer is unsettled, never "not a Quillmere database".
TEST(UninstallLookTest, ADatabaseIsToldOnlyWhileItsFolderStands) {
  const auto otherProgram = [](const fs::path& path) { writeFile(path, "not a database, a text of many words"); };
  const auto nothing = [](const fs::path&) {};
  const struct {
    const char* name;
    std::function<void(const fs::path&)> database;
    bool swapped;
    std::function<void(const fs::path&)> theirs;
    Identity collector;
  } cases[] = {
      {"Quillmere's database", testing_support::writeCollectorDatabase, false, nothing, Identity::ours},
      {"another program's file", otherProgram, false, nothing, Identity::notOurs},
      {"Quillmere's, their folder empty at the check", testing_support::writeCollectorDatabase, true, nothing,
       Identity::unsettled},
      {"Quillmere's, their file at the check", testing_support::writeCollectorDatabase, true, otherProgram,
       Identity::unsettled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path database = dir / "sub/q.sqlite";
    fs::create_directories(dir / "sub");
    fs::create_directories(dir / "decoy");
    c.database(database);
    c.theirs(dir / "decoy/q.sqlite");
    UninstallLook look;
    ASSERT_TRUE(look.status(database.string()));
    if (c.swapped) {
      fs::rename(dir / "sub", dir / "aside");
      fs::rename(dir / "decoy", dir / "sub");
    }
    EXPECT_EQ(look.collectorDatabase(database.string()), c.collector);
  }
}

}  // namespace uninstall_look_test
