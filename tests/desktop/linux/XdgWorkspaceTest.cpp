// The desktop's applications over a temporary home with its own XDG folders:
// desktop files, mimeapps.list defaults, icons, versions and starting a
// program.

#include "desktop/linux/XdgWorkspace.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "tests/support/BoundedRun.h"
#include "tests/support/TempDir.h"

namespace xdg_workspace_test {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// Builds a minimal application entry from its Exec and MimeType values; `extra` is appended after
// the MimeType line as it stands, so it must end with its own newline, as "Icon=zed\n" does.
std::string desktopFile(const std::string& exec, const std::string& mimeTypes, const std::string& extra = "") {
  return "[Desktop Entry]\nType=Application\nName=Test\nExec=" + exec + "\nMimeType=" + mimeTypes + "\n" + extra;
}

// Every XDG folder is placed inside a temporary home, so the tests never read the real user's
// files. Each lookup builds a new XdgWorkspace from `folders`, so files written between two calls
// are seen by the second.
class XdgWorkspaceTest : public ::testing::Test {
 protected:
  XdgWorkspaceTest() {
    folders.configHome = (home / ".config").string();
    folders.configDirs = {(home / "etc/xdg").string()};
    folders.dataHome = (home / ".local/share").string();
    // The order of the data folders matters: usr/local/share comes before usr/share, and an entry
    // in the earlier folder wins over one in the later folder even when its id sorts after the
    // other's.
    folders.dataDirs = {(home / "usr/local/share").string(), (home / "usr/share").string()};
    folders.programDirs = {(home / "bin").string()};
  }

  fs::path userApps() const { return home / ".local/share/applications"; }
  fs::path systemApps() const { return home / "usr/share/applications"; }

  // Passes no opener, so openURL on a workspace built here returns false.
  XdgWorkspace workspace() const { return XdgWorkspace(folders, nullptr); }

  // Reduces the chosen application to its identifier, or to nullopt when no application handles
  // the link, so tests can compare plain ids.
  std::optional<std::string> handlerID(const std::string& url) const {
    const std::optional<WorkspaceApp> app = workspace().applicationToOpen(url);
    return app ? std::optional<std::string>(app->identifier) : std::nullopt;
  }

