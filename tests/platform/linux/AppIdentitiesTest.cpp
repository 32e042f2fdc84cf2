/*
 * Covers how a Linux process is named as an application. cgroups::appNameOf turns a cgroup path
 * into candidate desktop ids, or into a unit name. parseDesktopEntry and DesktopEntries read
 * desktop files from data folders and find them by id or by program. LinuxAppIdentities joins
 * both: a cgroup's app comes first, then its unit, then the process's executable. Most tests build
 * a fixture /proc and cgroup tree in a temporary folder. Two use the running system, a user
 * manager and a real cgroup v2 scope, and skip themselves where those are not available.
 */
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "core/sampling/ProcessSampler.h"
#include "platform/linux/CgroupAppName.h"
#include "platform/linux/CgroupCoalitions.h"
#include "platform/linux/CgroupFolders.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/LinuxAppIdentities.h"
#include "platform/linux/LinuxProcessTable.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserManager.h"

namespace app_identities_test {

namespace fs = std::filesystem;
using platform::AppIdentity;
using platform::DesktopEntries;
using testing_support::TempDir;
using testing_support::writeFile;

TEST(CgroupAppNameTest, ReadsTheAppAndUnitForms) {
  struct Case {
    std::string path;
    std::vector<std::string> ids;
    std::optional<std::string> unit;
    // True when the unit lies below a per-user manager (user@<uid>.service) rather than the
    // system's.
    bool userUnit;
    // The unit and userUnit default to "no unit", so rows that only give ids stay short.
    Case(std::string path, std::vector<std::string> ids, std::optional<std::string> unit = std::nullopt,
         bool userUnit = false)
        : path(std::move(path)), ids(std::move(ids)), unit(std::move(unit)), userUnit(userUnit) {}
  };
  const std::string user = "/user.slice/user-1000.slice/user@1000.service";
  const std::vector<Case> cases{
      {user + "/app.slice/app-gnome-org.gnome.TextEditor-4242.scope", {"org.gnome.TextEditor", "gnome-org.gnome.TextEditor"}},
      {user + "/app.slice/app-org.kde.konsole@1a2b.service", {"org.kde.konsole"}, "app-org.kde.konsole@1a2b.service", true},
      {user + "/app.slice/app-org.kde.dolphin-77.scope", {"org.kde.dolphin"}},
      {user + "/app.slice/app-flatpak-org.mozilla.firefox-9876.scope", {"org.mozilla.firefox", "flatpak-org.mozilla.firefox"}},
      {user + "/app.slice/app-gnome-firefox\\x2desr-12.scope", {"firefox-esr", "gnome-firefox-esr"}},
      {user + "/app.slice/snap.firefox.firefox-0b3a7f6c-2b59-4d2e-9a51-1f0e6a2c9d11.scope", {"firefox_firefox"}},
      {user + "/app.slice/snap.snap-store.ubuntu-software-1a2b.scope", {"snap-store_ubuntu-software"}},
      // Malformed: no random part, empty pieces, an id that would leave the folder.
      {user + "/app.slice/app-.scope", {}},
      {user + "/app.slice/app-org.example.NoRandom.scope", {}},
      {user + "/app.slice/app--42.scope", {}},
      {user + "/app.slice/app-gnome-.scope", {}},
      {user + "/app.slice/app-..\\x2fetc-1.scope", {}},
      // Units that name their processes.
      {user + "/app.slice/app-org.gnome.Terminal.slice/vte-spawn-8c1d.scope", {}, "vte-spawn-8c1d.scope", true},
      {"/tmux-spawn-2e.scope", {}, "tmux-spawn-2e.scope"},
      {user + "/session.slice/pipewire.service", {}, "pipewire.service", true},
      {user + "/app.slice/dbus-:1.2-org.freedesktop.portal.Desktop@0.service", {},
       "dbus-:1.2-org.freedesktop.portal.Desktop@0.service", true},
      {"/system.slice/systemd-journald.service", {}, "systemd-journald.service"},
      {"/system.slice/system-getty.slice/getty@tty1.service", {}, "getty@tty1.service"},
      // Units left to the other rules.
      {"/user.slice/user-1000.slice/session-3.scope", {}},
      {user + "/init.scope", {}},
      {"/init.scope", {}},
      {"/quillmere-test-12/worker", {}},
  };
  for (const auto& c : cases) {
    const auto name = platform::cgroups::appNameOf(c.path);
    EXPECT_EQ(name.desktopIDs, c.ids) << c.path;
    EXPECT_EQ(name.unit, c.unit) << c.path;
    EXPECT_EQ(name.userUnit, c.userUnit) << c.path;
  }
  // The first form that parses: a dashed id without escapes is tried whole too.
  EXPECT_EQ(platform::cgroups::appNameOf("/app-gnome-my-app-3.scope").desktopIDs,
            (std::vector<std::string>{"my-app", "gnome-my-app"}));
  EXPECT_EQ(platform::cgroups::unitDisplayName("systemd-journald.service"), "systemd-journald");
  EXPECT_EQ(platform::cgroups::unitDisplayName("vte-spawn-8c1d.scope"), "vte-spawn-8c1d");
  // Only well-formed \xNN escapes that give a non-NUL byte are replaced; "\x00" and "\xZZ" stay as
  // they are written.
  EXPECT_EQ(platform::cgroups::unescapedUnitName("a\\x2db\\x00c\\xZZ"), "a-b\\x00c\\xZZ");
}

// The Exec program is taken past the env wrapper, its assignment and its -u option, with quotes
// removed; TryExec adds a second program. NoDisplay=true sets `hidden`, and the lines of the
// Desktop Action group are ignored.
TEST(DesktopEntriesTest, ParsesTheEntryGroupWithLocalisedNames) {
  const std::string text =
      "# comment\n[Desktop Entry]\nType=Application\nName=Text Editor\nName[de]=Texteditor\n"
      "Name[de_DE]=Texteditor (DE)\nName[fr]=Éditeur de texte\nExec=env GTK_THEME=Adwaita -u X "
      "\"/usr/bin/gnome-text-editor\" %U\nTryExec=gnome-text-editor\nStartupWMClass=Gnome-text-editor\n"
      "NoDisplay=true\n[Desktop Action new]\nName=New Window\nExec=other-program\n";
  const auto parsed = [&](std::vector<std::string> languages) {
    return platform::parseDesktopEntry(text, "org.gnome.TextEditor", languages);
  };
  ASSERT_TRUE(parsed({}));
  EXPECT_EQ(parsed({})->name, "Text Editor");
  EXPECT_EQ(parsed({"de_DE", "de"})->name, "Texteditor (DE)");
  // de_AT has no Name of its own, so the next language in the list, de, is used.
  EXPECT_EQ(parsed({"de_AT", "de"})->name, "Texteditor");
  EXPECT_EQ(parsed({"fr_CA", "fr"})->name, "Éditeur de texte");
  EXPECT_EQ(parsed({"ja"})->name, "Text Editor");
  EXPECT_EQ(parsed({})->programs, (std::vector<std::string>{"/usr/bin/gnome-text-editor", "gnome-text-editor"}));
  EXPECT_EQ(parsed({})->windowClass, "Gnome-text-editor");
  EXPECT_TRUE(parsed({})->hidden);

  EXPECT_EQ(platform::parseDesktopEntry("[Desktop Entry]\nName=A\\sB\\\\C\n", "x", {})->name, "A B\\C");
  // An entry whose Name is only blanks is not an entry, nor is text without the Desktop Entry
  // group.
  EXPECT_FALSE(platform::parseDesktopEntry("[Desktop Entry]\nName=  \n", "x", {}));
  EXPECT_FALSE(platform::parseDesktopEntry("[Other]\nName=Nope\n", "x", {}));
  EXPECT_FALSE(platform::parseDesktopEntry("", "x", {}));
}

TEST(DesktopEntriesTest, LanguagesComeFromTheLocaleVariables) {
  struct Saved {
    std::vector<std::pair<std::string, std::optional<std::string>>> values;
    // Saves and unsets all four variables, so the test starts from none set; the destructor puts
    // the saved values back.
    Saved() {
      for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        values.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        ::unsetenv(name);
      }
    }
    ~Saved() {
      for (const auto& [name, value] : values) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1); else ::unsetenv(name.c_str());
      }
    }
  } saved;
  EXPECT_TRUE(platform::languagesFromEnvironment().empty());
  ::setenv("LANG", "de_DE.UTF-8@euro", 1);
  // The codeset is dropped and the modifier kept. The candidates go from most to least specific:
  // country with modifier, country, language with modifier, language.
  EXPECT_EQ(platform::languagesFromEnvironment(), (std::vector<std::string>{"de_DE@euro", "de_DE", "de@euro", "de"}));
  ::setenv("LC_MESSAGES", "fr_CA.UTF-8", 1);
  ::setenv("LANGUAGE", "pt_BR:pt", 1);
  // LANGUAGE's colon list comes first, then LC_MESSAGES' forms. LANG is no longer used once
  // LC_MESSAGES is set.
  EXPECT_EQ(platform::languagesFromEnvironment(), (std::vector<std::string>{"pt_BR", "pt", "fr_CA", "fr"}));
  ::setenv("LC_ALL", "C", 1);
  // LC_ALL=C overrides everything, LANGUAGE included, and leaves no languages.
  EXPECT_TRUE(platform::languagesFromEnvironment().empty());
}

