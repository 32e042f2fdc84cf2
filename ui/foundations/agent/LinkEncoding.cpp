/*
 * Percent-encodes text byte by byte: a table built once from `unreserved` marks the bytes kept as
 * they are, and each other byte becomes "%" and two upper-case hex digits.
 */
#include "ui/foundations/agent/LinkEncoding.h"

#include <array>

namespace LinkEncoding {

const std::string_view unreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

namespace {

const std::array<bool, 256>& unreservedTable() {
  static const std::array<bool, 256> table = [] {
    std::array<bool, 256> result{};
    for (const char c : unreserved) {
      // The cast keeps bytes above 127 from indexing negatively.
      result[static_cast<unsigned char>(c)] = true;
    }
    return result;
  }();
  return table;
}

}  // namespace

std::string encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  const std::array<bool, 256>& keep = unreservedTable();
  std::string result;
  // Only a lower bound: each encoded byte takes three characters.
  result.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (keep[byte]) {
      result += c;
    } else {
      result += '%';
      // High nibble, then low: UTF-8 "é" (0xC3 0xA9) becomes "%C3%A9".
      result += hex[byte >> 4];
      result += hex[byte & 0x0F];
    }
  }
  return result;
}

}  // namespace LinkEncoding
