/*
 * Percent-encodes text byte by byte, keeping the unreserved characters and any byte listed in
 * alsoKept.
 */
#include "base/PercentEncoding.h"

namespace PercentEncoding {

const std::string_view unreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

std::string encoded(std::string_view text, std::string_view alsoKept) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(text.size());
  for (const char character : text) {
    // Taken unsigned, so bytes above 0x7F index the table from 8 to F.
    const auto byte = static_cast<unsigned char>(character);
    const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                      byte == '-' || byte == '.' || byte == '_' || byte == '~' ||
                      alsoKept.find(character) != std::string_view::npos;
    if (kept) {
      result += character;
    } else {
      result += '%';
      // High nibble first: a space, 0x20, becomes %20, and byte 0xE9 becomes %E9.
      result += hex[byte >> 4];
      result += hex[byte & 0x0F];
    }
  }
  return result;
}

}  // namespace PercentEncoding