// Writes a desktop file under data/applications, adding the group header and Type line to the
// body.
void writeEntry(const fs::path& data, const std::string& relative, const std::string& body) {
  writeFile(data / "applications" / relative, "[Desktop Entry]\nType=Application\n" + body);
}

TEST(DesktopEntriesTest, FindsEntriesByIdAndByProgram) {
  TempDir home;
  TempDir system;
  writeEntry(home.path(), "org.example.Editor.desktop", "Name=My Editor\nExec=editor %F\n");
  writeEntry(system.path(), "org.example.Editor.desktop", "Name=Editor\nExec=editor\n");
  writeEntry(system.path(), "kde/konsole.desktop", "Name=Konsole\nExec=/usr/bin/konsole\n");
  writeEntry(system.path(), "viewer.desktop", "Name=Viewer\nExec=sh -c viewer\nStartupWMClass=PhotoView\n");
  writeEntry(system.path(), "mail.desktop", "Name=Mail\nExec=mailer\n");
  writeEntry(system.path(), "mail-compose.desktop", "Name=Compose\nExec=mailer --compose\nNoDisplay=true\n");
  writeEntry(system.path(), "one.desktop", "Name=One\nExec=twin\n");
  writeEntry(system.path(), "two.desktop", "Name=Two\nExec=twin\n");
  writeFile(system / "applications/broken.desktop", "no group here\n");
  // Folders are searched in this order; a folder that does not exist is passed over.
  DesktopEntries entries({home.path().string(), system.path().string(), "/nonexistent"}, {});

  EXPECT_EQ(entries.find("org.example.Editor")->name, "My Editor");  // the first folder wins
  // A file in a subfolder gets the subfolder in its id, joined with a dash.
  EXPECT_EQ(entries.find("kde-konsole")->name, "Konsole");
  EXPECT_FALSE(entries.find("broken"));
  EXPECT_FALSE(entries.find("absent"));

  const auto byProgram = [&](const std::string& path) {
    const auto entry = entries.forExecutable(path);
    return entry ? entry->id : std::string("-");
  };
  EXPECT_EQ(byProgram("/usr/bin/editor"), "org.example.Editor");
  EXPECT_EQ(byProgram("/usr/bin/konsole"), "kde-konsole");
  // No entry runs photoview, but the StartupWMClass "PhotoView" matches the program's file name.
  EXPECT_EQ(byProgram("/opt/photos/photoview"), "viewer");  // by window class
  // "sh -c viewer" does not make every shell the viewer.
  EXPECT_EQ(byProgram("/bin/sh"), "-");                      // shells name no app
  // Two entries run mailer, but only one of them is shown, and that one is chosen.
  EXPECT_EQ(byProgram("/usr/bin/mailer"), "mail");           // the entry that is shown
  EXPECT_EQ(byProgram("/usr/bin/twin"), "-");                // two apps claim it
  EXPECT_EQ(byProgram("/usr/bin/unknown"), "-");
  // Every lookup above was answered from one read of the folders.
  EXPECT_EQ(entries.readCount(), 1u);
}

