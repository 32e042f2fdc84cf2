#include "base/PercentEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace percent_encoding_test {

TEST(PercentEncodingTest, KeepsOnlyTheUnreservedCharactersAndThoseAskedFor) {
  struct Case {
    std::string text;
    std::string alsoKept;
    std::string expected;
  };
  const Case cases[] = {
      // A value inside a link: "/" too is encoded.
      {"a b&c=d?e/f+g-._~", "", "a%20b%26c%3Dd%3Fe%2Ff%2Bg-._~"},
      // Bytes above 0x7F each on their own, controls and "%" itself.
      {"\xC3\xA9\n%", "", "%C3%A9%0A%25"},
      {"\xFF\x80", "", "%FF%80"},
      {std::string("a\0b", 3), "", "a%00b"},
      {"", "", ""},
      // A path keeps its "/" and nothing else more.
      {"/a b/Caf\xC3\xA9/x?y#z%_~.-.db", "/", "/a%20b/Caf%C3%A9/x%3Fy%23z%25_~.-.db"},
      {"/home/al/.local/share/Quillmere/user.sqlite-wal", "/", "/home/al/.local/share/Quillmere/user.sqlite-wal"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PercentEncoding::encoded(c.text, c.alsoKept), c.expected) << c.text;
  }
  EXPECT_EQ(PercentEncoding::encoded(PercentEncoding::unreserved), PercentEncoding::unreserved);
}

}  // namespace percent_encoding_test
