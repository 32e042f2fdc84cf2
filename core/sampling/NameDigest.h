#pragma once

#include <cstdint>
#include <string_view>

// A file name remembered as 64 bits: SipHash-2-4 of its bytes under a key
// drawn at random, so that a folder's names take 8 bytes each whatever their
// length, and no one who does not know the key can make a name whose digest
// is that of another.
struct NameDigestKey {
  uint64_t first = 0;
  uint64_t second = 0;

  // A key from the system's random source.
  static NameDigestKey random();
};

uint64_t nameDigest(std::string_view name, const NameDigestKey& key);
