#include "platform/linux/LinuxAccounts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace linux_accounts_test {

TEST(LinuxAccountsTest, SystemUidRanges) {
  platform::LinuxAccounts accounts;
  const std::pair<uint32_t, bool> cases[] = {
      {0, true},      {999, true},     {1000, false}, {60000, false}, {61183, false}, {61184, true},
      {65519, true},  {65520, false},  {65534, true}, {65535, false}, {4294967294u, false},
  };
  for (const auto& [uid, system] : cases) {
    EXPECT_EQ(accounts.isSystemUID(uid), system) << uid;
  }
}

TEST(LinuxAccountsTest, NamesFromTheUserDatabase) {
  platform::LinuxAccounts accounts;
  EXPECT_EQ(accounts.userName(0), "root");
  EXPECT_FALSE(accounts.userName(3999999999u).has_value());

  const auto root = platform::accountNamed("root");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->uid, 0u);
  EXPECT_TRUE(root->homeFolder.starts_with('/')) << root->homeFolder;
  for (const std::string& name : std::vector<std::string>{"no-such-account-here", "", std::string("root\0x", 6)}) {
    EXPECT_FALSE(platform::accountNamed(name)) << name;
  }
}

}  // namespace linux_accounts_test
