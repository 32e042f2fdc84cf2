/*
 * Checks replacingInvalidUtf8, which keeps valid UTF-8, including an embedded NUL byte, and puts
 * one U+FFFD, encoded as the three bytes in `fffd`, for each maximal invalid subpart.
 */
#include "platform/Utf8.h"

#include <gtest/gtest.h>

namespace utf8_test {

// A truncated sequence that starts well counts as one subpart. Bytes that can never start a valid
// sequence, such as the overlong, surrogate, out-of-range and stray continuation cases, are each
// replaced on their own, giving one U+FFFD per byte.
TEST(Utf8Test, ReplacesEachMaximalInvalidSubpartOnce) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},  // valid multi-byte kept
      {"caf\xE9", "caf" + fffd},                                          // Latin-1 byte
      {"a\xE2\x82", "a" + fffd},                                          // truncated sequence: one replacement
      {"\xE2\x82x", fffd + "x"},
      {"\xC0\xAF", fffd + fffd},                                          // overlong
      {"\xED\xA0\x80", fffd + fffd + fffd},                              // surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},                  // above U+10FFFF
      {"\x80\xBF", fffd + fffd},                                          // stray continuations
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::replacingInvalidUtf8(c.input), c.expected) << c.input;
  }
}

}  // namespace utf8_test
