// Who a folder's access ACL lets add names to it besides its mode bits: the
// attribute's bytes read as the system writes them, and a folder shared
// through an ACL (the user's own too, and one that inherited a default ACL)
// counted as a place others may put a database.

#include "core/storage/FolderAcl.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "core/storage/DatabasePathCheck.h"
#include "core/storage/FilePlace.h"
#include "tests/core/storage/StorageFixtures.h"
#include "tests/support/AccessAcl.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

using testing_support::aclBytes;
using testing_support::hexBytes;

namespace folder_acl_test {

namespace fs = std::filesystem;

TEST(FolderAclTest, TheAttributesBytesNameWhoMayAddNames) {
  using Writers = FolderAcl::Writers;
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<Writers> writers;
  };
  // Each entry: tag, permission, id (ffffffff for none), little-endian.
  const std::string owner = "0100 0700 ffffffff";
  const std::string owningGroup = "0400 0500 ffffffff";
  const std::string others = "2000 0500 ffffffff";
  const std::string rwxMask = "1000 0700 ffffffff";
  const Case cases[] = {
      {"the mode bits alone", "02000000" + owner + owningGroup + others, Writers{}},
      {"a named user with rwx under an rwx mask", "02000000" + owner + "0200 0700 fdff0000" + owningGroup + rwxMask + others,
       Writers{false, {65533}, {}}},
      {"named users and a group, one only reading, the group with -wx",
       "02000000" + owner + "0200 0700 fdff0000 | 0200 0500 feff0000" + owningGroup + "0800 0300 bc020000" + rwxMask +
           others,
       Writers{false, {65533}, {700}}},
      {"a named user with rw-: no search", "02000000" + owner + "0200 0600 fdff0000" + owningGroup + rwxMask + others,
       Writers{}},
      {"write taken away by the mask",
       "02000000" + owner + "0200 0700 fdff0000" + owningGroup + "0800 0700 bc020000 | 1000 0500 ffffffff" + others,
       Writers{}},
      {"search taken away by the mask", "02000000" + owner + "0200 0700 fdff0000" + owningGroup + "1000 0600 ffffffff" + others,
       Writers{}},
      {"the owning group with rwx under an rwx mask", "02000000" + owner + "0400 0700 ffffffff" + rwxMask + others,
       Writers{true, {}, {}}},
      {"the owning group with rwx under an r-x mask", "02000000" + owner + "0400 0700 ffffffff | 1000 0500 ffffffff" + others,
       Writers{}},
      {"the owning group with r-x under an rwx mask, the user named",
       "02000000" + owner + "0200 0700 feff0000" + owningGroup + rwxMask + others, Writers{false, {65534}, {}}},
      {"named entries with no mask", "02000000" + owner + "0200 0300 fdff0000 | 0200 0200 feff0000" + owningGroup + others,
       Writers{false, {65533}, {}}},
      {"an id above 2^31", "02000000" + owner + "0200 0700 00286bee" + owningGroup + rwxMask + others,
       Writers{false, {4000000000u}, {}}},
      {"another version", "01000000" + owner + owningGroup + others, std::nullopt},
      {"an entry cut short", "02000000" + owner + "0200 0700 fdff00", std::nullopt},
      {"shorter than the version", "0200", std::nullopt},
      {"an unknown tag", "02000000" + owner + "4000 0700 fdff0000" + owningGroup + others, std::nullopt},
      {"no owning group's entry", "02000000" + owner + "0200 0700 fdff0000" + rwxMask + others, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderAcl::parse(hexBytes(c.bytes)), c.writers) << c.name;
  }
  // The test's own writer of ACLs writes the same bytes.
  EXPECT_EQ(aclBytes("o::r-x m::rwx g::r-x u:65533:rwx u::rwx"),
            hexBytes("02000000" + owner + "0200 0700 fdff0000" + owningGroup + rwxMask + others));
}

// Who besides its owner, the user (1000) and root may add names to a
// folder, by its mode and ACL, whoever owns it: a class counts only with
// both write and search, under the mask where one applies.
TEST(FolderAclTest, AClassMayAddNamesOnlyWithWriteAndSearch) {
  using Others = FilePlace::OtherWriters;
  struct Case {
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::optional<FolderAcl::Writers> acl;
    Others others;
  };
  const Case cases[] = {
      {"the user's own private folder", 1000, 1000, 0700, std::nullopt, Others{}},
      {"open to all", 1000, 100, 0777, std::nullopt, Others{true, std::nullopt, {}, {}}},
      {"others may write but not search", 0, 0, 0776, std::nullopt, Others{}},
      {"others may search but not write", 0, 0, 0775, std::nullopt, Others{}},
      {"another group may write and search", 0, 65532, 0770, std::nullopt, Others{false, 65532, {}, {}}},
      {"another group may write but not search", 0, 65532, 0760, std::nullopt, Others{}},
      {"the user's own folder another group may write", 1000, 65532, 0770, std::nullopt, Others{false, 65532, {}, {}}},
      {"the user's group or root's may write", 0, 100, 0770, std::nullopt, Others{}},
      {"an ACL: the group bits are its mask, not the owning group's", 0, 65532, 0770, FolderAcl::Writers{},
       Others{}},
      {"an ACL whose owning group may write", 0, 65532, 0750, FolderAcl::Writers{true, {}, {}},
       Others{false, 65532, {}, {}}},
      {"the user's own folder, its ACL naming others", 1000, 1000, 0770,
       FolderAcl::Writers{false, {65533, 1000, 0, 65533}, {700, 0, 100}}, Others{false, std::nullopt, {65533}, {700}}},
      {"the owning group named too", 0, 700, 0770, FolderAcl::Writers{true, {}, {700, 701}},
       Others{false, 700, {}, {701}}},
  };
  for (const Case& c : cases) {
    struct stat status {};
    status.st_uid = c.owner;
    status.st_gid = c.group;
    status.st_mode = S_IFDIR | c.mode;
    EXPECT_EQ(FilePlace::otherWriters(status, c.acl, 1000, 100), c.others) << c.name;
  }
}

