/*
 * Computes a keyed 64-bit digest of a name: the key halves are mixed into four state words, each
 * 8-byte block is absorbed with two rounds, and four more rounds finish it.
 */
#include "core/sampling/NameDigest.h"

#include <random>

namespace {

// Bits must be 1 to 63 to avoid a 64-bit shift; every call passes 13, 16, 17, 21 or 32.
constexpr uint64_t rotated(uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }

struct SipState {
  uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = rotated(v1, 13);
    v1 ^= v0;
    v0 = rotated(v0, 32);
    v2 += v3;
    v3 = rotated(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotated(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotated(v1, 17);
    v1 ^= v2;
    v2 = rotated(v2, 32);
  }

  void absorb(uint64_t word) {
    v3 ^= word;
    round();
    round();
    v0 ^= word;
  }
};

// Eight bytes as a little-endian number.
uint64_t littleEndian(std::string_view bytes) {
  uint64_t word = 0;
  // Called with at most 8 bytes; a shorter tail leaves the high bytes zero.
  for (size_t i = 0; i < bytes.size(); ++i) {
    word |= uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
  return word;
}

}  // namespace

NameDigestKey NameDigestKey::random() {
  std::random_device source;
  // Each 64-bit word joins two draws, the first in the high half.
  const auto word = [&] { return (uint64_t{source()} << 32) | source(); };
  const uint64_t first = word();
  return NameDigestKey{first, word()};
}

uint64_t nameDigest(std::string_view name, const NameDigestKey& key) {
  SipState state{key.first ^ 0x736f6d6570736575ULL, key.second ^ 0x646f72616e646f6dULL,
                 key.first ^ 0x6c7967656e657261ULL, key.second ^ 0x7465646279746573ULL};
  size_t at = 0;
  for (; at + 8 <= name.size(); at += 8) {
    state.absorb(littleEndian(name.substr(at, 8)));
  }
  // The final word holds the 0 to 7 leftover bytes and the length's low byte at the top: a 10-byte
  // name absorbs one full block, then 2 bytes with 10 in the top byte.
  state.absorb(littleEndian(name.substr(at)) | (uint64_t{name.size() & 0xff} << 56));
  state.v2 ^= 0xff;
  for (int i = 0; i < 4; ++i) {
    state.round();
  }
  return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}
