#include "ui/foundations/collector/UninstallPlan.h"

#include <gtest/gtest.h>

namespace {

TEST(UninstallPlanTest, NothingToRemoveKeepingDataListsTwoItems) {
  UninstallPlan plan;
  plan.dataFolder = "/home/u/Library/Application Support/Quillmere";
  plan.logFolder = "/home/u/Library/Logs/Quillmere";
  EXPECT_EQ(plan.items(false),
            (std::vector<std::string>{"The background collector: it stops and its systemd user service is removed.",
                                      "Open at login."}));
  EXPECT_EQ(plan.closingNote(false),
            "Recorded history stays in /home/u/Library/Application Support/Quillmere and the log in "
            "/home/u/Library/Logs/Quillmere; installing Quillmere again picks them up. Then move Quillmere itself to "
            "the Trash.");
  EXPECT_EQ(plan.closingNote(true), "Then move Quillmere itself to the Trash.");
}

TEST(UninstallPlanTest, EverythingDeletingDataListsGuidesInOrderAndTheTrashLast) {
  UninstallPlan plan;
  plan.removesCommandLineLink = true;
  plan.guides = {"~/.claude/skills/quillmere/SKILL.md", "~/.codex/skills/quillmere/SKILL.md"};
  plan.removesLegacyAgent = true;
  plan.dataFolder = "/d/Quillmere";
  plan.logFolder = "/l/Quillmere";
  EXPECT_EQ(
      plan.items(true),
      (std::vector<std::string>{
          "The background collector: it stops and its systemd user service is removed.", "Open at login.",
          "The quillmere command in ~/.local/bin.", "The agent guide at ~/.claude/skills/quillmere/SKILL.md.",
          "The agent guide at ~/.codex/skills/quillmere/SKILL.md.", "The collector installed by the developer script.",
          "Recorded history, statuses and notes: /d/Quillmere goes to the Trash.",
          "The collector's log: /l/Quillmere goes to the Trash."}));
  EXPECT_EQ(plan.items(false).size(), 6u);
}

}  // namespace