// Another user's (65533's) database in a folder as the user (65534) sees
// it: refused, naming the folder, where its mode or ACL lets someone other
// than the user and root add names there or in the folder above it (unless
// that one is sticky), whoever owns the folder; read where only root and
// the user could have put it there.
TEST(FolderAclTest, AFolderSharedThroughAnACLIsOneOthersMayPutFilesIn) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root may make files of another user";
  }
  struct Folder {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0755;
    const char* access = nullptr;  // its access ACL, none where null
    const char* inherited = nullptr;  // its default ACL, none where null
  };
  struct Case {
    const char* name;
    Folder above;
    Folder shared;
    // Where set, the user makes the shared folder with mkdir and this mode,
    // inheriting the default ACL of the folder above.
    std::optional<mode_t> madeByUser;
    const char* openFolder;  // the folder named, below the test's own, or none
  };
  const char* sharedWithBoth = "u::rwx u:65533:rwx u:65534:rwx g::rwx m::rwx o::r-x";
  const Case cases[] = {
      {"root's folder shared with both users", {}, {0, 0, 0775, sharedWithBoth}, {}, "above/shared"},
      {"write masked off", {}, {0, 0, 0755, "u::rwx u:65533:rwx u:65534:rwx g::rwx m::r-x o::r-x"}, {}, nullptr},
      {"no ACL", {}, {0, 0, 0775}, {}, nullptr},
      {"root's folder whose group has r-x under an rwx mask",
       {},
       {0, 65532, 0775, "u::rwx u:65534:rwx g::r-x m::rwx o::r-x"},
       {},
       nullptr},
      {"root's folder its group may write but not search", {}, {0, 65532, 0765}, {}, nullptr},
      {"the user's own folder with u:65533:rwx",
       {},
       {65534, 65534, 0770, "u::rwx u:65533:rwx g::--- m::rwx o::---"},
       {},
       "above/shared"},
      {"the user's own folder with g:65533:rwx",
       {},
       {65534, 65534, 0770, "u::rwx g::--- g:65533:rwx m::rwx o::---"},
       {},
       "above/shared"},
      {"the user's own folder with u:65533:rw-", {}, {65534, 65534, 0770, "u::rwx u:65533:rw- g::--- m::rwx o::---"}, {},
       nullptr},
      {"the user's own folder another group may write", {}, {65534, 65532, 0770}, {}, "above/shared"},
      {"made by the user in a folder whose default ACL gives u:65533:rwx",
       {65534, 65534, 0755, nullptr, "u::rwx u:65533:rwx g::r-x m::rwx o::r-x"},
       {},
       0777,
       "above/shared"},
      {"made there with mode 0700: the mask takes it away",
       {65534, 65534, 0755, nullptr, "u::rwx u:65533:rwx g::r-x m::rwx o::r-x"},
       {},
       0700,
       nullptr},
      {"the folder above shared", {0, 0, 0775, sharedWithBoth}, {}, {}, "above"},
      {"the folder above the user's own, shared", {65534, 65534, 0770, "u::rwx u:65533:rwx g::--- m::rwx o::---"}, {},
       {}, "above"},
      {"the folder above shared, sticky", {0, 0, 01775, sharedWithBoth}, {}, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    const fs::path above = dir / "above";
    const fs::path shared = above / "shared";
    fs::create_directories(c.madeByUser ? above : shared);
    const auto prepare = [](const fs::path& folder, const Folder& wanted) {
      EXPECT_EQ(::chown(folder.c_str(), wanted.owner, wanted.group), 0);
      EXPECT_EQ(::chmod(folder.c_str(), wanted.mode), 0);
      return (wanted.access == nullptr || testing_support::setAccessAcl(folder, aclBytes(wanted.access))) &&
             (wanted.inherited == nullptr || testing_support::setDefaultAcl(folder, aclBytes(wanted.inherited)));
    };
    if (!prepare(above, c.above) || (!c.madeByUser && !prepare(shared, c.shared))) {
      GTEST_SKIP() << "the file system of " << dir.path() << " keeps no ACLs";
    }
    if (c.madeByUser) {
      ASSERT_EQ(testing_support::runUnprivileged([&] { return ::mkdir(shared.c_str(), *c.madeByUser) == 0 ? 0 : 1; }),
                0);
    }
    const std::string database = (shared / "q.sqlite").string();
    storage_fixtures::openWritable(database)->execute("CREATE TABLE t (x)");
    ASSERT_EQ(::chown(database.c_str(), 65533, 65533), 0);
    ::chmod(database.c_str(), 0644);
    const std::optional<StoreError> expected =
        c.openFolder == nullptr
            ? std::nullopt
            : std::optional(StoreError::fileSystem(
                  database, EPERM,
                  "belongs to another user (uid 65533), and others may put files in " + (dir / c.openFolder).string() +
                      "; Quillmere reads a database from such a place only when it is the user's own"));
    // The folder as the user sees it.
    EXPECT_EQ(testing_support::runUnprivileged([&] {
                const auto found = DatabasePathCheck::problem(database, DatabasePathCheck::Use::reading);
                return found == expected ? 0 : 1;
              }),
              0)
        << (expected ? expected->what() : "read");
  }
}

}  // namespace folder_acl_test