TEST(DesktopEntriesTest, ReadsAgainOnlyWhenAnApplicationsFolderChanged) {
  TempDir data;
  writeEntry(data.path(), "a.desktop", "Name=A\n");
  fs::create_directories(data / "applications/vendor");
  // Changes to the applications folders trigger a new read, which readCount shows.
  DesktopEntries entries({data.path().string()}, {}, 0);
  EXPECT_EQ(entries.find("a")->name, "A");
  for (int i = 0; i < 5; ++i) entries.find("a");
  EXPECT_EQ(entries.readCount(), 1u);

  // A new file (written aside, then moved in as installers do) in a folder below.
  writeFile(data / "b.tmp", "[Desktop Entry]\nName=B\n");
  // The file is moved into a subfolder, and that is enough to cause the second read.
  fs::rename(data / "b.tmp", data / "applications/vendor/b.desktop");
  EXPECT_EQ(entries.find("vendor-b")->name, "B");
  EXPECT_EQ(entries.readCount(), 2u);
  fs::remove(data / "applications/a.desktop");
  EXPECT_FALSE(entries.find("a"));
  // A removal also counts as a change: a third read, after which "a" is gone.
  EXPECT_EQ(entries.readCount(), 3u);

  // A folder made later is found too.
  TempDir later;
  // The data folder has no applications folder yet; creating it later must still be noticed.
  DesktopEntries late({later.path().string()}, {}, 0);
  EXPECT_FALSE(late.find("c"));
  writeEntry(later.path(), "c.desktop", "Name=C\n");
  EXPECT_EQ(late.find("c")->name, "C");
}

