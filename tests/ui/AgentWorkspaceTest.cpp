#include "ui/foundations/agent/AgentWorkspace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace agent_workspace_test {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Gives a file or folder to the unprivileged user, as a permission test's
// child runs (tests run as root).
void giveToUnprivileged(const fs::path& path) {
  ASSERT_EQ(::chown(path.c_str(), testing_support::unprivilegedUserID, testing_support::unprivilegedUserID), 0);
}

TEST(AgentWorkspaceTest, InstructionsAreTheGoldenText) {
  EXPECT_EQ(AgentWorkspace::marker, "<!-- quillmere-agent-workspace v1 -->");
  EXPECT_EQ(AgentWorkspace::instructions, readFile(testing_support::fixturePath("ui/AGENT-WORKSPACE.md")));
}

TEST(AgentWorkspaceTest, FolderIsAgentBesideTheDatabase) {
  EXPECT_EQ(AgentWorkspace::folder("/home/al/Library/Application Support/Quillmere/quillmere.sqlite"),
            "/home/al/Library/Application Support/Quillmere/Agent");
  EXPECT_EQ(AgentWorkspace::folder("/data/user.sqlite"), "/data/Agent");
}

TEST(AgentWorkspaceTest, PrepareCreatesPrivateFoldersAndBothFiles) {
  TempDir temp;
  const fs::path folder = temp / "a/b/Agent";
  const mode_t previous = ::umask(022);
  AgentWorkspace::prepare(folder.string());
  ::umask(previous);
  EXPECT_EQ(modeOf(temp / "a"), 0700u);
  EXPECT_EQ(modeOf(folder), 0700u);
  const std::string golden = readFile(testing_support::fixturePath("ui/AGENT-WORKSPACE.md"));
  EXPECT_EQ(readFile(folder / "CLAUDE.md"), golden);
  EXPECT_EQ(readFile(folder / "AGENTS.md"), golden);
  // Written for the user alone, whatever the umask lets through.
  EXPECT_EQ(modeOf(folder / "CLAUDE.md"), 0600u);
  EXPECT_EQ(modeOf(folder / "AGENTS.md"), 0600u);
  // Nothing else is left in the folder (no temporary files).
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
  // A second run changes nothing.
  AgentWorkspace::prepare(folder.string());
  EXPECT_EQ(readFile(folder / "CLAUDE.md"), golden);
}

TEST(AgentWorkspaceTest, OnlyTheAppsOtherFilesAreRewritten) {
  TempDir temp;
  const fs::path folder = temp / "Agent";
  const std::string golden = AgentWorkspace::instructions;
  // Each file was written by hand or by an earlier version with mode 0644:
  // the app's own (by the marker) hold these instructions or are rewritten,
  // and become 0600; the user's keep theirs.
  struct Case {
    std::string name;
    std::string existing;
    bool rewritten;
    mode_t mode;
  };
  const std::vector<Case> table{
      {"user heading", "# Mine\n\nmy notes\n", false, 0644},
      {"older version", "<!-- quillmere-agent-workspace v0 -->\nold\n", true, 0600},
      {"later version number", "<!-- quillmere-agent-workspace v10 -->\nnewer\n", true, 0600},
      {"current version", AgentWorkspace::instructions, false, 0600},
      // The app's file names the databases its commands reach: one it
      // wrote for others, or that was edited, says what is not so here.
      {"current version, edited", AgentWorkspace::marker + "\nedited by hand\n", true, 0600},
      {"current version, other databases", AgentWorkspace::instructionsFor({"/elsewhere/q.sqlite"}), true, 0600},
      {"marker later in the file", "# Mine\n<!-- quillmere-agent-workspace v0 -->\n", false, 0644},
      // Latin-1 after an old marker: not UTF-8, so not the app's to touch.
      {"Latin-1 text", "<!-- quillmere-agent-workspace v0 -->\ncaf\xE9\n", false, 0644},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    writeFile(folder / "CLAUDE.md", c.existing);
    ::chmod((folder / "CLAUDE.md").c_str(), 0644);
    fs::remove(folder / "AGENTS.md");
    AgentWorkspace::prepare(folder.string());
    EXPECT_EQ(readFile(folder / "CLAUDE.md"), c.rewritten ? golden : c.existing);
    EXPECT_EQ(modeOf(folder / "CLAUDE.md"), c.mode);
    EXPECT_EQ(readFile(folder / "AGENTS.md"), golden);
  }
}

