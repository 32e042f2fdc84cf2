#include "platform/Utf8.h"

#include <cstdint>

namespace platform {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The length of the valid sequence at bytes[i], or 0 when it is not one; then
// `invalid` is the length of its maximal invalid subpart (replaced by one
// U+FFFD, as the Unicode standard recommends).
size_t validSequenceLength(std::string_view bytes, size_t i, size_t& invalid) {
  invalid = 1;
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
  const uint8_t lead = byte(i);
  if (lead < 0x80) {
    return 1;
  }
  size_t length = 0;
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;       // overlong
    else if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;       // overlong
    else if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  for (size_t k = 1; k < length; ++k) {
    const uint8_t lowest = k == 1 ? low : 0x80;
    const uint8_t highest = k == 1 ? high : 0xBF;
    if (i + k >= bytes.size() || byte(i + k) < lowest || byte(i + k) > highest) {
      invalid = k;
      return 0;
    }
  }
  return length;
}

}  // namespace

void appendReplacingInvalidUtf8(std::string& out, std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    // Copy a run of valid sequences at once.
    size_t start = i;
    size_t length = 0;
    size_t invalid = 1;
    while (i < bytes.size() && (length = validSequenceLength(bytes, i, invalid)) != 0) {
      i += length;
    }
    out.append(bytes.substr(start, i - start));
    if (i < bytes.size()) {
      out.append(replacement);
      i += invalid;
    }
  }
}

std::string replacingInvalidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  appendReplacingInvalidUtf8(out, bytes);
  return out;
}

}  // namespace platform