// A fixture /proc and cgroup tree: each process sits in the cgroup folder given.
struct CgroupTree {
  TempDir root;
  CgroupTree() {
    // A single mountinfo line declares a cgroup2 mount at /sys/fs/cgroup, so cgroup folders are
    // looked up below root/sys/fs/cgroup.
    writeFile(root / "proc/self/mountinfo",
              "30 1 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n");
  }
  // Writes the unified "0::<path>" line to the process's cgroup file and creates the matching
  // cgroup folder.
  void place(int32_t pid, const std::string& cgroup) {
    writeFile(root / ("proc/" + std::to_string(pid) + "/cgroup"), "0::" + cgroup + "\n");
    fs::create_directories(root.path() / ("sys/fs/cgroup" + cgroup));
  }
};

struct IdentityFixture {
  CgroupTree tree;
  TempDir data;
  // Members are initialised in the order they are declared. The coalitions read the tree and the
  // identities use both the coalitions and the entries, so this order is needed.
  platform::CgroupCoalitions coalitions{(tree.root / "proc").string(), tree.root.path().string()};
  std::shared_ptr<DesktopEntries> entries;
  platform::LinuxAppIdentities identities;
  explicit IdentityFixture(std::vector<std::string> languages = {}, std::shared_ptr<platform::UnitDescriptions> user = nullptr)
      : entries(std::make_shared<DesktopEntries>(std::vector<std::string>{data.path().string()}, std::move(languages), 0)),
        identities(coalitions, entries, std::move(user), nullptr) {}

  // Looks up a process's identity through its coalition. `own` says whether the process is the
  // user's, which decides whether its executable may be used.
  std::optional<AppIdentity> of(int32_t pid, std::optional<std::string> executable = std::nullopt, bool own = true) {
    return identities.identity(coalitions.coalitionID(pid), executable, {}, own);
  }
};