  TempDir home;
  XdgWorkspace::Folders folders;
};

// Relative XDG values are dropped. A relative XDG_CONFIG_HOME falls back to the given home plus
// .config, and relative entries of XDG_DATA_DIRS are left out. An unset XDG_CONFIG_DIRS gives
// /etc/xdg. The variables are restored before the checks, so a failing check cannot leave them
// changed for later tests.
TEST_F(XdgWorkspaceTest, FoldersFromTheEnvironment) {
  qputenv("XDG_CONFIG_HOME", "relative/config");
  qputenv("XDG_DATA_HOME", "/data/home");
  qputenv("XDG_DATA_DIRS", "/a:relative:/b");
  qunsetenv("XDG_CONFIG_DIRS");
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", "/usr/bin:/bin");
  const XdgWorkspace::Folders fromEnvironment = XdgWorkspace::Folders::fromEnvironment("/home/al");
  qunsetenv("XDG_CONFIG_HOME");
  qunsetenv("XDG_DATA_HOME");
  qunsetenv("XDG_DATA_DIRS");
  qputenv("PATH", path);
  EXPECT_EQ(fromEnvironment.configHome, "/home/al/.config");
  EXPECT_EQ(fromEnvironment.configDirs, std::vector<std::string>{"/etc/xdg"});
  EXPECT_EQ(fromEnvironment.dataHome, "/data/home");
  EXPECT_EQ(fromEnvironment.dataDirs, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(fromEnvironment.programDirs, (std::vector<std::string>{"/usr/bin", "/bin"}));
}

// The scheme is lowercased ("Claude-CLI" gives "claude-cli"). It must be non-empty, start with a
// letter and contain no space; otherwise the result is nullopt.
TEST_F(XdgWorkspaceTest, SchemeOfALink) {
  EXPECT_EQ(XdgWorkspace::scheme("zed://agent"), "zed");
  EXPECT_EQ(XdgWorkspace::scheme("Claude-CLI://open"), "claude-cli");
  EXPECT_EQ(XdgWorkspace::scheme("no scheme"), std::nullopt);
  EXPECT_EQ(XdgWorkspace::scheme("://x"), std::nullopt);
  EXPECT_EQ(XdgWorkspace::scheme("1x://x"), std::nullopt);
  EXPECT_EQ(XdgWorkspace::scheme("a b://x"), std::nullopt);
}

TEST_F(XdgWorkspaceTest, HandlerFromDesktopFilesAndDefaults) {
  EXPECT_EQ(handlerID("zed://agent"), std::nullopt);

  writeFile(systemApps() / "dev.zed.Zed.desktop", desktopFile("zed %U", "x-scheme-handler/zed;"));
  writeFile(systemApps() / "b-editor.desktop", desktopFile("b", "x-scheme-handler/zed;"));
  writeFile(systemApps() / "text.desktop", desktopFile("t", "text/plain;"));
  // Among claimants of one folder the ids decide, the earlier folder first.
  EXPECT_EQ(handlerID("zed://agent"), "b-editor");
  // z-last sorts after b-editor, but its folder, usr/local/share, comes first in dataDirs, so the
  // folder decides before the id does.
  writeFile(home / "usr/local/share/applications/z-last.desktop", desktopFile("z", "x-scheme-handler/zed;"));
  EXPECT_EQ(handlerID("zed://agent"), "z-last");
  fs::remove(home / "usr/local/share/applications/z-last.desktop");

  // A default in a data folder's mimeapps.list wins over the claimants.
  writeFile(systemApps() / "mimeapps.list", "[Default Applications]\nx-scheme-handler/zed=dev.zed.Zed.desktop\n");
  // With no user list, the system mimeapps.list default dev.zed.Zed beats b-editor, the first
  // claimant by id.
  EXPECT_EQ(handlerID("zed://agent"), "dev.zed.Zed");
  // The user's config folder wins over that; a named file that is not
  // installed is passed over for the next one of the list.
  writeFile(home / ".config/mimeapps.list",
            "[Added Associations]\nx-scheme-handler/zed=text.desktop;\n"
            "[Default Applications]\nx-scheme-handler/zed=missing.desktop;vendor-zed.desktop;\n");
  // Neither file named in the user's default list is installed yet, so the data folder's default
  // still applies. The Added Associations entry for text.desktop is not taken as the default.
  EXPECT_EQ(handlerID("zed://agent"), "dev.zed.Zed");
  // Desktop files in subfolders have the folders in their ids.
  writeFile(userApps() / "vendor/zed.desktop", desktopFile("vz", ""));
  // vendor/zed.desktop gets the id vendor-zed, which is the second name in the user's default
  // list. It is chosen even though its MimeType is empty, because a named default does not need to
  // claim the type.
  EXPECT_EQ(handlerID("zed://agent"), "vendor-zed");
  EXPECT_EQ(workspace().applicationToOpen("zed://agent")->path, (userApps() / "vendor/zed.desktop").string());

  // The user's hidden copy hides the system's file of that id.
  fs::remove(home / ".config/mimeapps.list");
  // The system mimeapps.list still names dev.zed.Zed, but the user's Hidden copy removes that id.
  // The claimants are then b-editor and dev.zed.Zed (vendor-zed claims nothing), and "b" sorts
  // first.
  writeFile(userApps() / "dev.zed.Zed.desktop", "[Desktop Entry]\nType=Application\nHidden=true\n");
  EXPECT_EQ(handlerID("zed://agent"), "b-editor");
  EXPECT_EQ(handlerID("codex://threads/new"), std::nullopt);
}

// Any program the user runs can write to these folders: a FIFO or a link to
// a device named like an entry or a mimeapps.list, and folders linked to
// themselves, neither block the app nor make it read without end.
TEST_F(XdgWorkspaceTest, FifosDevicesAndFolderLoopsNeitherBlockNorSwellIt) {
  // The only real handler. Its Icon line lets the check below show that the icon lookup still
  // works next to the broken files.
  writeFile(systemApps() / "handler.desktop", desktopFile("handler", "x-scheme-handler/zed;", "Icon=zed\n"));
  fs::create_directories(userApps());
  // A FIFO named like an entry: opening it for reading would wait for a writer that never comes.
  ASSERT_EQ(::mkfifo((userApps() / "a-fifo.desktop").c_str(), 0600), 0);
  // Links to /dev/zero look like files but never end, both as an entry and as the applications
  // folder's mimeapps.list.
  fs::create_symlink("/dev/zero", userApps() / "b-zero.desktop");
  fs::create_symlink("/dev/zero", userApps() / "mimeapps.list");
  fs::create_directories(home / ".config");
  ASSERT_EQ(::mkfifo((home / ".config/mimeapps.list").c_str(), 0600), 0);
  // Twelve links, each to its own folder: a walk that followed them would find ever deeper paths,
  // 12 at the first level, 144 at the second, and so on.
  for (int i = 0; i < 12; ++i) {
    fs::create_directory_symlink(".", userApps() / ("self" + std::to_string(i)));
  }
  // The whole lookup runs under a 60 second bound; the answer is empty if it has not finished by
  // then.
  const auto answer = testing_support::boundedRun(
      [&] {
        const XdgWorkspace xdg = workspace();
        const std::optional<WorkspaceApp> app = xdg.applicationToOpen("zed://agent");
        std::string found = app ? app->identifier + " " + xdg.icon(app->path).value_or("-") : std::string("-");
        found += DesktopEntry::read((userApps() / "a-fifo.desktop").string()) ? " fifo" : " -";
        found += DesktopEntry::read((userApps() / "b-zero.desktop").string()) ? " zero" : " -";
        found += xdg.icon((userApps() / "b-zero.desktop").string()) ? " icon" : " -";
        return found;
      },
      std::chrono::seconds(60));
  ASSERT_TRUE(answer) << "the workspace blocked or ran away";
  // The handler and its icon are found, while the FIFO, the /dev/zero entry and the icon asked of
  // it all give nothing.
  EXPECT_EQ(*answer, "handler zed - - -");
}

// The executable is found through a launcher link on the PATH, and the version comes from a
// package.json found beside the program the link points to.
TEST_F(XdgWorkspaceTest, ProgramIconAndVersion) {
  // VS Code as its package installs it: a launcher link on the PATH to the
  // program, and the package's description beside the program.
  writeFile(home / "usr/share/code/code", "#!/bin/sh\n");
  // owner_all includes the execute bit, so the shell script counts as a program.
  fs::permissions(home / "usr/share/code/code", fs::perms::owner_all);
  writeFile(home / "usr/share/code/resources/app/package.json", R"({"name": "code", "version": "1.140.2"})");
  fs::create_directories(home / "bin");
  // The PATH entry is a symlink. The reported executable is the link's path (bin/code), yet the
  // version is read from the resources folder next to the link's target.
  fs::create_symlink(home / "usr/share/code/code", home / "bin/code");
  writeFile(systemApps() / "code.desktop",
            desktopFile("code --unity-launch %F", "x-scheme-handler/vscode;", "Icon=vscode\n"));
  // Its Exec program is in no program folder, so it has no executable, no icon and the version
  // "0".
  writeFile(systemApps() / "other.desktop", desktopFile("not-on-path", "x-scheme-handler/other;"));
  // An absolute first word of Exec is taken as the executable with its arguments dropped, even
  // though the file does not exist.
  writeFile(systemApps() / "abs.desktop", desktopFile("/opt/abs/run --x", "x-scheme-handler/abs;"));

  const XdgWorkspace xdg = workspace();
  const std::optional<WorkspaceApp> code = xdg.applicationToOpen("vscode://agents/new");
  ASSERT_TRUE(code);
  EXPECT_EQ(code->executable, (home / "bin/code").string());
  EXPECT_EQ(xdg.icon(code->path), "vscode");
  EXPECT_EQ(xdg.version(code->path), "1.140.2");

  const std::optional<WorkspaceApp> other = xdg.applicationToOpen("other:x");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->executable, std::nullopt);
  EXPECT_EQ(xdg.icon(other->path), std::nullopt);
  EXPECT_EQ(xdg.version(other->path), "0");
  EXPECT_EQ(xdg.applicationToOpen("abs:x")->executable, "/opt/abs/run");

  // Without a readable version text the version is "0".
  writeFile(home / "usr/share/code/resources/app/package.json", R"({"version": 1140})");
  // A version that is a JSON number rather than a string counts as unreadable.
  EXPECT_EQ(xdg.version(code->path), "0");
  writeFile(home / "usr/share/code/resources/app/package.json", "not json");
  EXPECT_EQ(xdg.version(code->path), "0");
  // A desktop file that does not exist also gives "0", not an error.
  EXPECT_EQ(xdg.version((home / "none.desktop").string()), "0");
}

TEST_F(XdgWorkspaceTest, OpeningAnApplicationStartsItsProgramDetached) {
  const fs::path output = home / "started.txt";
  // The script writes to a .part file and then renames it, so the wait below never sees a
  // half-written result.
  writeFile(home / "bin/agent", "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + output.string() + ".part\"\nmv \"" +
                                    output.string() + ".part\" \"" + output.string() + "\"\n");
  fs::permissions(home / "bin/agent", fs::perms::owner_all);
  // The quoted "two words" must stay one argument, and %U disappears because no URL is given. The
  // expected output is therefore "--new-window|two words|".
  writeFile(systemApps() / "agent.desktop", desktopFile("agent --new-window \"two words\" %U", "x-scheme-handler/a;"));
  XdgWorkspace xdg = workspace();
  ASSERT_TRUE(xdg.openApplication((systemApps() / "agent.desktop").string()));
  // The program runs detached and asynchronously, so the test waits up to 10000 ms for its file.
  EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(output); }, 10000));
  EXPECT_EQ(readFile(output), "--new-window|two words|");

  writeFile(systemApps() / "gone.desktop", desktopFile("gone", ""));
  // gone's program is in no program folder, so opening it fails rather than starting nothing.
  EXPECT_FALSE(xdg.openApplication((systemApps() / "gone.desktop").string()));
  EXPECT_FALSE(xdg.openApplication((home / "missing.desktop").string()));
}

TEST_F(XdgWorkspaceTest, LinksGoToTheGivenOpener) {
  std::vector<std::string> opened;
  XdgWorkspace xdg(folders, [&](const std::string& url) {
    opened.push_back(url);
    return url != "bad://x";
  });
  EXPECT_TRUE(xdg.openURL("zed://agent?prompt=x"));
  EXPECT_FALSE(xdg.openURL("bad://x"));
  EXPECT_EQ(opened, (std::vector<std::string>{"zed://agent?prompt=x", "bad://x"}));
  // Without an opener, openURL returns false.
  EXPECT_FALSE(XdgWorkspace(folders, nullptr).openURL("zed://agent"));
}

}  // namespace xdg_workspace_test
