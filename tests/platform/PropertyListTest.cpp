/*
 * Checks the reading of property lists from XML text and binary files. readPropertyListFile and
 * parsePropertyList return an empty optional on failure. The value's `kind` decides which field
 * holds the content: text, integer, real, boolean, array or dictionary. The accessors find,
 * textValue and textListValue give nothing when the key is missing or the value has another kind.
 */
#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempDir.h"

namespace property_list_test {

using platform::PropertyList;
using testing_support::fixturePath;

// Wraps a body in the XML header and plist element, so each test writes only the value inside.
std::string xmlPlist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

TEST(PropertyList, ReadsXMLAndBinaryFiles) {
  const auto xml = platform::readPropertyListFile(
      fixturePath("bundles/Applications/Trusted.app/Contents/Info.plist").string());
  ASSERT_TRUE(xml);
  EXPECT_TRUE(xml->isDictionary());
  EXPECT_EQ(xml->textValue("CFBundleIdentifier"), "com.example.trusted");
  EXPECT_EQ(xml->textValue("Missing"), std::nullopt);

  const auto binary = platform::readPropertyListFile(
      fixturePath("bundles/Applications/Binary.app/Contents/Info.plist").string());
  ASSERT_TRUE(binary);
  EXPECT_EQ(binary->textValue("CFBundleIdentifier"), "com.example.binary");
  // find returns a pointer into the list, or nullptr for a missing key, so it must be checked
  // before it is used.
  const PropertyList* version = binary->find("CFBundleVersion");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->kind, PropertyList::Kind::integer);
  EXPECT_EQ(version->integer, 7);
  // A number is not a text.
  EXPECT_EQ(binary->textValue("CFBundleVersion"), std::nullopt);
}

// textListValue needs an array whose elements are all strings. An empty array gives an empty
// vector rather than nullopt. A mixed array, a single string or a missing key gives nullopt.
TEST(PropertyList, TextLists) {
  const auto parsed = platform::parsePropertyList(xmlPlist(
      "<dict><key>texts</key><array><string>a</string><string></string></array>"
      "<key>empty</key><array/><key>mixed</key><array><string>a</string><integer>1</integer></array>"
      "<key>text</key><string>a</string></dict>"));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->textListValue("texts"), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(parsed->textListValue("empty"), std::vector<std::string>{});
  EXPECT_EQ(parsed->textListValue("mixed"), std::nullopt);
  EXPECT_EQ(parsed->textListValue("text"), std::nullopt);
  EXPECT_EQ(parsed->textListValue("missing"), std::nullopt);
}

TEST(PropertyList, ValueKinds) {
  const auto parsed = platform::parsePropertyList(xmlPlist(
      "<dict><key>b</key><true/><key>i</key><integer>-5</integer><key>r</key><real>3.5</real>"
      "<key>a</key><array><string>x</string><integer>2</integer></array>"
      "<key>d</key><data>AAEC</data><key>n</key><dict/></dict>"));
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->find("b")->boolean);
  EXPECT_EQ(parsed->find("i")->integer, -5);
  EXPECT_DOUBLE_EQ(parsed->find("r")->real, 3.5);
  ASSERT_EQ(parsed->find("a")->array.size(), 2u);
  EXPECT_EQ(parsed->find("a")->array[0].text, "x");
  EXPECT_EQ(parsed->find("d")->kind, PropertyList::Kind::data);
  // A data element keeps its decoded bytes in `text`; here that is three bytes, compared with an
  // explicit length.
  EXPECT_EQ(parsed->find("d")->text, std::string("\0\1\2", 3));
  EXPECT_TRUE(parsed->find("n")->isDictionary());
  // find() on something other than a dictionary finds nothing.
  EXPECT_EQ(parsed->find("a")->find("x"), nullptr);
}

// Each of these must be refused rather than read in part: empty input, plain text, a binary header
// with a truncated body, an unclosed dictionary, a missing file and a folder.
TEST(PropertyList, RefusesWhatIsNotAPropertyList) {
  EXPECT_FALSE(platform::parsePropertyList(""));
  EXPECT_FALSE(platform::parsePropertyList("this is not a property list"));
  EXPECT_FALSE(platform::parsePropertyList("bplist00\x01\x02"));
  EXPECT_FALSE(platform::parsePropertyList(xmlPlist("<dict><key>a</key>")));
  testing_support::TempDir dir;
  EXPECT_FALSE(platform::readPropertyListFile((dir / "missing.plist").string()));
  // A folder is not a file.
  EXPECT_FALSE(platform::readPropertyListFile(dir.path().string()));
}

}  // namespace property_list_test
