/*
 * Repairs and normalizes outside UTF-8 with utf8proc. Pure ASCII skips both steps, since it is
 * already valid and composed, so ordering and composing it costs no copies.
 */
#include "core/common/UnicodeText.h"

#include <cstdlib>
#include <memory>

#include <utf8proc.h>

namespace UnicodeText {

namespace {

bool isAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string replacingInvalidUtf8(std::string_view bytes) {
  std::string result;
  result.reserve(bytes.size());
  size_t index = 0;
  while (index < bytes.size()) {
    utf8proc_int32_t codepoint = 0;
    const auto* start = reinterpret_cast<const utf8proc_uint8_t*>(bytes.data() + index);
    const utf8proc_ssize_t length =
        utf8proc_iterate(start, static_cast<utf8proc_ssize_t>(bytes.size() - index), &codepoint);
    // utf8proc_iterate returns the byte length of one valid sequence, or a negative error; so "a",
    // one stray byte, "b" becomes "a", U+FFFD, "b".
    if (length > 0) {
      result.append(bytes.data() + index, static_cast<size_t>(length));
      index += static_cast<size_t>(length);
    } else {
      // One replacement per invalid byte that starts no valid sequence.
      result.append("\xEF\xBF\xBD");
      ++index;
    }
  }
  return result;
}

std::string canonicallyComposed(std::string_view text) {
  if (isAscii(text)) {
    return std::string(text);
  }
  const std::string valid = replacingInvalidUtf8(text);
  // utf8proc_NFC returns a newly allocated NUL-terminated buffer that the caller owns, hence
  // std::free. A null result (allocation or decoding failure) falls back to the repaired text.
  std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> composed(
      utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(valid.c_str())), &std::free);
  if (!composed) {
    return valid;
  }
  return std::string(reinterpret_cast<const char*>(composed.get()));
}

bool isOrderedBefore(std::string_view a, std::string_view b) {
  if (isAscii(a) && isAscii(b)) {
    return a < b;
  }
  // UTF-8 byte order is code point order.
  return canonicallyComposed(a) < canonicallyComposed(b);
}

}  // namespace UnicodeText
