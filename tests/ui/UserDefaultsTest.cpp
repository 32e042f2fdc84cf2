/*
 * Checks that UserDefaults stores typed settings in an INI-style file and that a fresh instance on
 * the same path reads them back. It also checks that only real bools and the exact texts true and
 * false read as bools, that an instance built without a path works in memory, and that the
 * standard file sits under the XDG config folder.
 */
#include "ui/foundations/services/UserDefaults.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace user_defaults_test {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

TEST(UserDefaultsTest, TheIniFileKeepsValuesUnderTheirKeysAcrossInstances) {
  TempDir dir;
  const std::string path = (dir / "Quillmere/Quillmere.conf").string();
  {
    UserDefaults defaults(path);
    defaults.setBool("collectorWasSetUp", true);
    defaults.setString("timelineSpan", "week");
    defaults.setValue("agentHarness", QString("codex"));
  }
  EXPECT_NE(readFile(path).find("collectorWasSetUp=true"), std::string::npos);
  UserDefaults again(path);
  EXPECT_EQ(again.boolValue("collectorWasSetUp"), true);
  EXPECT_EQ(again.stringValue("timelineSpan"), "week");
  // A removal through one instance must reach the file: fresh instances below no longer see the
  // key, while the untouched string survives.
  again.remove("collectorWasSetUp");
  EXPECT_FALSE(UserDefaults(path).contains("collectorWasSetUp"));
  EXPECT_EQ(UserDefaults(path).stringValue("agentHarness"), "codex");
}

TEST(UserDefaultsTest, OnlyBoolsAndTheTextsTrueAndFalseCountAsBools) {
  TempDir dir;
  const std::string path = (dir / "Quillmere.conf").string();
  writeFile(path, "[General]\na=true\nb=false\nc=yes\nd=1\ne=TRUE\nf=2.5\n");
  UserDefaults defaults(path);
  EXPECT_EQ(defaults.boolValue("a"), true);
  EXPECT_EQ(defaults.boolValue("b"), false);
  // The texts yes and 1 and the upper-case TRUE do not parse as bools, and an absent key gives
  // nullopt just as an unparseable one does.
  for (const char* key : {"c", "d", "e", "missing"}) {
    EXPECT_EQ(defaults.boolValue(key), std::nullopt) << key;
  }
  EXPECT_EQ(defaults.doubleValue("f"), 2.5);
  // Integer reads accept the text 1 but give nullopt for 2.5 rather than truncating it.
  EXPECT_EQ(defaults.integerValue("d"), 1);
  EXPECT_EQ(defaults.integerValue("f"), std::nullopt);

  // Without a path the instance reports an empty path and keeps values in memory, where a stored
  // QString true still reads as a bool.
  UserDefaults memory;
  EXPECT_EQ(memory.path(), "");
  memory.setBool("x", false);
  EXPECT_EQ(memory.boolValue("x"), false);
  memory.setValue("y", QString("true"));
  EXPECT_EQ(memory.boolValue("y"), true);
}

TEST(UserDefaultsTest, TheStandardFileLiesUnderTheConfigFolder) {
  // The variable is saved here and restored at the end, so later tests in the process see the
  // environment unchanged.
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string previous = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", "/x/config", 1);
  EXPECT_EQ(UserDefaults::standardPath(), "/x/config/Quillmere/Quillmere.conf");
  // A relative XDG_CONFIG_HOME is not used; the path falls back to an absolute one ending in
  // .config.
  setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_TRUE(UserDefaults::standardPath().ends_with("/.config/Quillmere/Quillmere.conf"));
  EXPECT_TRUE(UserDefaults::standardPath().starts_with('/'));
  if (saved) {
    setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace user_defaults_test
