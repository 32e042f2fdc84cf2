/*
 * Tests AgentGuideFile, which writes a fixed guide for each of two coding agents under the user's
 * home and removes it again. A guide counts as the app's when it contains the marker text. A file
 * without the marker, or one the app cannot read, is reported as occupied, and both install and
 * remove leave it untouched. Removal also deletes the guide's folder when nothing else is left in
 * it.
 */
#include "ui/foundations/agent/AgentGuideFile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/CollectorFileError.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace agent_guide_file_test {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
using State = AgentGuideFile::State;

// Paths sit under the given home, and the display path writes the home as ~.
TEST(AgentGuideFileTest, AgentsAndPaths) {
  const auto guides = AgentGuideFile::all("/home/me");
  ASSERT_EQ(guides.size(), 2u);
  EXPECT_EQ(guides[0].id(), "claudeCode");
  EXPECT_EQ(AgentGuideFile::displayName(guides[0].agent), "Claude Code");
  EXPECT_EQ(guides[0].path(), "/home/me/.claude/skills/quillmere/SKILL.md");
  EXPECT_EQ(guides[0].displayPath(), "~/.claude/skills/quillmere/SKILL.md");
  EXPECT_EQ(guides[1].id(), "codex");
  EXPECT_EQ(AgentGuideFile::displayName(guides[1].agent), "Codex");
  EXPECT_EQ(guides[1].path(), "/home/me/.codex/skills/quillmere/SKILL.md");
  EXPECT_EQ(guides[1].displayPath(), "~/.codex/skills/quillmere/SKILL.md");
}

// The installed text must match the fixture file byte for byte.
TEST(AgentGuideFileTest, ContentIsTheGoldenGuide) {
  EXPECT_EQ(AgentGuideFile::content, readFile(testing_support::fixturePath("ui/SKILL.md")));
}

TEST(AgentGuideFileTest, InstallStatesAndRemove) {
  TempDir home;
  const AgentGuideFile guide{AgentGuideFile::Agent::codex, home.path().string()};
  EXPECT_FALSE(guide.agentFolderExists());
  EXPECT_EQ(guide.state(), State::notInstalled);
  guide.install();
  EXPECT_TRUE(guide.agentFolderExists());
  EXPECT_EQ(guide.state(), State::installed);
  EXPECT_EQ(readFile(guide.path()), AgentGuideFile::content);
  // Nothing but the guide is left in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(home / ".codex/skills/quillmere"), fs::directory_iterator()), 1);

  // An older guide of the app's, its marker in the middle, is replaced.
  writeFile(guide.path(), "# An older guide\n" + AgentGuideFile::marker + "\nold text\n");
  // The marker anywhere in the file is enough for the file to count as installed, and install
  // overwrites the older text.
  EXPECT_EQ(guide.state(), State::installed);
  guide.install();
  EXPECT_EQ(readFile(guide.path()), AgentGuideFile::content);

  guide.remove();
  EXPECT_FALSE(fs::exists(home / ".codex/skills/quillmere"));
  EXPECT_TRUE(fs::exists(home / ".codex/skills"));
  // A second remove, with nothing left to delete, must not throw.
  guide.remove();

  // A folder with other files keeps them.
  guide.install();
  writeFile(home / ".codex/skills/quillmere/notes.md", "mine");
  guide.remove();
  EXPECT_FALSE(fs::exists(guide.path()));
  EXPECT_EQ(readFile(home / ".codex/skills/quillmere/notes.md"), "mine");
}

TEST(AgentGuideFileTest, LeavesTheUsersGuideAlone) {
  TempDir home;
  const AgentGuideFile guide{AgentGuideFile::Agent::claudeCode, home.path().string()};
  const std::string own = "---\nname: quillmere\n---\nMy own notes \xFF\n";
  writeFile(guide.path(), own);
  // Without the marker the file is occupied: install throws with the display path in its message,
  // and remove keeps the file.
  EXPECT_EQ(guide.state(), State::occupied);
  try {
    guide.install();
    ADD_FAILURE() << "installed over the user's file";
  } catch (const CollectorFileError& error) {
    EXPECT_EQ(error.description(),
              "~/.claude/skills/quillmere/SKILL.md exists and was not written by Quillmere; it was left alone.");
  }
  guide.remove();
  EXPECT_EQ(readFile(guide.path()), own);
}

// A guide the app cannot read may be anyone's: it stays, for install and remove.
TEST(AgentGuideFileTest, AnUnreadableGuideStays) {
  TempDir home;
  fs::permissions(home.path(), fs::perms::all);
  const AgentGuideFile guide{AgentGuideFile::Agent::claudeCode, home.path().string()};
  writeFile(guide.path(), AgentGuideFile::marker);
  for (const fs::path& folder : {home / ".claude", home / ".claude/skills", home / ".claude/skills/quillmere"}) {
    ::chown(folder.c_str(), testing_support::unprivilegedUserID, testing_support::unprivilegedUserID);
  }
  ::chmod(guide.path().c_str(), 0200);
  // The folders belong to the unprivileged user, but the guide is write-only, so that user cannot
  // read it. The guide must read as occupied (status 1 otherwise), make install throw (status 2
  // otherwise) and survive remove.
  const int status = testing_support::runUnprivileged([&] {
    if (guide.state() != State::occupied) {
      return 1;
    }
    try {
      guide.install();
      return 2;
    } catch (const CollectorFileError&) {
    }
    guide.remove();
    return 0;
  });
  EXPECT_EQ(status, 0);
  ::chmod(guide.path().c_str(), 0644);
  // The file still holds only the marker, so neither install nor remove changed it.
  EXPECT_EQ(readFile(guide.path()), AgentGuideFile::marker);
}

}  // namespace agent_guide_file_test
