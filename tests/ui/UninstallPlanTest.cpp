#include "ui/foundations/collector/UninstallPlan.h"

#include <gtest/gtest.h>

namespace uninstall_plan_test {

const std::string serviceLine = "The background collector: it stops and its systemd user service is removed.";

UninstallPlan folders(UninstallPlan plan) {
  plan.dataFolder = "/home/u/.local/share/Quillmere";
  plan.logFolder = "/home/u/.local/state/Quillmere";
  return plan;
}

// The sheet names only what is there: each installed piece gives its line,
// in a fixed order, and nothing installed says so above an empty list.
TEST(UninstallPlanTest, ListsOnlyTheInstalledPieces) {
  struct Case {
    const char* name;
    UninstallPlan plan;
    std::vector<std::string> lines;
  };
  UninstallPlan service;
  service.removesService = true;
  UninstallPlan loginItem;
  loginItem.removesLoginItem = true;
  UninstallPlan everything;
  everything.removesService = true;
  everything.removesLoginItem = true;
  everything.removesCommandLineLink = true;
  everything.guides = {"~/.claude/skills/quillmere/SKILL.md", "~/.codex/skills/quillmere/SKILL.md"};
  everything.removesLegacyAgent = true;
  UninstallPlan linkAndGuide;
  linkAndGuide.removesCommandLineLink = true;
  linkAndGuide.guides = {"~/.codex/skills/quillmere/SKILL.md"};
  const Case cases[] = {
      {"nothing installed", UninstallPlan{}, {}},
      {"the service alone", service, {serviceLine}},
      {"open at login alone", loginItem, {"Open at login."}},
      {"a link and a guide, no service", linkAndGuide,
       {"The quillmere command in ~/.local/bin.", "The agent guide at ~/.codex/skills/quillmere/SKILL.md."}},
      {"everything", everything,
       {serviceLine, "Open at login.", "The quillmere command in ~/.local/bin.",
        "The agent guide at ~/.claude/skills/quillmere/SKILL.md.",
        "The agent guide at ~/.codex/skills/quillmere/SKILL.md.", "The collector installed by the developer script."}},
  };
  for (const Case& c : cases) {
    const UninstallPlan plan = folders(c.plan);
    EXPECT_EQ(plan.items(false), c.lines) << c.name;
    EXPECT_EQ(plan.heading(false),
              c.lines.empty() ? "Nothing of Quillmere is installed besides the app itself." : "This removes:")
        << c.name;
    // Deleting the data adds its folders last, so the list is never empty.
    std::vector<std::string> deleting = c.lines;
    deleting.push_back("Recorded history, statuses and notes: /home/u/.local/share/Quillmere goes to the Trash.");
    deleting.push_back("The collector's log: /home/u/.local/state/Quillmere goes to the Trash.");
    EXPECT_EQ(plan.items(true), deleting) << c.name;
    EXPECT_EQ(plan.heading(true), "This removes:") << c.name;
  }
}

// The log folder is there only once the service has logged; a collector run
// in a terminal logs there instead.
TEST(UninstallPlanTest, TheLogIsNamedOnlyWhereItsFolderIsThere) {
  UninstallPlan plan = folders(UninstallPlan{});
  EXPECT_EQ(plan.deleteDataTitle(), "Also move recorded history and the log to the Trash");
  EXPECT_EQ(plan.closingNote(false),
            "Recorded history stays in /home/u/.local/share/Quillmere and the log in /home/u/.local/state/Quillmere; "
            "installing Quillmere again picks them up. Then move Quillmere itself to the Trash.");
  EXPECT_EQ(plan.closingNote(true), "Then move Quillmere itself to the Trash.");

  plan.logFolder.reset();
  EXPECT_EQ(plan.items(true), (std::vector<std::string>{
                                  "Recorded history, statuses and notes: /home/u/.local/share/Quillmere goes to the "
                                  "Trash."}));
  EXPECT_EQ(plan.deleteDataTitle(), "Also move recorded history to the Trash");
  EXPECT_EQ(plan.closingNote(false),
            "Recorded history stays in /home/u/.local/share/Quillmere; installing Quillmere again picks it up. Then "
            "move Quillmere itself to the Trash.");
  EXPECT_EQ(plan.closingNote(true), "Then move Quillmere itself to the Trash.");
}

}  // namespace uninstall_plan_test
