// The app's login item as an autostart entry in a temporary config folder.

#include "desktop/linux/AutostartEntry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/linux/DesktopEntry.h"
#include "tests/support/BoundedRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace autostart_entry_test {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// A path with a space is wrapped in double quotes; within those quotes `"`, `$`, `` ` `` and `\`
// each take a backslash, and that backslash is doubled by the file's own string escaping, so
// `/a"b` is written as `"/a\\"b"`, while `%` becomes `%%`.
TEST(AutostartEntryTest, TheEntryStartsTheBundlesProgramQuotedForItsFormat) {
  const AutostartEntry entry("/c/autostart/app.quillmere.Quillmere.desktop",
                             "/home/u/My Apps/Quillmere.app/Contents/MacOS/Quillmere");
  EXPECT_EQ(entry.contents(),
            "[Desktop Entry]\nType=Application\nName=Quillmere\n"
            "Exec=\"/home/u/My Apps/Quillmere.app/Contents/MacOS/Quillmere\"\n");
  // Pairs a path with the Exec argument expected for it, written as it appears in the file.
  struct Case {
    std::string path;
    std::string argument;
  };
  for (const Case& test : std::vector<Case>{
           {"/opt/Quillmere", "\"/opt/Quillmere\""},
           {"/a\"b", "\"/a\\\\\"b\""},
           {"/a$b`c", "\"/a\\\\$b\\\\`c\""},
           {"/a\\b", "\"/a\\\\\\\\b\""},
           {"/100%/x", "\"/100%%/x\""},
       }) {
    EXPECT_EQ(AutostartEntry::execArgument(test.path), test.argument) << test.path;
  }
}

// The program's arguments follow it on the Exec= line, each quoted on its
// own: a desktop reading the entry back gets every word as it was, whatever
// the path holds.
TEST(AutostartEntryTest, ArgumentsComeBackFromTheExecLineAsTheyWere) {
  const std::string program = "/home/u/My Apps/Quillmere.app/Contents/MacOS/Quillmere";
  // Every argument is quoted on its own, even plain ones such as --db.
  const AutostartEntry plain("/c/a.desktop", program, {"--db", "/home/u/q.sqlite"});
  EXPECT_EQ(plain.contents(),
            "[Desktop Entry]\nType=Application\nName=Quillmere\n"
            "Exec=\"/home/u/My Apps/Quillmere.app/Contents/MacOS/Quillmere\" \"--db\" \"/home/u/q.sqlite\"\n");
  // Paths holding quotes, shell characters, backslashes, field codes such as %u, a tab, and the ;
  // = # characters used in entry syntax.
  for (const std::string path : {
           "/home/u/My Data/q.sqlite",
           "/home/u/\"quoted\" 'single'/q.sqlite",
           "/home/u/$HOME/`id`/q.sqlite",
           "/home/u/back\\slash\\/q.sqlite",
           "/home/u/100%/%u %f %%/q.sqlite",
           "/home/u/tab\there;semi=equals#hash/q.sqlite",
           "/home/u/all \" $ ` \\ % ' ; \\\"/q.sqlite",
       }) {
    const std::vector<std::string> arguments{"--db", path, "--user-db", path + "-user"};
    const AutostartEntry entry("/c/a.desktop", program, arguments);
    std::vector<std::string> expected{program};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    // Parsing undoes both levels of escaping, so the command must match the program followed by
    // the arguments, word for word.
    EXPECT_EQ(DesktopEntry::parse(entry.contents()).command, expected) << entry.contents();
  }
}

// With no file the item is disabled; enable() writes exactly contents() and the state becomes
// enabled.
TEST(AutostartEntryTest, StatesFollowTheFile) {
  TempDir dir;
  const fs::path path = dir / "config/autostart/app.quillmere.Quillmere.desktop";
  const AutostartEntry entry(path.string(), "/opt/Quillmere.app/Contents/MacOS/Quillmere");
  EXPECT_EQ(entry.state(), LoginItemState::disabled);
  entry.enable();
  EXPECT_EQ(entry.state(), LoginItemState::enabled);
  EXPECT_EQ(readFile(path), entry.contents());

  // Switched off by the user: enabling again leaves the user's choice.
  writeFile(path, "[Desktop Entry]\nType=Application\nHidden = true\n");
  EXPECT_EQ(entry.state(), LoginItemState::needsApproval);
  entry.enable();
  EXPECT_EQ(readFile(path), "[Desktop Entry]\nType=Application\nHidden = true\n");
  // Hidden in another group does not count.
  writeFile(path, "[Desktop Entry]\nType=Application\n[Desktop Action x]\nHidden=true\n");
  EXPECT_EQ(entry.state(), LoginItemState::enabled);

  // disable() deletes the file; a second call on a missing file must not throw.
  entry.disable();
  EXPECT_FALSE(fs::exists(path));
  entry.disable();  // nothing there: fine
  EXPECT_EQ(entry.state(), LoginItemState::disabled);
}

// Any program can put a FIFO or a device link in its place: reading the
// state never blocks on it.
TEST(AutostartEntryTest, AFifoInTheEntrysPlaceDoesNotBlock) {
  TempDir dir;
  const fs::path path = dir / "autostart/app.quillmere.Quillmere.desktop";
  fs::create_directories(path.parent_path());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // state() runs under a 60 second bound, so a read that blocks on the FIFO fails the test instead
  // of hanging it.
  const auto answer = testing_support::boundedRun(
      [&] {
        const AutostartEntry entry(path.string(), "/opt/Quillmere.app/Contents/MacOS/Quillmere");
        return std::to_string(static_cast<int>(entry.state()));
      },
      std::chrono::seconds(60));
  ASSERT_TRUE(answer) << "reading the login item's state blocked";
  // A FIFO standing in the entry's place reads as enabled.
  EXPECT_EQ(*answer, std::to_string(static_cast<int>(LoginItemState::enabled)));
}

// The config folder is made read-only, so the autostart folder cannot be created in it; the check
// runs unprivileged, because a privileged process would ignore the mode bits.
TEST(AutostartEntryTest, AFolderThatCannotBeWrittenMakesTheItemUnavailable) {
  TempDir dir;
  fs::create_directories(dir / "config");
  ::chmod((dir / "config").c_str(), 0555);
  ::chmod(dir.path().c_str(), 0755);
  const std::string path = (dir / "config/autostart/app.quillmere.Quillmere.desktop").string();
  const int status = testing_support::runUnprivileged([&] {
    const AutostartEntry entry(path, "/opt/Quillmere");
    // The exit codes tell the failures apart: 1 for the wrong state, 2 when enable() did not
    // throw, 3 when the message lacks the autostart folder's path followed by ": ".
    if (entry.state() != LoginItemState::unavailable) {
      return 1;
    }
    try {
      entry.enable();
      return 2;
    } catch (const std::runtime_error& error) {
      return std::string(error.what()).find((dir / "config/autostart").string() + ": ") == 0 ? 0 : 3;
    }
  });
  ::chmod((dir / "config").c_str(), 0755);
  EXPECT_EQ(status, 0);
}

}  // namespace autostart_entry_test
