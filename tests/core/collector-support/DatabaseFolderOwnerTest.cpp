// What a database folder of another user lets others do to the database,
// by the folder's owner and mode.

#include "core/collector-support/DatabaseFolderOwner.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

}  // namespace database_folder_owner_test