TEST(LinuxAppIdentitiesTest, ACgroupNamesItsAppThroughItsDesktopEntry) {
  IdentityFixture fixture({"de"});
  writeEntry(fixture.data.path(), "org.gnome.TextEditor.desktop", "Name=Text Editor\nName[de]=Texteditor\n");
  writeEntry(fixture.data.path(), "org.mozilla.firefox.desktop", "Name=Firefox\n");
  writeEntry(fixture.data.path(), "firefox_firefox.desktop", "Name=Firefox (Snap)\n");
  writeEntry(fixture.data.path(), "my-app.desktop", "Name=My App\nExec=my-app\n");
  writeEntry(fixture.data.path(), "org.kde.konsole.desktop", "Name=Konsole\nNoDisplay=true\n");
  writeEntry(fixture.data.path(), "gimp.desktop", "Name=GIMP\nExec=gimp-2.10 %U\n");
  const std::string apps = "/user.slice/user-1000.slice/user@1000.service/app.slice/";
  struct Case {
    int32_t pid;
    std::string cgroup;
    std::optional<AppIdentity> expected;
  };
  const std::vector<Case> cases{
      {10, apps + "app-gnome-org.gnome.TextEditor-4242.scope", AppIdentity{"Texteditor", "org.gnome.TextEditor"}},
      {11, apps + "app-flatpak-org.mozilla.firefox-9876.scope", AppIdentity{"Firefox", "org.mozilla.firefox"}},
      {12, apps + "snap.firefox.firefox-0b3a7f6c-2b59-4d2e-9a51-1f0e6a2c9d11.scope",
       AppIdentity{"Firefox (Snap)", "firefox_firefox"}},
      {13, apps + "app-gnome-my\\x2dapp-77.scope", AppIdentity{"My App", "my-app"}},
      {14, apps + "app-org.kde.konsole@1a2b.service", AppIdentity{"Konsole", "org.kde.konsole"}},
      // No entry: a scope is left to the other rules, a service takes its unit's name.
      {15, apps + "app-gnome-org.example.Missing-5.scope", std::nullopt},
      {16, apps + "app-gnome-org.example.Missing@5.service", AppIdentity{"app-gnome-org.example.Missing@5", std::nullopt}},
      {17, apps + "app--5.scope", std::nullopt},
      {18, "/system.slice/NetworkManager.service", AppIdentity{"NetworkManager", std::nullopt}},
      {19, "/user.slice/user-1000.slice/session-2.scope", std::nullopt},
  };
  for (const auto& c : cases) fixture.tree.place(c.pid, c.cgroup);
  for (const auto& c : cases) {
    EXPECT_EQ(fixture.of(c.pid), c.expected) << c.cgroup;
  }
  // A process in no app's cgroup: its executable's entry, for the user's own processes only.
  EXPECT_EQ(fixture.of(19, "/usr/bin/gimp-2.10"), (AppIdentity{"GIMP", "gimp"}));
  // The executable is not consulted for a process that is not the user's.
  EXPECT_FALSE(fixture.of(19, "/usr/bin/gimp-2.10", false));
  EXPECT_FALSE(fixture.of(19, "/usr/bin/bash"));
  // The cgroup's app comes first; an app scope without an entry still finds its program's.
  EXPECT_EQ(fixture.of(10, "/usr/bin/gimp-2.10"), (AppIdentity{"Texteditor", "org.gnome.TextEditor"}));
  // An app scope without an entry falls back to the executable's entry.
  EXPECT_EQ(fixture.of(15, "/usr/bin/gimp-2.10"), (AppIdentity{"GIMP", "gimp"}));
  EXPECT_FALSE(fixture.identities.identity(std::nullopt, std::nullopt, {}, true));
  // All the lookups above, including the fallbacks, used one read of the entries.
  EXPECT_EQ(fixture.entries->readCount(), 1u);
}

