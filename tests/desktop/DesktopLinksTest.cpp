// The desktop hooks with the real tools: the build installed with
// "cmake --install" into a temporary prefix, the XDG data folders pointing
// there, and desktop-file-utils, xdg-utils and the hicolor icon lookup asked
// about it. The app runs offscreen; xdg-open needs to believe in a display,
// so WAYLAND_DISPLAY names one that nothing uses.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "core/findings/QuillmereInfo.h"
#include "ui/foundations/program/AppBundle.h"
#include "desktop/linux/AutostartEntry.h"
#include "desktop/linux/DesktopEntry.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace desktop_links_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::environmentWith;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

constexpr const char* desktopFileName = "app.quillmere.Quillmere.desktop";
constexpr const char* iconName = "app.quillmere.Quillmere";

class DesktopLinksTest : public ::testing::Test {
 protected:
  DesktopLinksTest() {
    fs::create_directories(dir / "home");
    fs::create_directories(runtime());
    fs::permissions(runtime(), fs::perms::owner_all);
  }

  // Every install rewrites the build tree's one install_manifest.txt, and
  // these tests install into prefixes of their own at once: each install
  // runs under a lock on the build tree, which also covers the copy of the
  // manifest it wrote.
  void SetUp() override {
    const int lock = ::open((fs::path(QUILLMERE_BUILD_DIR) / ".install-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0) << std::strerror(errno);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0) << std::strerror(errno);
    const ChildProcess::Result installed = ChildProcess::run(
        {{QUILLMERE_CMAKE, "--install", QUILLMERE_BUILD_DIR, "--prefix", prefix().string()}, environmentWith({}), ""},
        120s);
    std::error_code copied;
    fs::copy_file(fs::path(QUILLMERE_BUILD_DIR) / "install_manifest.txt", manifest(), copied);
    ::close(lock);
    ASSERT_EQ(installed.status, 0) << installed.output;
    ASSERT_FALSE(copied) << copied.message();
  }

  fs::path manifest() const { return dir / "install_manifest.txt"; }

  fs::path prefix() const { return dir / "prefix"; }
  fs::path runtime() const { return dir / "runtime"; }
  fs::path bundle() const { return prefix() / "lib/quillmere/Quillmere.app"; }
  fs::path program() const { return bundle() / "Contents/MacOS/Quillmere"; }
  fs::path desktopFile() const { return prefix() / "share/applications" / desktopFileName; }

  // The desktop session the tools and the app see: this prefix's data
  // first, folders of the test's own, the app drawing offscreen.
  std::vector<std::string> environment() const {
    return environmentWith({"HOME=" + (dir / "home").string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
                            "XDG_DATA_HOME=" + (prefix() / "share").string(),
                            "XDG_DATA_DIRS=" + (prefix() / "share").string() + ":/usr/local/share:/usr/share",
                            "XDG_CONFIG_DIRS=" + (dir / "config-dirs").string(),
                            "XDG_RUNTIME_DIR=" + runtime().string(), "QT_QPA_PLATFORM=offscreen",
                            "QUILLMERE_DB=" + (dir / "data/quillmere.sqlite").string(),
                            "WAYLAND_DISPLAY=quillmere-test-none", "DISPLAY", "BROWSER", "XDG_CURRENT_DESKTOP",
                            "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                            "DBUS_SESSION_BUS_ADDRESS", "QUILLMERE_USER_DB"});
  }
  ChildProcess::Options command(const std::vector<std::string>& arguments) const {
    return {arguments, environment(), dir.path().string()};
  }
  ChildProcess::Result run(const std::vector<std::string>& arguments) const {
    return ChildProcess::run(command(arguments), 60s);
  }

  // Puts a launcher in the installed program's place that writes the debug
  // log (a launch by xdg-open passes no options) and keeps the arguments
  // it was given; the real program sits beside it, in the same bundle.
  void traceInstalledProgram() const {
    fs::rename(program(), program().string() + ".real");
    writeFile(program(), "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"" + (dir / "arguments").string() +
                             "\"\nexec \"$0.real\" --debug-log \"$@\"\n");
    fs::permissions(program(), fs::perms::owner_all);
  }

  TempDir dir;
};

TEST_F(DesktopLinksTest, TheInstalledDesktopFileValidatesAndHandlesQuillmereLinks) {
  const ChildProcess::Result valid = run({"desktop-file-validate", desktopFile().string()});
  EXPECT_EQ(valid.status, 0) << valid.output;
  EXPECT_EQ(valid.output, "");

  const auto entry = DesktopEntry::read(desktopFile().string());
  ASSERT_TRUE(entry);
  ASSERT_FALSE(entry->command.empty());
  EXPECT_EQ(entry->command[0], program().string());
  EXPECT_TRUE(entry->opens("x-scheme-handler/quillmere"));

  const ChildProcess::Result handler = run({"xdg-mime", "query", "default", "x-scheme-handler/quillmere"});
  EXPECT_EQ(handler.status, 0) << handler.output;
  EXPECT_EQ(handler.output, std::string(desktopFileName) + "\n");
}

TEST_F(DesktopLinksTest, TheBundleLiesUnderLibAndTheManifestListsEveryFileWritten) {
  // The bundle's inner tree as the build lays it out, and nothing of it
  // straight in the prefix.
  for (const char* inner : {"Contents/MacOS/Quillmere", "Contents/Helpers/quillmered", "Contents/Info.plist",
                            "Contents/Library/LaunchAgents/app.quillmere.Quillmere.collector.plist",
                            "Contents/Resources/app.quillmere.Quillmere.desktop"}) {
    EXPECT_TRUE(fs::is_regular_file(bundle() / inner)) << inner;
  }
  EXPECT_FALSE(fs::exists(prefix() / "Quillmere.app"));

  std::set<std::string> listed;
  std::istringstream lines(readFile(manifest()));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(prefix().string() + "/")) {
      listed.insert(line);
    }
  }
  EXPECT_TRUE(listed.contains(desktopFile().string()));
  // Every file under the prefix, except the caches the install's tools
  // wrote for the desktop, is in the manifest.
  for (const auto& entry : fs::recursive_directory_iterator(prefix())) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name != "icon-theme.cache" && name != "mimeinfo.cache") {
      EXPECT_TRUE(listed.contains(entry.path().string())) << entry.path();
    }
  }
}

