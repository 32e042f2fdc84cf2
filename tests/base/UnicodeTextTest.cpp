#include "base/UnicodeText.h"

#include <gtest/gtest.h>

#include <compare>
#include <string>
#include <vector>

namespace unicode_text_test {

// "é" precomposed (NFC) and decomposed (NFD).
const std::string eAcuteNFC = "\xC3\xA9";
const std::string eAcuteNFD = "e\xCC\x81";
const std::string combiningAcute = "\xCC\x81";

TEST(UnicodeText, HasSuffixByCharacters) {
  struct Case {
    std::string suffix;
    std::string subject;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"", "", true},
      {"", "Mail.app", true},
      {".app", "Mail.app", true},
      {".app", ".app", true},
      {".app", "app", false},                   // subject shorter than the suffix
      {".app", "Mail.App", false},              // case-sensitive
      {".app", "Mail.app" + combiningAcute, false},  // accent glued to the last "p"
      {"p", "Mail.app" + combiningAcute, false},
      {"p" + combiningAcute, "Mail.app" + combiningAcute, true},
      {"." + combiningAcute + "app", "x.app", false},
      {"Caf" + eAcuteNFC, "Caf" + eAcuteNFD, true},  // NFC suffix, NFD subject
      {"Caf" + eAcuteNFD, "Le Caf" + eAcuteNFC, true},
      {eAcuteNFC, "Caf" + eAcuteNFD, true},
      {"e", "Caf" + eAcuteNFD, false},  // the "e" is part of a larger character
      {"\n", "a\r\n", false},            // CR LF is one character
      {"\r\n", "a\r\n", true},
      {".app", "Ma\xFFil.app", true},  // invalid bytes before the suffix do not matter
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnicodeText::hasSuffixByCharacters(c.suffix, c.subject), c.expected)
        << "suffix \"" << c.suffix << "\" subject \"" << c.subject << "\"";
  }
}

TEST(UnicodeText, HasPrefixByCharacters) {
  EXPECT_TRUE(UnicodeText::hasPrefixByCharacters("/Applications/", "/Applications/Mail.app"));
  EXPECT_TRUE(UnicodeText::hasPrefixByCharacters("", "x"));
  EXPECT_FALSE(UnicodeText::hasPrefixByCharacters("/Applications/", "/Applications"));
  // A combining mark after the last "/" makes that a different character.
  EXPECT_FALSE(UnicodeText::hasPrefixByCharacters("/Applications/", "/Applications/" + combiningAcute + "x"));
  EXPECT_TRUE(UnicodeText::hasPrefixByCharacters("/Caf" + eAcuteNFC, "/Caf" + eAcuteNFD + "/x"));
}

TEST(UnicodeText, CharactersAreGraphemeClusters) {
  const std::string flagFR = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";  // man ZWJ woman
  const std::string text = "a" + eAcuteNFD + flagFR + family + "\r\n";
  const auto pieces = UnicodeText::characters(text);
  ASSERT_EQ(pieces.size(), 5u);
  EXPECT_EQ(pieces[1], eAcuteNFD);
  EXPECT_EQ(pieces[2], flagFR);
  EXPECT_EQ(pieces[3], family);
  EXPECT_EQ(pieces[4], "\r\n");
  EXPECT_EQ(UnicodeText::characterCount(text), 5u);
  EXPECT_EQ(UnicodeText::prefixCharacters(text, 2), "a" + eAcuteNFD);
  EXPECT_EQ(UnicodeText::prefixCharacters(text, 9), text);
  EXPECT_EQ(UnicodeText::droppingLastCharacters(text, 3), "a" + eAcuteNFD);
  EXPECT_EQ(UnicodeText::droppingLastCharacters(text, 0), text);
  EXPECT_EQ(UnicodeText::droppingLastCharacters(text, 7), "");
  EXPECT_TRUE(UnicodeText::characters("").empty());
}

