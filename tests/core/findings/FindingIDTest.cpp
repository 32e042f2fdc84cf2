/*
 * Checks how FindingID turns a rule, a subject, an anchor time and an optional discriminator into
 * an id, and how ids are checked, normalised and read back to their rule. The cases show the shape
 * an id must have: the rule's id family, a hyphen, then exactly ten lowercase hex digits.
 */
#include "core/findings/FindingID.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/core/findings/FindingsFixtures.h"

using findings_fixtures::appSubject;

namespace finding_id_test {

// Pins one exact output, so any change to the hashing or to the text that is hashed fails here.
TEST(FindingIDTest, WorkedExampleGivesItsId) {
  EXPECT_EQ(FindingID::derive(FindingRule::fastDrain, FindingSubject::system(), 1700000000), "drain-296fc09e84");
}

// The leading zeros are kept, so every id has the ten digits that isValid demands.
TEST(FindingIDTest, SmallHashesKeepTenDigits) {
  // The hash of "heavy-disk-writes|app:App53146||86400" has its top 16 bits clear.
  EXPECT_EQ(FindingID::derive(FindingRule::heavyDiskWrites, appSubject("App53146", std::nullopt), 86400),
            "disk-00007c9c71");
}

// The owner is added as a third part only when present ("app:|" against "app:||user"), and a
// simulator subject is keyed by its device id alone, whatever its name and bundle id.
TEST(FindingIDTest, SubjectKeys) {
  EXPECT_EQ(FindingSubject::system().key(), "system");
  EXPECT_EQ(appSubject(std::nullopt, std::nullopt).key(), "app:|");
  EXPECT_EQ(appSubject(std::nullopt, std::nullopt, GroupOwner::user).key(), "app:||user");
  EXPECT_EQ(appSubject("Mail", "com.apple.mail", GroupOwner::otherUser).key(), "app:Mail|com.apple.mail|other-user");
  EXPECT_EQ(appSubject("Sim", "com.example", GroupOwner::system, "UDID-1").key(), "sim:UDID-1");
}

TEST(FindingIDTest, IdsAreStableAndDifferWithEveryInput) {
  const FindingSubject mail = appSubject("Mail", "com.apple.mail");
  const std::string base = FindingID::derive(FindingRule::crashLoop, mail, 1700000000, std::string("crash|mac|"));
  EXPECT_EQ(FindingID::derive(FindingRule::crashLoop, mail, 1700000000, std::string("crash|mac|")), base);
  EXPECT_TRUE(base.starts_with("crash-"));
  EXPECT_TRUE(FindingID::isValid(base));

  // Each variant changes one input from base: the rule, the bundle id, the anchor by one second,
  // the anchor's sign, the discriminator, or no discriminator at all; the set check proves no two
  // collide.
  const std::vector<std::string> variants{
      base,
      FindingID::derive(FindingRule::resourceReport, mail, 1700000000, std::string("crash|mac|")),
      FindingID::derive(FindingRule::crashLoop, appSubject("Mail", "com.apple.mail2"), 1700000000, std::string("crash|mac|")),
      FindingID::derive(FindingRule::crashLoop, mail, 1700000001, std::string("crash|mac|")),
      FindingID::derive(FindingRule::crashLoop, mail, -1700000000, std::string("crash|mac|")),
      FindingID::derive(FindingRule::crashLoop, mail, 1700000000, std::string("crash|simulator|")),
      FindingID::derive(FindingRule::crashLoop, mail, 1700000000),
  };
  EXPECT_EQ(std::set<std::string>(variants.begin(), variants.end()).size(), variants.size());
  // No discriminator differs from an empty one: the text gains a "|".
  EXPECT_NE(FindingID::derive(FindingRule::crashLoop, mail, 1), FindingID::derive(FindingRule::crashLoop, mail, 1, ""));
}

TEST(FindingIDTest, CheckingNormalisingAndTellingTheRule) {
  struct Case {
    std::string text;
    bool valid;
  };
  // A valid id needs a known family, lowercase hex, exactly ten digits and no space around it.
  const std::vector<Case> cases{
      {"drain-296fc09e84", true},   {"rsrc-0123456789", true},     {"self-abcdefabcd", true},
      {"drain-296fc09e8", false},   {"drain-296fc09e840", false},  {"drain-296fc09e8g", false},
      {"DRAIN-296FC09E84", false},  {"drain-296FC09E84", false},   {" drain-296fc09e84", false},
      {"cpu-296fc09e84", false},    {"drain296fc09e84", false},    {"", false},
      {"-296fc09e84", false},       {"fast-drain-296fc09e84", false},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(FindingID::isValid(test.text), test.valid) << test.text;
  }
  // Whitespace is trimmed, including the ideographic space U+3000, and letters are lowercased, but
  // the result is nullopt when the trimmed text is still no valid id, as with nine digits or an
  // inner space.
  EXPECT_EQ(FindingID::normalized("  DRAIN-296FC09E84 \n"), "drain-296fc09e84");
  EXPECT_EQ(FindingID::normalized("\u3000bg-0123456789\t"), "bg-0123456789");
  EXPECT_EQ(FindingID::normalized("drain-296fc09e8"), std::nullopt);
  EXPECT_EQ(FindingID::normalized("drain -296fc09e84"), std::nullopt);

  // rule() looks only at the family before the hyphen, so "rsrc-" and "awake-x-y" give a rule
  // though they are not valid ids, while "drain" with no hyphen gives none.
  EXPECT_EQ(FindingID::rule("rsrc-"), FindingRule::resourceReport);
  EXPECT_EQ(FindingID::rule("drain-296fc09e84"), FindingRule::fastDrain);
  EXPECT_EQ(FindingID::rule("awake-x-y"), FindingRule::awakeUnattended);
  EXPECT_EQ(FindingID::rule("cpu-296fc09e84"), std::nullopt);
  EXPECT_EQ(FindingID::rule("drain"), std::nullopt);
  // Each rule's id comes back to that same rule, so no two rules can share a family.
  for (FindingRule rule : FindingRules::all) {
    EXPECT_EQ(FindingID::rule(FindingID::derive(rule, FindingSubject::system(), 0)), rule);
  }
}

}  // namespace finding_id_test