TEST_F(DesktopLinksTest, TheIconTheDesktopFileNamesIsFoundInTheHicolorTheme) {
  const auto entry = DesktopEntry::read(desktopFile().string());
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->icon, iconName);
  const fs::path theme = prefix() / "share/icons/hicolor";
  EXPECT_TRUE(fs::exists(theme / "scalable/apps" / (std::string(iconName) + ".svg")));
  // The install wrote the theme's cache, and it is sound.
  EXPECT_TRUE(fs::exists(theme / "icon-theme.cache"));
  const ChildProcess::Result cache = run({"gtk-update-icon-cache", "--validate", theme.string()});
  EXPECT_EQ(cache.status, 0) << cache.output;

  // Qt's own lookup of the freedesktop theme rules, over this prefix and the
  // system's hicolor index.
  QIcon::setThemeSearchPaths({QString::fromStdString((prefix() / "share/icons").string()),
                              QStringLiteral("/usr/share/icons")});
  QIcon::setThemeName(QStringLiteral("hicolor"));
  const QIcon icon = QIcon::fromTheme(QString::fromStdString(entry->icon));
  ASSERT_FALSE(icon.isNull());
  for (const int size : {16, 24, 48}) {
    // The nearest size the theme holds, never larger.
    const QImage image = icon.pixmap(size, size).toImage();
    ASSERT_GT(image.width(), size * 3 / 4);
    ASSERT_LE(image.width(), size);
    // The accent colour fills the tile around the mark.
    const QColor corner = image.pixelColor(image.width() / 8, image.width() / 8);
    EXPECT_NEAR(corner.red(), 0x5B, 12) << size;
    EXPECT_NEAR(corner.blue(), 0xD6, 12) << size;
  }
}

TEST_F(DesktopLinksTest, XdgOpenHandsALinkToTheRunningApp) {
  ChildProcess app(command({program().string(), "--debug-log", "--leave-collector"}));
  ASSERT_TRUE(app.waitForOutput("collector: left alone at launch", 60s)) << app.output();

  const ChildProcess::Result opened = run({"xdg-open", "quillmere://section/week"});
  EXPECT_EQ(opened.status, 0) << opened.output;
  EXPECT_TRUE(app.waitForOutput("link handled: quillmere://section/week", 30s)) << app.output();
  EXPECT_TRUE(app.waitForOutput("opening the window for a link on week", 30s)) << app.output();
  EXPECT_TRUE(app.running());
}

TEST_F(DesktopLinksTest, XdgOpenStartsTheAppOnTheLinksSectionWhenNoneRuns) {
  traceInstalledProgram();
  ChildProcess opened(command({"xdg-open", "quillmere://section/week"}));
  EXPECT_TRUE(opened.waitForOutput("opening the window for a link on week", 60s)) << opened.output();
  EXPECT_NE(opened.output().find("link handled: quillmere://section/week"), std::string::npos);
  EXPECT_EQ(readFile(dir / "arguments"), "quillmere://section/week\n");
}

TEST_F(DesktopLinksTest, TheAutostartEntryValidatesAndItsExecStartsTheInstalledApp) {
  // The entry the installed app writes when it is set to open at login.
  const fs::path autostart = dir / "config/autostart" / desktopFileName;
  AutostartEntry(autostart.string(), AppBundle::executable(bundle().string())).enable();
  const ChildProcess::Result valid = run({"desktop-file-validate", autostart.string()});
  EXPECT_EQ(valid.status, 0) << valid.output;
  EXPECT_EQ(valid.output, "");

  const auto entry = DesktopEntry::read(autostart.string());
  ASSERT_TRUE(entry);
  ASSERT_EQ(entry->command, std::vector<std::string>{program().string()});
  ChildProcess app(command(entry->command));
  // Started, the app listens for links of later launches in the runtime folder.
  const auto end = std::chrono::steady_clock::now() + 60s;
  bool listening = false;
  while (!listening && app.running() && std::chrono::steady_clock::now() < end) {
    for (const auto& file : fs::directory_iterator(runtime())) {
      listening = listening || fs::is_socket(file.status());
    }
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(listening) << app.output();
  std::error_code error;
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(app.pid()) + "/exe", error), program());
}

// The command-line tool: in bin/ for the shell, and in the bundle beside the
// app, where Settings links it from.
TEST_F(DesktopLinksTest, TheInstallPutsTheCommandLineToolInBinAndInTheBundle) {
  const fs::path bundled = program().parent_path().parent_path() / "Helpers/quillmere";
  for (const fs::path& tool : {prefix() / "bin/quillmere", bundled}) {
    const ChildProcess::Result version = run({tool.string(), "--version"});
    EXPECT_EQ(version.status, 0) << tool << "\n" << version.output;
    EXPECT_EQ(version.output, "quillmere " + std::string(QuillmereInfo::version) + "\n") << tool;
  }
}

}  // namespace desktop_links_test
