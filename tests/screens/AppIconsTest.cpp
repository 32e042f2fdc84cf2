/*
 * Checks how an app's icon is found from its desktop entry: the Icon key is read from the entry
 * text, the entry is searched for across the XDG data folders, identifiers are screened, folders
 * are taken from the environment, and results are cached per identifier. CountingCache wraps
 * AppIconCache with a lookup function that counts its calls, so the tests can show that each
 * identifier reaches desktopEntryIcon once, whether it hits or misses. The environment tests set
 * XDG_DATA_HOME and XDG_DATA_DIRS for the whole process and unset them at the end, so afterwards
 * those variables are gone whatever they held before.
 */
#include "screens/AppIcons.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tests/support/BoundedRun.h"
#include "tests/support/TempDir.h"

namespace app_icons_test {

using testing_support::fixturePath;
using testing_support::TempDir;
using testing_support::writeFile;

// The home folder is the fixture tree. The single system folder does not exist, so an identifier
// missing from the fixture falls through an absent folder and must still come back as none.
AppIcons::DataFolders fixtureFolders() { return {fixturePath("screens/xdg").string(), {"/nonexistent/share"}}; }

// A cache over the fixture folders that counts its lookups.
struct CountingCache {
  // Lookup calls per identifier. Reading it with operator[] gives 0 for an identifier never looked
  // up, and also inserts that identifier.
  std::map<std::string, int> lookups;
  // The lambda captures this. A copied or moved CountingCache would therefore keep counting into
  // the original's map, so the struct is only used in place.
  AppIconCache cache{[this](const std::string& id) {
    ++lookups[id];
    return AppIcons::desktopEntryIcon(id, fixtureFolders());
  }};
};

// An absent or empty identifier must return none before the lookup function runs and without
// storing an entry, so both the size and the count stay zero.
TEST(AppIconsTest, NoIdentifierGivesNoneAndLeavesTheCacheAlone) {
  CountingCache counting;
  EXPECT_EQ(counting.cache.icon(std::nullopt), std::nullopt);
  EXPECT_EQ(counting.cache.icon(""), std::nullopt);
  EXPECT_EQ(counting.cache.size(), 0u);
  EXPECT_TRUE(counting.lookups.empty());
}

// The first miss is stored. The second call is answered from the cache, so the lookup runs once,
// and contains() is true even though no image was found.
TEST(AppIconsTest, AMissIsCachedAndLookedUpOnce) {
  CountingCache counting;
  EXPECT_EQ(counting.cache.icon("com.example.NotInstalled"), std::nullopt);
  EXPECT_EQ(counting.cache.icon("com.example.NotInstalled"), std::nullopt);
  EXPECT_EQ(counting.lookups["com.example.NotInstalled"], 1);
  EXPECT_TRUE(counting.cache.contains("com.example.NotInstalled"));
  // An entry without an icon is a miss too.
  EXPECT_EQ(counting.cache.icon("com.example.NoIcon"), std::nullopt);
}

// Equal cacheKey values show that the second call hands back the same stored image data rather
// than loading the file again. The lookup count of 1 confirms it.
TEST(AppIconsTest, AnInstalledAppsIconIsTheSameImageEachTime) {
  CountingCache counting;
  const std::optional<QImage> first = counting.cache.icon("com.example.SampleApp");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), QSize(48, 48));
  const std::optional<QImage> second = counting.cache.icon("com.example.SampleApp");
  ASSERT_TRUE(second);
  EXPECT_EQ(first->cacheKey(), second->cacheKey());
  EXPECT_EQ(counting.lookups["com.example.SampleApp"], 1);
}

// The temp home holds a 16×16 entry and the fixture holds a 48×48 one. The size of the result
// shows which folder won, and that an Icon value holding an absolute path is loaded as a file.
TEST(AppIconsTest, DesktopEntriesAreSearchedInFolderOrderAndMayNameAFile) {
  TempDir home;
  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString((home / "red.png").string())));
  // The home folder's entry comes first and names a file by its path.
  writeFile(home / "applications/com.example.SampleApp.desktop",
            "[Desktop Entry]\nName=Sample\nIcon=" + (home / "red.png").string() + "\n");
  // The temp home comes first, and the fixture tree is the only system folder.
  const AppIcons::DataFolders folders{home.path().string(), {fixturePath("screens/xdg").string()}};
  const std::optional<QImage> icon = AppIcons::desktopEntryIcon("com.example.SampleApp", folders);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->size(), QSize(16, 16));
  // Found in the second folder when the first has none.
  ASSERT_TRUE(AppIcons::desktopEntryIcon("com.example.SampleApp", fixtureFolders()));
  EXPECT_EQ(AppIcons::desktopEntryIcon("com.example.SampleApp", fixtureFolders())->size(), QSize(48, 48));
}