TEST(UnicodeText, CanonicalComparison) {
  EXPECT_EQ(UnicodeText::canonicallyComposed("Caf" + eAcuteNFD), "Caf" + eAcuteNFC);
  EXPECT_TRUE(UnicodeText::canonicallyEqual("Caf" + eAcuteNFD, "Caf" + eAcuteNFC));
  EXPECT_EQ(UnicodeText::compareCanonically("Caf" + eAcuteNFD, "Caf" + eAcuteNFC), std::strong_ordering::equal);
  // Scalar order, not locale order: upper case before lower case, "é" (U+E9) after "z".
  EXPECT_EQ(UnicodeText::compareCanonically("Zed", "apple"), std::strong_ordering::less);
  EXPECT_EQ(UnicodeText::compareCanonically("z", eAcuteNFD), std::strong_ordering::less);
  // Decomposed "é" starts with "e" (U+65) but sorts as U+E9 after "f".
  EXPECT_EQ(UnicodeText::compareCanonically("f", eAcuteNFD), std::strong_ordering::less);
  EXPECT_EQ(UnicodeText::compareCanonically("ab", "a"), std::strong_ordering::greater);
}

TEST(UnicodeText, InvalidBytesBecomeReplacementCharacters) {
  const std::string replacement = "\xEF\xBF\xBD";
  EXPECT_EQ(UnicodeText::replacingInvalidUtf8("ok"), "ok");
  EXPECT_EQ(UnicodeText::replacingInvalidUtf8("a\xFF" "b"), "a" + replacement + "b");
  // A truncated three-byte sequence is one maximal invalid part.
  EXPECT_EQ(UnicodeText::replacingInvalidUtf8("a\xE2\x82" "b"), "a" + replacement + "b");
  // Surrogates and overlong forms are invalid.
  EXPECT_EQ(UnicodeText::replacingInvalidUtf8("\xED\xA0\x80"), replacement + replacement + replacement);
  EXPECT_EQ(UnicodeText::replacingInvalidUtf8("\xC0\xAF"), replacement + replacement);
  EXPECT_EQ(UnicodeText::canonicallyComposed("\xFF" + eAcuteNFD), replacement + eAcuteNFC);
  EXPECT_EQ(UnicodeText::replacingInvalidUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(UnicodeText, SplitTrimAndCase) {
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(UnicodeText::splitByCharacter("/a//b/", "/"), (Pieces{"", "a", "", "b", ""}));
  EXPECT_EQ(UnicodeText::splitByCharacter("", "/"), (Pieces{""}));
  // "/" with a combining mark is not a separator.
  const std::string glued = "a/" + combiningAcute + "b/c";
  EXPECT_EQ(UnicodeText::splitByCharacter(glued, "/"), (Pieces{"a/" + combiningAcute + "b", "c"}));

  EXPECT_EQ(UnicodeText::trimmingBlanks(" \t x y \t"), "x y");
  EXPECT_EQ(UnicodeText::trimmingBlanks("\xC2\xA0x\xE3\x80\x80"), "x");  // no-break and ideographic spaces
  EXPECT_EQ(UnicodeText::trimmingBlanks("\nx\n"), "\nx\n");              // line breaks stay
  EXPECT_EQ(UnicodeText::trimmingBlanks(" \t "), "");

  EXPECT_EQ(UnicodeText::upperCased("ab-12-" + eAcuteNFC), "AB-12-\xC3\x89");
  EXPECT_EQ(UnicodeText::lowerCased("iPhone 15"), "iphone 15");
  EXPECT_TRUE(UnicodeText::isAlphanumeric(U'a'));
  EXPECT_TRUE(UnicodeText::isAlphanumeric(U'7'));
  EXPECT_TRUE(UnicodeText::isAlphanumeric(0x0301));  // a mark
  EXPECT_FALSE(UnicodeText::isAlphanumeric(U'-'));
  EXPECT_FALSE(UnicodeText::isAlphanumeric(U' '));
  EXPECT_TRUE(UnicodeText::isNumeric(U'7'));
  EXPECT_TRUE(UnicodeText::isNumeric(0x0663));   // Arabic-Indic digit three
  EXPECT_TRUE(UnicodeText::isNumeric(0x00BD));   // vulgar fraction one half
  EXPECT_FALSE(UnicodeText::isNumeric(U'a'));
  EXPECT_FALSE(UnicodeText::isNumeric(U'-'));
  EXPECT_EQ(UnicodeText::fromScalars(UnicodeText::scalars("Caf" + eAcuteNFC)), "Caf" + eAcuteNFC);
}

}  // namespace unicode_text_test
