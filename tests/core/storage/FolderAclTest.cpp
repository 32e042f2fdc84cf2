// Who a folder's access ACL lets write besides its mode bits: the
// attribute's bytes read as the system writes them, and a folder shared
// through an ACL counted as the place others may put a database.

#include "core/storage/FolderAcl.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "core/storage/DatabasePathCheck.h"
#include "tests/core/storage/StorageFixtures.h"
#include "tests/support/AccessAcl.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

using testing_support::hexBytes;

namespace folder_acl_test {

namespace fs = std::filesystem;

TEST(FolderAclTest, TheAttributesBytesNameWhoMayWrite) {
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
  const Case cases[] = {
      {"the mode bits alone", "02000000" + owner + owningGroup + others, Writers{}},
      {"a named user with rwx under an rwx mask",
       "02000000" + owner + "0200 0700 fdff0000" + owningGroup + "1000 0700 ffffffff" + others, Writers{{65533}, {}}},
      {"named users and a group, one only reading",
       "02000000" + owner + "0200 0700 fdff0000 | 0200 0500 feff0000" + owningGroup + "0800 0300 bc020000" +
           "1000 0700 ffffffff" + others,
       Writers{{65533}, {700}}},
      {"write taken away by the mask",
       "02000000" + owner + "0200 0700 fdff0000" + owningGroup + "0800 0700 bc020000 | 1000 0500 ffffffff" + others,
       Writers{}},
      {"named entries with no mask", "02000000" + owner + "0200 0200 fdff0000" + owningGroup + others,
       Writers{{65533}, {}}},
      {"an id above 2^31", "02000000" + owner + "0200 0700 00286bee" + owningGroup + "1000 0700 ffffffff" + others,
       Writers{{4000000000u}, {}}},
      {"another version", "01000000" + owner + owningGroup + others, std::nullopt},
      {"an entry cut short", "02000000" + owner + "0200 0700 fdff00", std::nullopt},
      {"shorter than the version", "0200", std::nullopt},
      {"an unknown tag", "02000000" + owner + "4000 0700 fdff0000", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderAcl::parse(hexBytes(c.bytes)), c.writers) << c.name;
  }
}

// Root's folder (its mode 0775 or 0770), with the ACL entries
// "u:65533:rwx" and "u:65534:rwx": 65533's database in it is refused to
// 65534, naming the folder, as one in a folder open to all; with write
// masked off, or without the ACL, only root and 65533 could have put it
// there, and it is read. The folders above count too, unless sticky.
TEST(FolderAclTest, AFolderSharedThroughAnACLIsOneOthersMayPutFilesIn) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root may make files of another user";
  }
  struct Case {
    const char* name;
    std::optional<char> mask;  // the shared folder's ACL's mask; none for no ACL
    std::optional<char> aboveMask;  // the same for the folder above it
    bool aboveSticky = false;
    const char* openFolder;  // the folder named, below the test's own, or none
  };
  const Case cases[] = {
      {"shared with both users", '7', std::nullopt, false, "above/shared"},
      {"write masked off", '5', std::nullopt, false, nullptr},
      {"no ACL", std::nullopt, std::nullopt, false, nullptr},
      {"the folder above shared", std::nullopt, '7', false, "above"},
      {"the folder above shared, sticky", std::nullopt, '7', true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    const fs::path above = dir / "above";
    const fs::path shared = above / "shared";
    fs::create_directories(shared);
    fs::permissions(above, fs::perms(c.aboveSticky ? 01775 : 0775));
    fs::permissions(shared, fs::perms(0775));
    for (const auto& [folder, mask] : {std::pair{above, c.aboveMask}, std::pair{shared, c.mask}}) {
      if (mask && !testing_support::setAccessAcl(folder, testing_support::sharedWithTwoUsers(*mask))) {
        GTEST_SKIP() << "the file system of " << dir.path() << " keeps no ACLs";
      }
    }
    if (c.mask) {
      EXPECT_EQ(FolderAcl::of(shared.string(), true),
                (*c.mask == '7' ? FolderAcl::Writers{{65533, 65534}, {}} : FolderAcl::Writers{}));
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
    // The folder as the two users see it.
    EXPECT_EQ(testing_support::runUnprivileged([&] {
                const auto found = DatabasePathCheck::problem(database, DatabasePathCheck::Use::reading);
                return found == expected ? 0 : 1;
              }),
              0)
        << (expected ? expected->what() : "read");
  }
}

}  // namespace folder_acl_test
