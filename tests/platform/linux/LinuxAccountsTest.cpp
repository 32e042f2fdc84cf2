/*
 * Tests how the Linux accounts layer decides which uids belong to the system and how it finds
 * account names. A uid counts as system below a first person uid, which is 1000 unless a login
 * settings file sets UID_MIN. Fixed ranges stay system whatever that first uid is. Names and home
 * folders come from the user database, with nullopt for unknown uids and names.
 */
#include "platform/linux/LinuxAccounts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace linux_accounts_test {

TEST(LinuxAccountsTest, SystemUidRanges) {
  platform::LinuxAccounts accounts;
  // With the default first uid of 1000, only 61184 to 65519 and 65534 are system above it. 65535
  // and values near the top of the uint32 range are not.
  const std::pair<uint32_t, bool> cases[] = {
      {0, true},      {999, true},     {1000, false}, {60000, false}, {61183, false}, {61184, true},
      {65519, true},  {65520, false},  {65534, true}, {65535, false}, {4294967294u, false},
  };
  for (const auto& [uid, system] : cases) {
    EXPECT_EQ(accounts.isSystemUID(uid), system) << uid;
  }
}

// The first uid of a person's account, as login settings files name it.
TEST(LinuxAccountsTest, FirstPersonUidFromTheLoginSettings) {
  testing_support::TempDir temp;
  // UID_MIN counts only as a whole key at the start of a line, after leading blanks. Comment lines
  // are skipped and a trailing CR is ignored. The last setting wins and quotes are stripped. Zero,
  // negative, partly numeric, over-large or missing values fall back to 1000.
  const std::pair<std::string, uint32_t> cases[] = {
      {"UID_MIN 500\n", 500},
      {"# comment\n  UID_MIN\t\t\t 2000\r\nUID_MAX 60000\n", 2000},
      {"#UID_MIN 5\nUID_MIN 1500", 1500},
      {"UID_MIN 1200\nUID_MIN 1300\n", 1300},
      {"UID_MIN \"1100\"\n", 1100},
      {"SYS_UID_MIN 100\nUID_MINIMUM 5\n", 1000},
      {"UID_MIN 0\n", 1000},
      {"UID_MIN -5\n", 1000},
      {"UID_MIN 12abc\n", 1000},
      {"UID_MIN 99999999999\n", 1000},
      {"UID_MIN\n", 1000},
      {"", 1000},
  };
  for (const auto& [text, expected] : cases) {
    testing_support::writeFile(temp / "login.defs", text);
    EXPECT_EQ(platform::firstPersonUID((temp / "login.defs").string()), expected) << text;
  }
  // A missing file and a path that is a folder both fall back to 1000.
  EXPECT_EQ(platform::firstPersonUID((temp / "missing").string()), 1000u);
  EXPECT_EQ(platform::firstPersonUID(temp.path().string()), 1000u);

  // Below the first uid is the system's; the platform's own ranges stay.
  EXPECT_TRUE(platform::isSystemUser(1999, 2000));
  // The first person uid itself belongs to a person.
  EXPECT_FALSE(platform::isSystemUser(2000, 2000));
  // A UID_MIN below 1000 moves the boundary down, so with a first uid of 500, uid 600 is a person.
  EXPECT_FALSE(platform::isSystemUser(600, 500));
  // uid 0 stays system even when the first uid given is 0.
  EXPECT_TRUE(platform::isSystemUser(0, 0));
  EXPECT_TRUE(platform::isSystemUser(61184, 500));
  EXPECT_TRUE(platform::isSystemUser(65534, 500));
  // The constructor takes the first person uid: under 2000, uid 1500 is system, and under 500, uid
  // 999 is a person.
  EXPECT_TRUE(platform::LinuxAccounts(2000).isSystemUID(1500));
  EXPECT_FALSE(platform::LinuxAccounts(500).isSystemUID(999));
}

TEST(LinuxAccountsTest, NamesFromTheUserDatabase) {
  platform::LinuxAccounts accounts;
  EXPECT_EQ(accounts.userName(0), "root");
  // A uid with no entry in the user database gives nullopt rather than a number written as text.
  EXPECT_FALSE(accounts.userName(3999999999u).has_value());

  const auto root = platform::accountNamed("root");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->uid, 0u);
  EXPECT_TRUE(root->homeFolder.starts_with('/')) << root->homeFolder;
  // Neither an empty name nor one with an embedded NUL may match, even though the NUL-terminated
  // prefix of the latter reads "root".
  for (const std::string& name : std::vector<std::string>{"no-such-account-here", "", std::string("root\0x", 6)}) {
    EXPECT_FALSE(platform::accountNamed(name)) << name;
  }
}

}  // namespace linux_accounts_test