// The main thread reads the entry of every recorded app: a FIFO or a link to
// a device in its place, which any program can put there, is passed over
// for the next folder without blocking or reading without end.
TEST(AppIconsTest, AnEntryThatIsNoRegularFileIsPassedOver) {
  // Opening a FIFO for reading waits for a writer, and /dev/zero never ends. Either one, read as
  // an entry, would hang without the bounded run.
  TempDir home;
  std::filesystem::create_directories(home / "applications");
  ASSERT_EQ(::mkfifo((home / "applications/com.example.SampleApp.desktop").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", home / "applications/com.example.NoIcon.desktop");
  const AppIcons::DataFolders folders{home.path().string(), {fixturePath("screens/xdg").string()}};
  // The answer is empty if the body has not finished within 60 seconds, and the assertion below
  // reports that as a hang.
  const auto answer = testing_support::boundedRun(
      [&] {
        const std::optional<QImage> sample = AppIcons::desktopEntryIcon("com.example.SampleApp", folders);
        const std::optional<QImage> zero = AppIcons::desktopEntryIcon("com.example.NoIcon", folders);
        // Both results are packed into one string, the width or "-" for each. "48 -" means
        // SampleApp fell through to the fixture's 48-pixel icon and NoIcon found nothing.
        return (sample ? std::to_string(sample->width()) : std::string("-")) + " " + (zero ? "icon" : "-");
      },
      std::chrono::seconds(60));
  ASSERT_TRUE(answer) << "looking the icon up blocked or ran away";
  EXPECT_EQ(*answer, "48 -");
}

TEST(AppIconsTest, IdentifiersThatAreNoFileNameFindNothing) {
  TempDir root;
  // An entry outside the applications folder that a crafted identifier would reach.
  writeFile(root / "share/escape.desktop", "[Desktop Entry]\nIcon=" + fixturePath("screens/xdg/icons/hicolor/48x48/apps/quillmere-sample-app.png").string() + "\n");
  // With share as the home folder, "../escape" would resolve to
  // share/applications/../escape.desktop, that is share/escape.desktop. The lookup must refuse it
  // rather than read that file.
  const AppIcons::DataFolders folders{(root / "share").string(), {}};
  EXPECT_EQ(AppIcons::desktopEntryIcon("../escape", folders), std::nullopt);
  // The length argument keeps the NUL inside the string; the literal alone would end at it.
  for (const std::string& id : std::vector<std::string>{"", "../escape", "a/b", ".hidden", std::string("a\0b", 3)}) {
    EXPECT_FALSE(AppIcons::isUsableID(id)) << id;
  }
  EXPECT_TRUE(AppIcons::isUsableID("com.apple.dt.Xcode"));
}

TEST(AppIconsTest, ReadsTheIconOfTheDesktopEntryGroupOnly) {
  // Only the [Desktop Entry] group counts. Spaces around the key, the equals sign and the value
  // are trimmed, so " app-icon " gives "app-icon".
  EXPECT_EQ(AppIcons::iconName("[Desktop Action New]\nIcon=other\n[Desktop Entry]\nName=A\nIcon = app-icon \n"),
            "app-icon");
  // Localized keys such as Icon[de] are not taken. A key before any group header is ignored. A
  // commented line is skipped, and an empty value counts as no icon.
  EXPECT_EQ(AppIcons::iconName("[Desktop Entry]\nIcon[de]=lokal\nName=A\n"), std::nullopt);
  EXPECT_EQ(AppIcons::iconName("Icon=outside\n[Desktop Entry]\nName=A\n"), std::nullopt);
  EXPECT_EQ(AppIcons::iconName("[Desktop Entry]\n#Icon=commented\nIcon=\n"), std::nullopt);
}

// appIcon keeps one cache for the whole process. The second call returns the first image's data,
// and both an absent and an unknown identifier give none.
TEST(AppIconsTest, TheProcessWideCacheReadsTheEnvironmentsFolders) {
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(fixturePath("screens/xdg").string()));
  qputenv("XDG_DATA_DIRS", "/nonexistent/share");
  const std::optional<QImage> first = appIcon("com.example.SampleApp");
  ASSERT_TRUE(first);
  EXPECT_EQ(appIcon("com.example.SampleApp")->cacheKey(), first->cacheKey());
  EXPECT_EQ(appIcon(std::nullopt), std::nullopt);
  EXPECT_EQ(appIcon("com.example.NotInstalled"), std::nullopt);
  qunsetenv("XDG_DATA_HOME");
  qunsetenv("XDG_DATA_DIRS");
}

// XDG_DATA_DIRS is split on ':' and the empty item after the trailing colon is dropped, so
// "/one:/two:" yields two folders. The Flatpak folder under home is built from XDG_DATA_HOME.
TEST(AppIconsTest, DefaultFoldersFollowTheXdgRules) {
  qputenv("XDG_DATA_HOME", "/data/home");
  qputenv("XDG_DATA_DIRS", "/one:/two:");
  // Flatpak's and Snap's export folders come after the XDG ones.
  EXPECT_EQ(AppIcons::DataFolders::fromEnvironment(),
            (AppIcons::DataFolders{"/data/home",
                                   {"/one", "/two", "/data/home/flatpak/exports/share", "/var/lib/flatpak/exports/share",
                                    "/var/lib/snapd/desktop"}}));
  qunsetenv("XDG_DATA_HOME");
  qunsetenv("XDG_DATA_DIRS");
  // With both variables unset, home falls back to a path ending in /.local/share, and the system
  // list starts with /usr/local/share, then /usr/share.
  const AppIcons::DataFolders defaults = AppIcons::DataFolders::fromEnvironment();
  EXPECT_TRUE(defaults.home.ends_with("/.local/share"));
  // Only the first two folders are compared, since the export folders follow them.
  EXPECT_EQ(std::vector<std::string>(defaults.system.begin(), defaults.system.begin() + 2),
            (std::vector<std::string>{"/usr/local/share", "/usr/share"}));
}

}  // namespace app_icons_test
