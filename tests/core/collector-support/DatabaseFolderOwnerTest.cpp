// What a database folder of another user lets others do to the database,
// by the folder's owner and mode.

#include "core/collector-support/DatabaseFolderOwner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace database_folder_owner_test {

TEST(DatabaseFolderOwnerTest, AnotherUsersFolderIsToldWithWhoCanReplaceTheDatabase) {
  struct Case {
    const char* name;
    uid_t owner;
    mode_t mode;
    std::optional<std::string> note;
  };
  const std::string folder = "/srv/shared";
  const std::string anyone = folder + " belongs to another user (uid 65533), and anyone can replace the database there";
  const std::string owner = folder + " belongs to another user (uid 65533), who can replace the database there";
  const Case cases[] = {
      {"the user's own folder", 1000, 0777, std::nullopt},
      {"another user's folder open to all", 65533, 0777, anyone},
      {"another user's folder others may write", 65533, 0703, anyone},
      {"another user's sticky folder open to all", 65533, 01777, owner},
      {"another user's folder the group may write", 65533, 0770, owner},
      {"another user's private folder", 65533, 0700, owner},
      {"root's folder open to all", 0, 0777,
       folder + " belongs to another user (uid 0), and anyone can replace the database there"},
      {"root's sticky folder, as /tmp", 0, 01777, std::nullopt},
      {"root's folder", 0, 0755, std::nullopt},
  };
  for (const Case& c : cases) {
    struct stat status {};
    status.st_uid = c.owner;
    status.st_mode = S_IFDIR | c.mode;
    EXPECT_EQ(DatabaseFolderOwner::note(folder, status, 1000), c.note) << c.name;
  }
  EXPECT_EQ(DatabaseFolderOwner::folderOf("/srv/shared/q.sqlite"), "/srv/shared");
  EXPECT_EQ(DatabaseFolderOwner::folderOf("/q.sqlite"), "/");
  EXPECT_EQ(DatabaseFolderOwner::folderOf("q.sqlite"), ".");
}

struct stat folderStatus(uid_t owner, mode_t mode) {
  struct stat status {};
  status.st_uid = owner;
  status.st_mode = S_IFDIR | mode;
  return status;
}

// Every folder on the path counts: another user's folder above the
// database's, or one above it that anyone may write without the sticky bit,
// lets them rename the database's folder away and put another in its place.
// The first such folder from the top is named.
TEST(DatabaseFolderOwnerTest, EveryFolderOnThePathIsJudged) {
  const std::string folder = "/vol/atk/sub";
  const std::string anyone = ", and anyone can replace the database there";
  const std::string owner = ", who can replace the database there";
  struct Case {
    const char* name;
    std::vector<std::pair<uid_t, mode_t>> path;  // of /, /vol, /vol/atk, /vol/atk/sub
    std::optional<std::string> note;
  };
  const Case cases[] = {
      {"root's folders and the user's own", {{0, 0755}, {0, 0755}, {0, 01777}, {1000, 0700}}, std::nullopt},
      {"another user's folder open to all above it", {{0, 0755}, {0, 0755}, {65533, 0777}, {1000, 0700}},
       folder + " lies in /vol/atk, which belongs to another user (uid 65533)" + anyone},
      {"another user's private folder above it", {{0, 0755}, {65533, 0700}, {65533, 0777}, {1000, 0700}},
       folder + " lies in /vol, which belongs to another user (uid 65533)" + owner},
      {"root's folder open to all above it", {{0, 0755}, {0, 0777}, {1000, 0700}, {1000, 0700}},
       folder + " lies in /vol, which belongs to another user (uid 0)" + anyone},
      {"the database's folder itself", {{0, 0755}, {0, 0755}, {0, 0755}, {65533, 0777}},
       folder + " belongs to another user (uid 65533)" + anyone},
  };
  const std::vector<std::string> names = {"/", "/vol", "/vol/atk", folder};
  for (const Case& c : cases) {
    std::vector<DatabaseFolderOwner::PathFolder> path;
    for (size_t index = 0; index < names.size(); ++index) {
      path.emplace_back(names[index], folderStatus(c.path[index].first, c.path[index].second));
    }
    EXPECT_EQ(DatabaseFolderOwner::pathNote(folder, folder, path, 1000), c.note) << c.name;
  }
}

// On a real path: the folders as written and, past a link, those it leads
// to.
TEST(DatabaseFolderOwnerTest, TheFoldersOfARealPathAndOfWhereItsLinksLead) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "folders of another user need root";
  }
  namespace fs = std::filesystem;
  testing_support::TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  fs::create_directories(dir / "vol/atk/sub");
  fs::create_directories(dir / "home/u");
  ::chown((dir / "vol/atk").c_str(), 65533, 65533);
  ::chmod((dir / "vol/atk").c_str(), 0777);
  fs::create_symlink(dir / "vol/atk/sub", dir / "home/u/data");
  const std::string told = " lies in " + (dir / "vol/atk").string() +
                           ", which belongs to another user (uid 65533), and anyone can replace the database there";
  EXPECT_EQ(DatabaseFolderOwner::noteFor((dir / "vol/atk/sub/q.sqlite").string(), 0),
            (dir / "vol/atk/sub").string() + told);
  EXPECT_EQ(DatabaseFolderOwner::noteFor((dir / "home/u/data/q.sqlite").string(), 0),
            (dir / "home/u/data").string() + told);
  EXPECT_EQ(DatabaseFolderOwner::noteFor((dir / "home/u/q.sqlite").string(), 0), std::nullopt);
}

}  // namespace database_folder_owner_test
