#include "core/sampling/NameDigest.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace name_digest_test {

// The reference vectors of SipHash-2-4: the key 00 01 … 0f, and the
// messages of the first n bytes of 00 01 02 ….
TEST(NameDigestTest, IsSipHash24) {
  const NameDigestKey key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  std::string message;
  for (int i = 0; i < 16; ++i) message.push_back(static_cast<char>(i));
  EXPECT_EQ(nameDigest("", key), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(nameDigest(message.substr(0, 1), key), 0x74f839c593dc67fdULL);
  EXPECT_EQ(nameDigest(message.substr(0, 7), key), 0xab0200f58b01d137ULL);
  EXPECT_EQ(nameDigest(message.substr(0, 8), key), 0x93f5f5799a932462ULL);
  EXPECT_EQ(nameDigest(message.substr(0, 15), key), 0xa129ca6149be45e5ULL);
}

TEST(NameDigestTest, KeysAreDrawnAtRandom) {
  std::set<uint64_t> digests;
  for (int i = 0; i < 8; ++i) digests.insert(nameDigest("_usr_bin_gedit.1000.crash", NameDigestKey::random()));
  EXPECT_EQ(digests.size(), 8u);
}

}  // namespace name_digest_test