TEST(LinuxAppIdentitiesTest, AnAppInstalledLaterNamesItsNewScopes) {
  IdentityFixture fixture;
  const std::string apps = "/user.slice/user-1000.slice/user@1000.service/app.slice/";
  fixture.tree.place(20, apps + "app-gnome-org.example.Late-1.scope");
  EXPECT_FALSE(fixture.of(20));
  writeEntry(fixture.data.path(), "org.example.Late.desktop", "Name=Late\n");
  // The entry is written after the first lookup and is found for the new scope.
  fixture.tree.place(21, apps + "app-gnome-org.example.Late-2.scope");
  EXPECT_EQ(fixture.of(21), (AppIdentity{"Late", "org.example.Late"}));
}


// Units described by a real systemd user manager.
TEST(LinuxAppIdentitiesTest, UserUnitsTakeTheirManagersDescription) {
  TempDir folder;
  // Starts a separate user manager in the temporary folder. skipReason says why that cannot be
  // done here.
  testing_support::UserManager manager(folder.path());
  if (!manager.skipReason().empty()) {
    GTEST_SKIP() << manager.skipReason();
  }
  ASSERT_TRUE(manager.running()) << manager.failure();
  // Starts a transient user service with a known description for the lookup to return.
  const auto started = manager.run({"systemd-run", "--user", "--unit=quillmere-described",
                                    "--description=Quillmere Described Service", "sleep", "600"});
  ASSERT_EQ(started.status, 0) << started.output;

  // Connects to that manager's private socket rather than the session's own.
  auto descriptions = std::make_shared<platform::UnitDescriptions>(
      "unix:path=" + (manager.runtimeFolder() / "systemd/private").string());
  if (!descriptions->description("quillmere-described.service")) {
    // The manager answers its own user only where the peer check is strict.
    GTEST_SKIP() << "the user manager does not answer this test's user";
  }
  EXPECT_EQ(descriptions->description("quillmere-described.service"), "Quillmere Described Service");
  EXPECT_FALSE(descriptions->description("quillmere-absent.service"));

  // Through the cgroup: the user's own manager describes units below its
  // user@<uid>.service; units of another user's manager keep their names.
  IdentityFixture fixture({}, descriptions);
  // Only a manager whose uid in user@<uid>.service is this process's uid is asked; the slice
  // number does not matter.
  const std::string own = "/user.slice/user-1.slice/user@" + std::to_string(::getuid()) + ".service";
  fixture.tree.place(30, own + "/app.slice/quillmere-described.service");
  fixture.tree.place(31, own + "/app.slice/app-org.gnome.Terminal.slice/vte-spawn-quillmere-absent.scope");
  fixture.tree.place(32, "/user.slice/user-1.slice/user@99999.service/app.slice/quillmere-described.service");
  EXPECT_EQ(fixture.of(30), (AppIdentity{"Quillmere Described Service", std::nullopt}));
  // The unit is unknown to the manager, so its display name is used.
  EXPECT_EQ(fixture.of(31), (AppIdentity{"vte-spawn-quillmere-absent", std::nullopt}));
  // A different uid's manager is never asked, so the unit keeps its plain name even though the
  // description exists.
  EXPECT_EQ(fixture.of(32), (AppIdentity{"quillmere-described", std::nullopt}));
  manager.stop();
}