// Where the app reads another database or keeps its notes elsewhere, the
// instructions' commands name them as the prompt's do, with the lines that
// ask for them on every command before the closing line; the folder follows
// the databases the app was last given.
TEST(AgentWorkspaceTest, TheInstructionsNameTheDatabasesTheAppReads) {
  const AgentDatabases databases{"/data/it's here.sqlite", "/notes/user\n.sqlite"};
  const std::string db = " --db '/data/it'\\''s here.sqlite'";
  const std::string notes = "QUILLMERE_USER_DB='/notes/user\n.sqlite'";
  const std::string expected =
      AgentWorkspace::marker +
      "\n# Quillmere\n\n"
      "Quillmere opened this folder for you. It records what uses this computer's CPU, energy, memory and disk, and "
      "its rules turn that into findings.\n\n"
      "- Start with `" + notes + " quillmere agent-guide" + db +
      "`: it explains what is measured and how to read findings.\n"
      "- `" + notes + " quillmere findings --json" + db + "` lists them; `" + notes + " quillmere finding <id> --json" +
      db + "` has one in full.\n"
      "- The causes are usually outside this folder: in the person's projects, scripts, apps and settings. Read them "
      "by absolute path. Ask before changing anything.\n"
      "- When you are done, leave a note on each finding you worked on: `" + notes +
      " quillmere note <id> \"<what you found and changed>\" --author <your name>" + db + "`.\n\n"
      "Pass --db '/data/it'\\''s here.sqlite' to every quillmere command.\n\n"
      "Put " + notes + " before every quillmere command: the Quillmere app keeps its notes there.\n\n"
      "This folder holds nothing else; Quillmere rewrites this file when it changes.\n";
  EXPECT_EQ(AgentWorkspace::instructionsFor(databases), expected);
  EXPECT_EQ(AgentWorkspace::instructionsFor({}), AgentWorkspace::instructions);

  TempDir temp;
  const fs::path folder = temp / "Agent";
  AgentWorkspace::prepare(folder.string(), databases);
  for (const char* name : {"CLAUDE.md", "AGENTS.md"}) {
    EXPECT_EQ(readFile(folder / name), expected) << name;
  }
  AgentWorkspace::prepare(folder.string());
  for (const char* name : {"CLAUDE.md", "AGENTS.md"}) {
    EXPECT_EQ(readFile(folder / name), AgentWorkspace::instructions) << name;
  }
}

TEST(AgentWorkspaceTest, OtherThingsInPlaceOfTheFilesStay) {
  TempDir temp;
  const fs::path folder = temp / "Agent";
  fs::create_directories(folder / "CLAUDE.md");
  writeFile(temp / "elsewhere.md", "<!-- quillmere-agent-workspace v0 -->\n");
  fs::create_symlink(temp / "elsewhere.md", folder / "AGENTS.md");
  AgentWorkspace::prepare(folder.string());
  EXPECT_TRUE(fs::is_directory(folder / "CLAUDE.md"));
  EXPECT_TRUE(fs::is_symlink(folder / "AGENTS.md"));
  EXPECT_EQ(readFile(temp / "elsewhere.md"), "<!-- quillmere-agent-workspace v0 -->\n");

  // A link in place of the folder, here to one anyone may write: refused,
  // and nothing is written through it.
  const fs::path shared = temp / "shared";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::all);
  fs::create_directory_symlink(shared, temp / "Linked");
  try {
    AgentWorkspace::prepare((temp / "Linked").string());
    ADD_FAILURE() << "a linked folder was prepared";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.code(), std::error_code(ELOOP, std::generic_category()));
    EXPECT_NE(std::string(error.what()).find("the agent folder is a symbolic link; nothing is written through it"),
              std::string::npos)
        << error.what();
  }
  EXPECT_TRUE(fs::is_empty(shared));
}

