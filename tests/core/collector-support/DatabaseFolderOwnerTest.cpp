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
  using Writers = FolderAcl::Writers;
  struct Case {
    const char* name;
    uid_t owner;
    mode_t mode;
    std::optional<std::string> note;
    gid_t group = 1000;
    std::optional<Writers> acl = std::nullopt;
  };
  const std::string folder = "/srv/shared";
  const std::string anyone = folder + " belongs to another user (uid 65533), and anyone can replace the database there";
  const std::string owner = folder + " belongs to another user (uid 65533), who can replace the database there";
  const std::string root = folder + " belongs to another user (uid 0), and ";
  const std::string own = folder + " is the user's own, and ";
  const Case cases[] = {
      {"the user's own private folder", 1000, 0700, std::nullopt},
      // Before, the user's own folder was never told of.
      {"the user's own folder open to all", 1000, 0777, own + "anyone can replace the database there"},
      {"the user's own sticky folder open to all", 1000, 01777, std::nullopt},
      {"another user's folder open to all", 65533, 0777, anyone},
      {"another user's folder others may write", 65533, 0703, anyone},
      {"another user's folder others may write but not search", 65533, 0702, owner},
      {"another user's sticky folder open to all", 65533, 01777, owner},
      {"another user's folder the group may write", 65533, 0770, owner},
      {"another user's private folder", 65533, 0700, owner},
      {"root's folder open to all", 0, 0777, root + "anyone can replace the database there"},
      {"root's folder others may write but not search", 0, 0756, std::nullopt},
      {"root's sticky folder, as /tmp", 0, 01777, std::nullopt},
      {"root's folder", 0, 0755, std::nullopt},
      {"root's folder another user's group may write", 0, 0775,
       root + "the members of group 65533 can replace the database there", 65533},
      {"root's folder another user's group may write but not search", 0, 0765, std::nullopt, 65533},
      {"root's sticky folder another user's group may write", 0, 01775, std::nullopt, 65533},
      {"root's folder another user's group may only read", 0, 0755, std::nullopt, 65533},
      {"root's folder root's group may write", 0, 0775, std::nullopt, 0},
      {"root's folder the user's own group may write", 0, 0775, std::nullopt, 100},
      {"the user's own folder another user's group may write", 1000, 0770,
       own + "the members of group 65533 can replace the database there", 65533},
      // Named in its ACL: users other than the user and root, groups other
      // than root's and the user's; the group bits are then its mask.
      {"root's folder its ACL lets another user write", 0, 0775, root + "user 65533 can replace the database there", 0,
       Writers{false, {65533, 1000, 0}, {}}},
      {"root's folder its ACL lets users and groups write", 0, 0775,
       root + "the members of group 65533, user 65534 and the members of group 700 can replace the database there",
       65533, Writers{true, {65534}, {65533, 700, 100, 0}}},
      {"root's folder its ACL lets only the user and root write", 0, 0775, std::nullopt, 0,
       Writers{false, {1000, 0}, {100, 0}}},
      // Before, the mask in the group bits counted as the owning group's.
      {"root's folder whose owning group's entry is r-x under an rwx mask", 0, 0775, std::nullopt, 65532,
       Writers{false, {1000}, {}}},
      {"root's sticky folder its ACL lets another user write", 0, 01775, std::nullopt, 0, Writers{false, {65533}, {}}},
      // Before, the user's own folder was never told of.
      {"the user's own folder its ACL lets another user write", 1000, 0770,
       own + "user 65533 can replace the database there", 1000, Writers{false, {65533}, {}}},
      {"the user's own sticky folder its ACL lets another user write", 1000, 01770, std::nullopt, 1000,
       Writers{false, {65533}, {}}},
  };
  for (const Case& c : cases) {
    struct stat status {};
    status.st_uid = c.owner;
    status.st_gid = c.group;
    status.st_mode = S_IFDIR | c.mode;
    EXPECT_EQ(DatabaseFolderOwner::note(folder, status, 1000, 100, c.acl), c.note) << c.name;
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
      {"the user's own folder open to all above it", {{0, 0755}, {0, 0755}, {1000, 0777}, {1000, 0700}},
       folder + " lies in /vol/atk, which is the user's own" + anyone},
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

}

// Folders with real ACLs, as the user (65534) is told of them: the users
// and groups that may add names there under the mask, on root's folder and
// the user's own alike, and one that inherited a default ACL.
TEST(DatabaseFolderOwnerTest, AFolderSharedThroughAnACLNamesWhoMayAddNamesThere) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "folders of another user need root";
  }
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    uid_t owner;
    gid_t group;
    const char* acl;
    std::optional<std::string> told;  // after the folder's name
  };
  const Case cases[] = {
      {"root's folder shared with both users", 0, 0, "u::rwx u:65533:rwx u:65534:rwx g::rwx m::rwx o::r-x",
       " belongs to another user (uid 0), and user 65533 can replace the database there"},
      {"root's folder whose group has r-x under an rwx mask", 0, 65532, "u::rwx u:65534:rwx g::r-x m::rwx o::r-x",
       std::nullopt},
      {"root's folder with a named user of rw-", 0, 0, "u::rwx u:65533:rw- u:65534:rwx g::r-x m::rwx o::r-x",
       std::nullopt},
      {"root's folder with named groups", 0, 65532, "u::rwx g::rwx g:65531:rwx g:65534:rwx m::rwx o::r-x",
       " belongs to another user (uid 0), and the members of group 65532 and the members of group 65531 can replace "
       "the database there"},
      {"the user's own folder with u:65533:rwx", 65534, 65534, "u::rwx u:65533:rwx g::--- m::rwx o::---",
       " is the user's own, and user 65533 can replace the database there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const fs::path folder = dir / "acl";
    fs::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), c.owner, c.group), 0);
    if (!testing_support::setAccessAcl(folder, testing_support::aclBytes(c.acl))) {
      GTEST_SKIP() << "the file system of " << dir.path() << " keeps no ACLs";
    }
    EXPECT_EQ(DatabaseFolderOwner::noteFor((folder / "q.sqlite").string(), 65534, 65534),
              c.told ? std::optional(folder.string() + *c.told) : std::nullopt);
  }

  // A folder made in one whose default ACL gives 65533 rwx inherits it.
  testing_support::TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  const fs::path project = dir / "project";
  fs::create_directories(project);
  if (!testing_support::setDefaultAcl(project, testing_support::aclBytes("u::rwx u:65533:rwx g::r-x m::rwx o::r-x"))) {
    GTEST_SKIP() << "the file system of " << dir.path() << " keeps no ACLs";
  }
  ASSERT_EQ(::chown(project.c_str(), 65534, 65534), 0);
  const fs::path made = project / "data";
  ASSERT_EQ(::mkdir(made.c_str(), 0777), 0);
  ASSERT_EQ(::chown(made.c_str(), 65534, 65534), 0);
  EXPECT_EQ(DatabaseFolderOwner::noteFor((made / "q.sqlite").string(), 65534, 65534),
            made.string() + " is the user's own, and user 65533 can replace the database there");
}

}  // namespace database_folder_owner_test
