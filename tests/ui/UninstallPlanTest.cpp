#include "ui/foundations/collector/UninstallPlan.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "ui/foundations/collector/DataTrashing.h"
#include "ui/foundations/collector/QuillmereDatabases.h"
#include "ui/foundations/services/FileManager.h"

namespace uninstall_plan_test {

const std::string serviceLine = "The background collector: it stops and its systemd user service is removed.";

UninstallPlan folders(UninstallPlan plan) {
  plan.dataFolder = "/home/u/.local/share/Quillmere";
  plan.trashesDataFolder = true;
  plan.logFolder = "/home/u/.local/state/Quillmere";
  plan.trashesLogFolder = true;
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

// Kept, the history stays where it is, and so do the statuses and notes the
// app reads: the note names their file where it lies outside the data folder.
TEST(UninstallPlanTest, TheClosingNoteNamesTheNotesFileWhereItLiesApart) {
  const std::string then = "Then move Quillmere itself to the Trash.";
  struct Case {
    const char* name;
    std::string notes;
    bool log;
    std::string note;
  };
  const Case cases[] = {
      {"beside the database", "", false,
       "Recorded history stays in /home/u/work; installing Quillmere again picks it up. " + then},
      {"beside it by another name", "/home/u/work/n.sqlite", true,
       "Recorded history stays in /home/u/work and the log in /home/u/.local/state/Quillmere; installing Quillmere "
       "again picks them up. " + then},
      {"in another folder", "/home/u/notes/n.sqlite", false,
       "Recorded history stays in /home/u/work and statuses and notes in /home/u/notes/n.sqlite; installing "
       "Quillmere again picks them up. " + then},
      {"in another folder, with the log", "/home/u/notes/n.sqlite", true,
       "Recorded history stays in /home/u/work, statuses and notes in /home/u/notes/n.sqlite and the log in "
       "/home/u/.local/state/Quillmere; installing Quillmere again picks them up. " + then},
  };
  for (const Case& c : cases) {
    UninstallPlan plan;
    plan.databasePath = "/home/u/work/q.sqlite";
    plan.dataFolder = "/home/u/work";
    plan.userStatePath = c.notes;
    if (c.log) {
      plan.logFolder = "/home/u/.local/state/Quillmere";
    }
    EXPECT_EQ(plan.closingNote(false), c.note) << c.name;
    EXPECT_EQ(plan.closingNote(true), then) << c.name;
  }
}

// Kept, the note names only what of Quillmere's stays: beside another
// program's database there is no history of Quillmere's, only the notes
// file where it is Quillmere's.
TEST(UninstallPlanTest, TheClosingNoteNamesNoHistoryWhereTheDatabaseIsNotQuillmeres) {
  const std::string then = "Then move Quillmere itself to the Trash.";
  const std::string notOurs = "/home/u/docs/recipes.db is not a Quillmere database and stays as it is. ";
  struct Case {
    const char* name;
    std::vector<std::string> files;
    bool log;
    std::string note;
  };
  const Case cases[] = {
      {"nothing of Quillmere's", {}, false, notOurs + then},
      {"the log elsewhere", {}, true,
       "The log stays in /home/u/.local/state/Quillmere; installing Quillmere again picks it up. " + notOurs + then},
      {"Quillmere's notes beside it", {"/home/u/docs/user.sqlite", "/home/u/docs/user.sqlite-wal"}, true,
       "Statuses and notes stay in /home/u/docs/user.sqlite and the log in /home/u/.local/state/Quillmere; "
       "installing Quillmere again picks them up. " + notOurs + then},
  };
  for (const Case& c : cases) {
    UninstallPlan plan;
    plan.databasePath = "/home/u/docs/recipes.db";
    plan.dataFolder = "/home/u/docs";
    plan.userStatePath = "/home/u/docs/user.sqlite";
    plan.dataFiles = c.files;
    plan.keptDataFiles = {{plan.databasePath, "not a Quillmere database"}};
    if (c.log) {
      plan.logFolder = "/home/u/.local/state/Quillmere";
      plan.logFiles = {"/home/u/.local/state/Quillmere/quillmered.log"};
    }
    EXPECT_EQ(plan.closingNote(false), c.note) << c.name;
    EXPECT_EQ(plan.closingNote(true), then) << c.name;
  }
}

// From a folder that is not Quillmere's own, the data line names exactly the
// files that go, companions by their suffix, and what stays says why.
TEST(UninstallPlanTest, TheDataLineNamesExactlyTheFilesThatGo) {
  const std::string folder = "/home/u/work";
  const auto in = [&folder](std::vector<std::string> names) {
    for (std::string& name : names) {
      name = folder + "/" + name;
    }
    return names;
  };
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<UninstallPlan::KeptFile> kept;
    std::vector<std::string> lines;
    std::vector<std::string> folders = {};
  };
  const std::string from = "Recorded history, statuses and notes go to the Trash from /home/u/work: ";
  // Without the user-state database among them, the files are history alone.
  const std::string historyFrom = "Recorded history goes to the Trash from /home/u/work: ";
  const std::string stays = "Not moved, as Quillmere never follows a link or moves what is not its own: ";
  const Case cases[] = {
      {"nothing there", {}, {}, {}},
      {"the database alone", in({"q.sqlite"}), {}, {historyFrom + "q.sqlite. Nothing else there moves."}},
      {"every companion of both databases",
       in({"q.sqlite", "q.sqlite-journal", "q.sqlite-wal", "q.sqlite-shm", "q.sqlite.lock", "q.sqlite.paused",
           "user.sqlite", "user.sqlite-wal"}),
       {},
       {from +
        "q.sqlite and its -journal, -wal, -shm, .lock and .paused files; user.sqlite and its -wal file. Nothing else "
        "there moves."}},
      // A companion whose database is gone is named in full.
      {"companions without their database", in({"q.sqlite-wal", "q.sqlite.lock", "user.sqlite"}), {},
       {from + "q.sqlite-wal; q.sqlite.lock; user.sqlite. Nothing else there moves."}},
      {"a link and another user's file stay",
       in({"q.sqlite"}),
       {{folder + "/q.sqlite-wal", "a link"}, {folder + "/user.sqlite", "another user's file"}},
       {historyFrom + "q.sqlite. Nothing else there moves.",
        stays + "q.sqlite-wal (a link), user.sqlite (another user's file)."}},
      {"the user-state database alone", in({"user.sqlite", "user.sqlite-wal"}), {},
       {"Statuses and notes go to the Trash from /home/u/work: user.sqlite and its -wal file. Nothing else there "
        "moves."}},
      {"only a link", {}, {{folder + "/q.sqlite", "a link"}}, {stays + "q.sqlite (a link)."}},
      // The folders that go on their own are named after the files.
      {"the agent's folder and the log beside a link at captures", in({"q.sqlite", "quillmered.log"}),
       {{folder + "/captures", "a link"}},
       {historyFrom + "q.sqlite; quillmered.log; Agent. Nothing else there moves.", stays + "captures (a link)."},
       in({"Agent"})},
      {"both folders alone", {}, {}, {historyFrom + "Agent; captures. Nothing else there moves."},
       in({"Agent", "captures"})},
  };
  for (const Case& c : cases) {
    UninstallPlan plan;
    plan.dataFolder = folder;
    plan.dataFiles = c.files;
    plan.dataFolders = c.folders;
    plan.keptDataFiles = c.kept;
    EXPECT_EQ(plan.items(true), c.lines) << c.name;
    EXPECT_EQ(plan.items(false), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(plan.closingNote(false),
              "Recorded history stays in /home/u/work; installing Quillmere again picks it up. Then move Quillmere "
              "itself to the Trash.")
        << c.name;
  }
}

// A collector recording from outside Quillmere: the data's list says it is
// stopped first when it is the user's own collector, else the uninstall of
// the data is refused with what holds the database (another program by its
// name) and how to stop it, and Uninstall is not offered. Keeping the data
// concerns no holder.
TEST(UninstallPlanTest, ACollectorRecordingFromOutsideIsStoppedFirstOrRefusesTheData) {
  const std::string dataLine = "Recorded history, statuses and notes: /home/u/.local/share/Quillmere goes to the Trash.";
  const std::string advice = "; recorded history moves only once nothing records into it.";
  const std::string untick = " holds the database. Untick the box to uninstall and keep the history.";
  struct Case {
    const char* name;
    std::optional<CollectorLockHolder::Holder> holder;
    std::optional<std::string> refusal;
    std::vector<std::string> lines;
    std::optional<std::string> blocked;
  };
  const Case cases[] = {
      {"none", std::nullopt, std::nullopt, {dataLine}, std::nullopt},
      {"the user's own collector", CollectorLockHolder::Holder{4242, std::nullopt, "quillmered"}, std::nullopt,
       {"The collector recording from outside Quillmere (pid 4242): it is stopped first, after it wrote what it "
        "holds.",
        dataLine},
       std::nullopt},
      {"another program", CollectorLockHolder::Holder{4242, "it is flock, not Quillmere's collector", "flock"},
       "Another program holds /home/u/.local/share/Quillmere/q.sqlite: flock (pid 4242), which is not Quillmere's "
       "collector, so Quillmere does not stop it. Quit it first (or kill 4242); recorded history moves only once "
       "nothing holds the database.",
       {}, "Not while flock (pid 4242)" + untick},
      {"another user's collector",
       CollectorLockHolder::Holder{4242, "it does not run as this user alone", "quillmered"},
       "A collector is recording to /home/u/.local/share/Quillmere/q.sqlite (pid 4242), and Quillmere could not "
       "stop it: it does not run as this user alone. Stop it first (Ctrl-C in its terminal, or kill 4242)" +
           advice,
       {}, "Not while quillmered (pid 4242)" + untick},
      // The pid the lock table names may have ended or been reused: no pid
      // is named, and nothing is offered to stop.
      {"another user's program Quillmere cannot see",
       CollectorLockHolder::Holder{std::nullopt, "unseen", std::nullopt, true},
       "A program Quillmere cannot see holds the lock of /home/u/.local/share/Quillmere/q.sqlite, and it belongs to "
       "another user: no collector can record into it until that program ends, and Quillmere signals nothing it "
       "cannot see. Recorded history moves only once nothing holds the database.",
       {}, "Not while a program Quillmere cannot see" + untick},
  };
  for (const Case& c : cases) {
    UninstallPlan plan = folders(UninstallPlan{});
    plan.logFolder.reset();
    plan.databasePath = "/home/u/.local/share/Quillmere/q.sqlite";
    plan.outsideCollector = c.holder;
    EXPECT_EQ(plan.refusal(true), c.refusal) << c.name;
    EXPECT_EQ(plan.refusal(false), std::nullopt) << c.name;
    std::vector<std::string> lines = c.lines;
    if (c.refusal) {
      lines = {*c.refusal, dataLine};
    }
    EXPECT_EQ(plan.items(true), lines) << c.name;
    EXPECT_EQ(plan.items(false), std::vector<std::string>{}) << c.name;
    // Uninstall is offered exactly when nothing refuses it; keeping the
    // history needs nothing of the database.
    EXPECT_EQ(plan.blockedNote(true), c.blocked) << c.name;
    EXPECT_EQ(plan.blockedNote(false), std::nullopt) << c.name;
  }
}

// What the plan keeps fails the uninstall in a sentence each, naming the
// file and why it stays, the plan's words after "it is", or a clause of
// their own.
TEST(UninstallPlanTest, EveryFileThePlanKeepsIsNamedInASentence) {
  struct Case {
    std::string reason;
    std::string sentence;
  };
  const Case cases[] = {
      {std::string(QuillmereDatabases::notOursReason),
       "/home/u/docs/q.sqlite was not moved to the Trash: it is not a Quillmere database."},
      {"a link", "/home/u/docs/q.sqlite was not moved to the Trash: it is a link."},
      {std::string(QuillmereDatabases::unsettledReason),
       "/home/u/docs/q.sqlite was not moved to the Trash: its folder changed as the plan looked at it."},
  };
  for (const Case& c : cases) {
    UninstallPlan plan;
    plan.databasePath = "/home/u/docs/q.sqlite";
    plan.dataFolder = "/home/u/docs";
    plan.keptDataFiles = {{plan.databasePath, c.reason}};
    const UninstallReport report = DataTrashing::move(FileManager::standard(), plan, ::geteuid());
    EXPECT_EQ(report.failure(), c.sentence);
    ASSERT_EQ(report.files().size(), 1u);
    EXPECT_EQ(report.files()[0].line(), "left in place: /home/u/docs/q.sqlite (" + c.reason + ")");
  }
}

}  // namespace uninstall_plan_test
