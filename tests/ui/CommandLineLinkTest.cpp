/*
 * Tests CommandLineLink, which links the command-line tool into a bin folder under the home
 * folder. It checks the commands and PATH hint shown for doing this by hand, the state read from
 * what sits at the link path, and install and remove against real files in a temporary folder. A
 * fixture writes a small shell script as the tool and makes the link for a home inside that
 * folder; its helpers plant a symbolic link at the link path or read one back. Another test runs
 * ShellQuoting's double-quote form through /bin/sh to show each path comes back intact.
 */
#include "ui/foundations/collector/CommandLineLink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "desktop/CollectorFileError.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "ui/foundations/text/ShellQuoting.h"

namespace command_line_link_test {

namespace fs = std::filesystem;
using testing_support::TempDir;
using Kind = CommandLineLink::State::Kind;

// make puts the directory at .local/bin under the home and the link path adds the tool's name.
// Home-relative paths in the shown commands start with ~.
TEST(CommandLineLinkTest, ManualCommandAndPathHint) {
  const auto link = CommandLineLink::make("/Applications/Quillmere.app/Contents/Helpers/quillmere", "/Users/me");
  EXPECT_EQ(link.directory, "/Users/me/.local/bin");
  EXPECT_EQ(link.linkPath(), "/Users/me/.local/bin/quillmere");
  EXPECT_EQ(link.manualCommand(),
            "mkdir -p ~/.local/bin && ln -sT '/Applications/Quillmere.app/Contents/Helpers/quillmere' "
            "~/.local/bin/quillmere");
  EXPECT_EQ(link.pathHint(), "export PATH=\"$HOME/.local/bin:$PATH\"");

  // Only the part after the home folder is quoted.
  const auto blank = CommandLineLink::make("/Users/Jo Doe/Apps/It's.app/Contents/Helpers/quillmere", "/Users/Jo Doe");
  // The target is quoted whole even under the home; its apostrophe is written as '\'' (close the
  // quote, an escaped quote, reopen).
  EXPECT_EQ(blank.manualCommand(),
            "mkdir -p ~/.local/bin && ln -sT '/Users/Jo Doe/Apps/It'\\''s.app/Contents/Helpers/quillmere' "
            "~/.local/bin/quillmere");

  CommandLineLink elsewhere = link;
  elsewhere.directory = "/opt/tools";
  // A directory outside the home is written as a quoted absolute path in both mkdir and ln, and
  // the PATH hint names it as it is.
  EXPECT_EQ(elsewhere.manualCommand(),
            "mkdir -p '/opt/tools' && ln -sT '/Applications/Quillmere.app/Contents/Helpers/quillmere' "
            "'/opt/tools/quillmere'");
  EXPECT_EQ(elsewhere.pathHint(), "export PATH=\"/opt/tools:$PATH\"");
  // /Users/me2 starts with the text /Users/me but is not inside that folder, so the hint keeps the
  // full path rather than $HOME.
  elsewhere.directory = "/Users/me2/bin";
  EXPECT_EQ(elsewhere.pathHint(), "export PATH=\"/Users/me2/bin:$PATH\"");
  elsewhere.directory = "/Users/me/my bin";
  // Inside the home, only the part after ~/ is quoted, and only when needed. A space forces
  // quotes, while the next name's characters are left bare.
  EXPECT_EQ(elsewhere.manualCommand(),
            "mkdir -p ~/'my bin' && ln -sT '/Applications/Quillmere.app/Contents/Helpers/quillmere' "
            "~/'my bin/quillmere'");
  elsewhere.directory = "/Users/me/b\xC3\xBC" "cher_2.0-x";
  EXPECT_EQ(elsewhere.manualCommand(),
            "mkdir -p ~/b\xC3\xBC" "cher_2.0-x && ln -sT '/Applications/Quillmere.app/Contents/Helpers/quillmere' "
            "~/b\xC3\xBC" "cher_2.0-x/quillmere");
}

// A path for double quotes names the home as "$HOME" and escapes what a
// shell would expand: "printf %s" of it in double quotes gives the path back.
TEST(CommandLineLinkTest, PathsForDoubleQuotesComeBackWholeThroughTheShell) {
  struct Case {
    std::string path;
    std::string written;
  };
  const std::string home = "/Users/me";
  // Double quotes leave ' alone but act on ", $, ` and \, so only those four get a backslash.
  // ~me/q stays as it is because a tilde is not expanded inside double quotes.
  const Case cases[] = {
      {"/Users/me/.local/bin/quillmere", "$HOME/.local/bin/quillmere"},
      {"/Users/me", "$HOME"},
      {"/Users/me2/bin", "/Users/me2/bin"},
      {"/opt/Quillmere.app/Contents/Helpers/quillmere", "/opt/Quillmere.app/Contents/Helpers/quillmere"},
      {"/Users/me/Apps/\"Q\" $HOME `id` \\ it's.app", "$HOME/Apps/\\\"Q\\\" \\$HOME \\`id\\` \\\\ it's.app"},
      {"~me/q", "~me/q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string written = ShellQuoting::forDoubleQuotes(c.path, home);
    EXPECT_EQ(written, c.written);
    // The shell gets only HOME and PATH, so $HOME in the written form expands to the test's home
    // and the printed text must equal the original path.
    const testing_support::ChildProcess::Result shell = testing_support::ChildProcess::run(
        {{"/bin/sh", "-c", "printf %s \"" + written + "\""}, {"HOME=" + home, "PATH=/usr/bin:/bin"}, {}},
        std::chrono::seconds(30));
    EXPECT_EQ(shell.status, 0);
    EXPECT_EQ(shell.output, c.path);
  }
}

// Writes an executable script; the link's tests stand it in for the tool
// (the Settings window's test links the real one).
void writeScript(const fs::path& path, const std::string& body) {
  // Setting owner rwx and group r-x lets /bin/sh run the file through its shebang line.
  testing_support::writeFile(path, "#!/bin/sh\n" + body + "\n");
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

class CommandLineLinkFiles : public ::testing::Test {
 protected:
  // The tool answers with a version line; the home is a folder inside the temporary folder, so the
  // link lands in dir/home/.local/bin.
  CommandLineLinkFiles() {
    writeScript(dir / "This.app/Contents/Helpers/quillmere", "echo quillmere 0.1.6");
    link = CommandLineLink::make((dir / "This.app/Contents/Helpers/quillmere").string(), (dir / "home").string());
  }

  // Puts a symbolic link with this destination at the link path.
  void linkTo(const std::string& destination) {
    fs::create_directories(link.directory);
    // Removing first lets a test re-point the link. fs::remove deletes the link itself, never its
    // destination, and does nothing when the path is absent.
    fs::remove(link.linkPath());
    fs::create_symlink(destination, link.linkPath());
  }

  // read_symlink throws when the link path is not a symbolic link, so this is called only after a
  // link exists.
  std::string destination() const { return fs::read_symlink(link.linkPath()).string(); }

  TempDir dir;
  CommandLineLink link;
};

TEST_F(CommandLineLinkFiles, States) {
  // A real file that is not the tool, later used as a link destination that must count as
  // occupied.
  testing_support::writeFile(dir / "usr/bin/quillmere", "someone else's tool");
  EXPECT_EQ(link.state(), (CommandLineLink::State{Kind::missing, {}}));
  EXPECT_EQ(link.runnablePath(), link.target);
  linkTo(link.target);
  EXPECT_EQ(link.state(), (CommandLineLink::State{Kind::installed, {}}));
  EXPECT_EQ(link.runnablePath(), link.linkPath());
  struct Case {
    std::string destination;
    CommandLineLink::State state;
  };
  const std::string otherCopy = "/Applications/Quillmere.app/Contents/Helpers/quillmere";
  const std::string olderBin = (dir / "opt/Quillmere/bin/quillmere").string();
  const std::string gone = (dir / "deleted/quillmere").string();
  // The three replaceable destinations are paths the test never creates, and the state carries the
  // old destination. A link to the existing foreign file is occupied even when relative: from
  // dir/home/.local/bin, ../../../usr/bin/quillmere resolves to dir/usr/bin/quillmere.
  const Case cases[] = {
      {otherCopy, {Kind::replaceable, otherCopy}},
      {olderBin, {Kind::replaceable, olderBin}},
      {gone, {Kind::replaceable, gone}},
      {(dir / "usr/bin/quillmere").string(), {Kind::occupied, {}}},
      {"../../../usr/bin/quillmere", {Kind::occupied, {}}},
  };
  for (const Case& c : cases) {
    linkTo(c.destination);
    EXPECT_EQ(link.state(), c.state) << c.destination;
    // Only a link to this copy's tool is named as the tool to run.
    EXPECT_EQ(link.runnablePath(), link.target) << c.destination;
  }
  fs::remove(link.linkPath());
  // A directory in the link's place is occupied as well.
  fs::create_directory(link.linkPath());
  EXPECT_EQ(link.state().kind, Kind::occupied);
}

TEST_F(CommandLineLinkFiles, InstallAndRemove) {
  // A second install leaves the link installed, and a second remove does not fail. Remove deletes
  // only the link, never its directory.
  link.install();
  EXPECT_EQ(destination(), link.target);
  link.install();
  EXPECT_EQ(link.state().kind, Kind::installed);
  link.remove();
  EXPECT_FALSE(fs::exists(fs::symlink_status(link.linkPath())));
  EXPECT_TRUE(fs::is_directory(link.directory));
  link.remove();

  // Another copy's link is replaced with one to this copy.
  linkTo("/Applications/Quillmere.app/Contents/Helpers/quillmere");
  link.install();
  EXPECT_EQ(destination(), link.target);

  // A dangling link is removed.
  linkTo((dir / "deleted/quillmere").string());
  link.remove();
  EXPECT_FALSE(fs::exists(fs::symlink_status(link.linkPath())));
}

TEST_F(CommandLineLinkFiles, LeavesTheUsersFilesAlone) {
  testing_support::writeFile(dir / "usr/bin/quillmere", "someone else's tool");
  const std::string message = "~/.local/bin/quillmere exists and is not Quillmere's; remove it first.";
  linkTo((dir / "usr/bin/quillmere").string());
  // The catch checks the message and rethrows, so EXPECT_THROW still sees a CollectorFileError.
  EXPECT_THROW(
      try { link.install(); } catch (const CollectorFileError& error) {
        EXPECT_EQ(error.description(), message);
        throw;
      },
      CollectorFileError);
  // remove leaves a link to a foreign file untouched, and further down a plain file too.
  link.remove();
  EXPECT_EQ(destination(), (dir / "usr/bin/quillmere").string());

  fs::remove(link.linkPath());
  testing_support::writeFile(link.linkPath(), "#!/bin/sh\n");
  EXPECT_THROW(link.install(), CollectorFileError);
  link.remove();
  EXPECT_EQ(testing_support::readFile(link.linkPath()), "#!/bin/sh\n");
}

// The link is made, and counts as installed, only for a tool that is there
// and runs; otherwise nothing changes and the error says why.
TEST_F(CommandLineLinkFiles, OnlyAToolThatRunsIsLinked) {
  const fs::path tool = link.target;
  linkTo(link.target);
  struct Case {
    std::string name;
    std::function<void()> prepare;
    std::string message;
  };
  const std::string shown = (dir / "This.app/Contents/Helpers/quillmere").string();
  // Cases run in order: the first deletes the tool, and the second writes it back as a
  // non-executable data file. Both give the same message while the link to the tool stays.
  const Case cases[] = {
      {"missing", [&] { fs::remove(tool); },
       "This copy of Quillmere has no command-line tool at " + shown + "; nothing was linked."},
      {"not executable",
       [&] {
         testing_support::writeFile(tool, "data");
         fs::permissions(tool, fs::perms::owner_read | fs::perms::owner_write);
       },
       "This copy of Quillmere has no command-line tool at " + shown + "; nothing was linked."},
  };
  for (const Case& c : cases) {
    c.prepare();
    // The old link to this copy's tool stays, but no longer counts as installed.
    EXPECT_EQ(link.state(), (CommandLineLink::State{Kind::replaceable, link.target})) << c.name;
    EXPECT_THROW(
        try { link.install(); } catch (const CollectorFileError& error) {
          EXPECT_EQ(error.description(), c.message) << c.name;
          throw;
        },
        CollectorFileError)
        << c.name;
    EXPECT_EQ(destination(), link.target) << c.name;
  }
  // A tool that fails to answer --version is not linked either.
  writeScript(tool, "exit 3");
  // The link is removed first so the check below shows that a failed run creates none.
  fs::remove(link.linkPath());
  EXPECT_THROW(
      try { link.install(); } catch (const CollectorFileError& error) {
        EXPECT_EQ(error.description(),
                  "The command-line tool at " + shown + " does not run (it ended with status 3); nothing was linked.");
        throw;
      },
      CollectorFileError);
  EXPECT_FALSE(fs::exists(fs::symlink_status(link.linkPath())));

  // Restoring the working script is enough for install to succeed again.
  writeScript(tool, "echo quillmere 0.1.6");
  link.install();
  EXPECT_EQ(link.state().kind, Kind::installed);
}

}  // namespace command_line_link_test