// A process moved into a real cgroup folder named as an app's scope, with
// the app's entry in a temporary XDG_DATA_DIRS, is recorded as that app,
// and so is the child it starts there.
TEST(LinuxAppIdentitiesTest, ARealProcessInAnAppScopeIsRecordedAsTheApp) {
  // Finds where the cgroup v2 hierarchy is mounted, according to the real /proc.
  const auto mount = platform::cgroups::findMount("/proc", "/");
  if (!mount) GTEST_SKIP() << "no cgroup v2 hierarchy here";
  std::string own = testing_support::readFile("/proc/self/cgroup");
  // Keeps the path after "0::" up to the end of its line, which is this process's cgroup.
  own = own.substr(own.find("0::") + 3);
  own = own.substr(0, own.find('\n'));
  // The scope is made below this process's own cgroup and named like an app scope. The pid keeps
  // the name apart from other runs.
  const fs::path scope = fs::path(*mount + (own == "/" ? "" : own)) /
                         ("app-gnome-org.quillmere.ScopeTest-" + std::to_string(::getpid()) + ".scope");
  // Making a cgroup needs delegated rights; without them the test is skipped.
  if (::mkdir(scope.c_str(), 0755) != 0) GTEST_SKIP() << "cannot make " << scope << " here";

  TempDir data;
  writeEntry(data.path(), "org.quillmere.ScopeTest.desktop", "Name=Scope Test\nIcon=utilities-terminal\n");
  const char* savedDirs = std::getenv("XDG_DATA_DIRS");
  const std::optional<std::string> saved = savedDirs ? std::optional<std::string>(savedDirs) : std::nullopt;
  ::setenv("XDG_DATA_DIRS", data.path().c_str(), 1);
  const std::vector<std::string> folders = platform::appDataFolders();
  // appDataFolders has read the variable, which is then restored at once.
  if (saved) ::setenv("XDG_DATA_DIRS", saved->c_str(), 1); else ::unsetenv("XDG_DATA_DIRS");
  EXPECT_NE(std::find(folders.begin(), folders.end(), data.path().string()), folders.end());

  // `go` holds the child until it has been moved into the scope, so the grandchild it then forks
  // starts inside the scope; `ready` sends the grandchild's pid back.
  int go[2];
  int ready[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char byte = 0;
    if (::read(go[0], &byte, 1) != 1) ::_exit(1);
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::pause();
      ::_exit(0);
    }
    pid_t told = grandchild;
    if (::write(ready[1], &told, sizeof told) != sizeof told) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  // Writing the child's pid to cgroup.procs moves the child into the scope.
  std::ofstream(scope / "cgroup.procs") << child << std::flush;
  ASSERT_EQ(::write(go[1], "x", 1), 1);
  pid_t grandchild = 0;
  ASSERT_EQ(::read(ready[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));

  std::optional<ProcessGroup> childGroup;
  std::optional<ProcessGroup> grandchildGroup;
  {
    // The sampler and its table live only in this block, so they are gone before the processes are
    // killed and the scope is removed.
    platform::LinuxProcessTable table;
    platform::CgroupCoalitions coalitions("/proc", "/", &table.census());
    platform::LinuxAppIdentities identities(
        coalitions, std::make_shared<DesktopEntries>(folders, std::vector<std::string>{}), nullptr, nullptr);
    ProcessSampler sampler(true, true, 10,
                           ProcessSamplerPlatform{table, coalitions, platform::machineAccounts(), identities},
                           std::nullopt);
    const Snapshot snapshot = sampler.sample();
    if (const auto found = snapshot.processes.find(child); found != snapshot.processes.end()) {
      childGroup = found->second.group;
    }
    if (const auto found = snapshot.processes.find(grandchild); found != snapshot.processes.end()) {
      grandchildGroup = found->second.group;
    }
  }
  ::kill(grandchild, SIGKILL);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // rmdir fails while the cgroup still holds processes, so the test waits up to 200 times 10 ms,
  // that is 2 seconds, for "populated 1" to go.
  for (int i = 0; i < 200 && testing_support::readFile(scope / "cgroup.events").find("populated 1") != std::string::npos;
       ++i) {
    ::usleep(10'000);
  }
  EXPECT_EQ(::rmdir(scope.c_str()), 0) << scope;
  for (int fd : {go[0], go[1], ready[0], ready[1]}) ::close(fd);

  const ProcessGroup expected("Scope Test", "org.quillmere.ScopeTest", GroupOwner::user, std::nullopt);
  ASSERT_TRUE(childGroup);
  EXPECT_EQ(childGroup->name, expected.name);
  EXPECT_EQ(childGroup->bundleID, expected.bundleID);
  ASSERT_TRUE(grandchildGroup);
  // The grandchild is compared by key, so it must fall into the same group as its parent.
  EXPECT_EQ(grandchildGroup->key(), expected.key());
}

}  // namespace app_identities_test
