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

#include "tests/support/AccessAcl.h"
#include "tests/support/TempDir.h"

namespace database_folder_owner_test {

TEST(DatabaseFolderOwnerTest, AnotherUsersFolderIsToldWithWhoCanReplaceTheDatabase) {
  struct Case {
    const char* name;
    uid_t owner;
    mode_t mode;
    std::optional<std::string> note;
    gid_t group = 1000;
    FolderAcl::Writers aclWriters = {};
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
      {"root's folder another user's group may write", 0, 0775,
       folder + " belongs to another user (uid 0), and the members of group 65533 can replace the database there",
       65533},
      {"root's sticky folder another user's group may write", 0, 01775, std::nullopt, 65533},
      {"root's folder another user's group may only read", 0, 0755, std::nullopt, 65533},
      {"root's folder root's group may write", 0, 0775, std::nullopt, 0},
      {"root's folder the user's own group may write", 0, 0775, std::nullopt, 100},
      // Named in its ACL: users other than the user and root, groups other
      // than root's and the user's.
      {"root's folder its ACL lets another user write", 0, 0775,
       folder + " belongs to another user (uid 0), and user 65533 can replace the database there", 0,
       FolderAcl::Writers{{65533, 1000, 0}, {}}},
      {"root's folder its ACL lets users and groups write", 0, 0775,
       folder + " belongs to another user (uid 0), and the members of group 65533, user 65534 and the members of "
                "group 700 can replace the database there",
       65533, FolderAcl::Writers{{65534}, {65533, 700, 100, 0}}},
      {"root's folder its ACL lets only the user and root write", 0, 0775, std::nullopt, 0,
       FolderAcl::Writers{{1000, 0}, {100, 0}}},
      {"root's sticky folder its ACL lets another user write", 0, 01775, std::nullopt, 0,
       FolderAcl::Writers{{65533}, {}}},
      {"the user's own folder its ACL lets another user write", 1000, 0775, std::nullopt, 1000,
       FolderAcl::Writers{{65533}, {}}},
  };
  for (const Case& c : cases) {
    struct stat status {};
    status.st_uid = c.owner;
    status.st_gid = c.group;
    status.st_mode = S_IFDIR | c.mode;
    EXPECT_EQ(DatabaseFolderOwner::note(folder, status, 1000, 100, c.aclWriters), c.note) << c.name;
  }
  EXPECT_EQ(DatabaseFolderOwner::folderOf("/srv/shared/q.sqlite"), "/srv/shared");
  EXPECT_EQ(DatabaseFolderOwner::folderOf("/q.sqlite"), "/");
  EXPECT_EQ(DatabaseFolderOwner::folderOf("q.sqlite"), ".");
}

// A folder's status, or a link's where `mode` holds S_IFLNK.
struct stat folderStatus(uid_t owner, mode_t mode) {
  struct stat status {};
  status.st_uid = owner;
  status.st_mode = (mode & S_IFMT) != 0 ? mode : S_IFDIR | mode;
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
      {"another user's link above it", {{0, 0755}, {0, 01777}, {65533, S_IFLNK | 0777}, {1000, 0700}},
       folder + " is reached through /vol/atk, a link of another user (uid 65533)" + owner},
      {"another user's link as the folder", {{0, 0755}, {0, 01777}, {0, 0755}, {65533, S_IFLNK | 0777}},
       folder + " is a link of another user (uid 65533)" + owner},
      {"root's link and the user's own", {{0, 0755}, {0, S_IFLNK | 0777}, {1000, S_IFLNK | 0777}, {1000, 0700}},
       std::nullopt},
  };
  const std::vector<std::string> names = {"/", "/vol", "/vol/atk", folder};
  for (const Case& c : cases) {
    std::vector<DatabaseFolderOwner::PathFolder> path;
    for (size_t index = 0; index < names.size(); ++index) {
      path.emplace_back(names[index], folderStatus(c.path[index].first, c.path[index].second));
    }
    EXPECT_EQ(DatabaseFolderOwner::pathNote(folder, folder, path, 1000, 100), c.note) << c.name;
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
  EXPECT_EQ(DatabaseFolderOwner::noteFor((dir / "vol/atk/sub/q.sqlite").string(), 0, 0),
            (dir / "vol/atk/sub").string() + told);
  EXPECT_EQ(DatabaseFolderOwner::noteFor((dir / "home/u/data/q.sqlite").string(), 0, 0),
            (dir / "home/u/data").string() + told);
  EXPECT_EQ(DatabaseFolderOwner::noteFor((dir / "home/u/q.sqlite").string(), 0, 0), std::nullopt);

  // Another user's link on the path as written, to the user's own folder,
  // and a folder of root's that another user's group may write.
  fs::create_directories(dir / "mine/sub");
  fs::create_symlink(dir / "mine", dir / "home/u/theirs");
  ASSERT_EQ(::lchown((dir / "home/u/theirs").c_str(), 65533, 65533), 0);
  EXPECT_EQ(DatabaseFolderOwner::noteFor((dir / "home/u/theirs/sub/q.sqlite").string(), 0, 0),
            (dir / "home/u/theirs/sub").string() + " is reached through " + (dir / "home/u/theirs").string() +
                ", a link of another user (uid 65533), who can replace the database there");
  EXPECT_EQ(DatabaseFolderOwner::noteFor((dir / "mine/sub/q.sqlite").string(), 0, 0), std::nullopt);
  ASSERT_EQ(::chown((dir / "mine").c_str(), 0, 65533), 0);
  ASSERT_EQ(::chmod((dir / "mine").c_str(), 0775), 0);
  EXPECT_EQ(DatabaseFolderOwner::noteFor((dir / "mine/sub/q.sqlite").string(), 1000, 1000),
            (dir / "mine/sub").string() + " lies in " + (dir / "mine").string() +
                ", which belongs to another user (uid 0), and the members of group 65533 can replace the database "
                "there");

  // A folder of root's shared through its ACL.
  fs::create_directories(dir / "acl");
  if (!testing_support::setAccessAcl(dir / "acl", testing_support::sharedWithTwoUsers())) {
    GTEST_SKIP() << "the file system of " << dir.path() << " keeps no ACLs";
  }
  EXPECT_EQ(DatabaseFolderOwner::noteFor((dir / "acl/q.sqlite").string(), 1000, 1000),
            (dir / "acl").string() +
                " belongs to another user (uid 0), and user 65533 and user 65534 can replace the database there");
}

}  // namespace database_folder_owner_test
