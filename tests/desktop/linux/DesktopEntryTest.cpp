/*
 * Checks the desktop-entry parser. Exec values must split into command words with field codes
 * removed and quoting undone. Parsing must keep only keys of the [Desktop Entry] group, take the
 * unlocalized Icon, and split MimeType on unescaped semicolons. A MIME type must be matched whole
 * but without regard to case.
 */
#include "desktop/linux/DesktopEntry.h"

#include <gtest/gtest.h>

namespace desktop_entry_test {

using Words = std::vector<std::string>;

TEST(DesktopEntryTest, ExecWordsWithoutFieldCodes) {
  // Each row pairs an Exec value with its expected words. Field codes such as %F, %U, %c and %i
  // vanish but leave the rest of their word ("--name="), and %% becomes %. Backslash escapes
  // inside quotes are undone, an empty quoted pair stays an empty word, and runs of spaces or tabs
  // only separate words.
  const std::vector<std::pair<std::string, Words>> table{
      {"code %F", {"code"}},
      {"/usr/share/code/code --unity-launch %U", {"/usr/share/code/code", "--unity-launch"}},
      {"\"/opt/My App/app\" --name=%c --open-url=%u %i", {"/opt/My App/app", "--name=", "--open-url="}},
      {"sh -c \"echo \\\"hi\\\" \\$HOME \\\\ \\`x\\`\"", {"sh", "-c", "echo \"hi\" $HOME \\ `x`"}},
      {"app 100%% \"\"", {"app", "100%", ""}},
      {"  spaced\targs  ", {"spaced", "args"}},
      {"", {}},
  };
  for (const auto& [exec, words] : table) {
    SCOPED_TRACE(exec);
    EXPECT_EQ(DesktopEntries::commandWords(exec), words);
  }
}

TEST(DesktopEntryTest, ParsesTheEntryGroupOnly) {
  // The input also has a leading comment, a CRLF group header, spaces around '=', a localized Icon
  // that must not win over the plain one, \s inside Exec and an empty MimeType item, which is
  // dropped. The action group's Exec, Icon and Hidden must not leak into the entry.
  const DesktopEntry entry = DesktopEntry::parse(
      "# a comment\n"
      "[Desktop Entry]\r\n"
      "Type = Application\n"
      "Name=Zed\n"
      "Icon[de]=zed-de\n"
      "Icon=zed\n"
      "Exec=zed\\s--new %U\n"
      "MimeType=text/plain;x-scheme-handler/zed;;odd\\;type;\n"
      "\n"
      "[Desktop Action new]\n"
      "Exec=zed --other\n"
      "Icon=other\n"
      "Hidden=true\n");
  EXPECT_EQ(entry.type, "Application");
  EXPECT_EQ(entry.icon, "zed");
  EXPECT_EQ(entry.command, (Words{"zed", "--new"}));
  EXPECT_EQ(entry.mimeTypes, (Words{"text/plain", "x-scheme-handler/zed", "odd;type"}));
  EXPECT_FALSE(entry.hidden);
  EXPECT_TRUE(entry.isApplication());
  EXPECT_TRUE(entry.opens("X-Scheme-Handler/ZED"));
  EXPECT_FALSE(entry.opens("x-scheme-handler/ze"));

  EXPECT_FALSE(DesktopEntry::parse("[Desktop Entry]\nType=Application\nHidden=true\n").isApplication());
  EXPECT_FALSE(DesktopEntry::parse("[Desktop Entry]\nType=Link\n").isApplication());
  // A file that cannot be read gives no entry at all, not an empty one.
  EXPECT_EQ(DesktopEntry::read("/nonexistent/x.desktop"), std::nullopt);
}

}  // namespace desktop_entry_test