TEST(AgentWorkspaceTest, AnUnreadableFileStaysAndFailuresAreThrown) {
  TempDir temp;
  const fs::path folder = temp / "Agent";
  fs::create_directories(folder);
  ::chmod(temp.path().c_str(), 0777);
  giveToUnprivileged(folder);
  const std::string old = "<!-- quillmere-agent-workspace v0 -->\nold\n";
  writeFile(folder / "AGENTS.md", old);
  ::chmod((folder / "AGENTS.md").c_str(), 0200);
  giveToUnprivileged(folder / "AGENTS.md");
  const int status = testing_support::runUnprivileged([&] {
    try {
      AgentWorkspace::prepare(folder.string());
    } catch (...) {
      return 1;
    }
    return 0;
  });
  EXPECT_EQ(status, 0);
  ::chmod((folder / "AGENTS.md").c_str(), 0600);
  EXPECT_EQ(readFile(folder / "AGENTS.md"), old);
  EXPECT_EQ(readFile(folder / "CLAUDE.md"), AgentWorkspace::instructions);

  // A folder that cannot be created: the error comes out and nothing is written.
  writeFile(temp / "file", "x");
  EXPECT_THROW(AgentWorkspace::prepare((temp / "file/Agent").string()), fs::filesystem_error);
  // A file that cannot be written: thrown, and AGENTS.md is not attempted.
  const fs::path locked = temp / "Locked";
  fs::create_directories(locked);
  ::chmod(locked.c_str(), 0555);
  giveToUnprivileged(locked);
  const int lockedStatus = testing_support::runUnprivileged([&] {
    try {
      AgentWorkspace::prepare(locked.string());
      return 1;
    } catch (const fs::filesystem_error&) {
      return fs::exists(locked / "AGENTS.md") ? 2 : 0;
    }
  });
  EXPECT_EQ(lockedStatus, 0);
}

// A folder another user made first where the Agent folder goes (as in a
// shared sticky folder), or an instruction file of another user in ours, or
// another user's link in place of either (to a folder or file of the
// user's), is refused with nothing written, and the reason says whose it is.
TEST(AgentWorkspaceTest, AnotherUsersFolderOrFileIsRefused) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root may give a file to another user";
  }
  const std::string older = "<!-- quillmere-agent-workspace v0 -->\n";
  struct Case {
    const char* name;
    // The file or folder below the Agent folder that another user owns.
    const char* theirs;
    // Whether it is their link to a folder or file of the user's.
    bool link = false;
  };
  for (const Case& c : {Case{"folder", ""}, Case{"CLAUDE.md", "CLAUDE.md"}, Case{"AGENTS.md", "AGENTS.md"},
                        Case{"link as the folder", "", true}, Case{"link as CLAUDE.md", "CLAUDE.md", true}}) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    const fs::path folder = temp / "Agent";
    // What another user owns, and the file or folder the case puts there or
    // their link leads to.
    const fs::path theirs = *c.theirs != '\0' ? folder / c.theirs : folder;
    const fs::path made = c.link ? temp / "mine" : theirs;
    fs::create_directories(c.link && *c.theirs == '\0' ? made : folder);
    ::chmod(folder.c_str(), 0777);
    if (*c.theirs != '\0') {
      writeFile(made, older);
      ::chmod(made.c_str(), 0666);
    }
    if (c.link) {
      fs::create_symlink(made, theirs);
      ASSERT_EQ(::lchown(theirs.c_str(), testing_support::unprivilegedUserID, testing_support::unprivilegedUserID), 0);
    } else {
      giveToUnprivileged(theirs);
    }
    try {
      AgentWorkspace::prepare(folder.string());
      ADD_FAILURE() << "another user's file or folder was written";
    } catch (const std::exception& error) {
      EXPECT_EQ(AgentWorkspace::failureReason(error), "another user's");
      EXPECT_NE(std::string(error.what()).find("another user (uid 65534); Quillmere writes only the files of the user"),
                std::string::npos)
          << error.what();
    }
    if (*c.theirs != '\0') {
      EXPECT_EQ(readFile(made), older);
    }
    EXPECT_FALSE(fs::exists(folder / "CLAUDE.md") && readFile(folder / "CLAUDE.md") == AgentWorkspace::instructions);
    EXPECT_FALSE(fs::exists(temp / "mine" / "CLAUDE.md"));
  }
}

}  // namespace agent_workspace_test
