// The Settings window in its main states (a refused uninstall also at the
// window's size on two screens), its two sheets (the uninstall
// confirmation with the checkbox off and on) and the first-run window.
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>

#include "screens/FirstRunScreen.h"
#include "screens/GuidePreview.h"
#include "screens/NewDatabaseConfirmation.h"
#include "screens/SettingsScreen.h"
#include "screens/UninstallConfirmation.h"
#include "screens/gallery/GalleryEntry.h"
#include "ui/foundations/agent/AgentGuideFile.h"
#include "ui/foundations/collector/AppLocation.h"
#include "ui/foundations/collector/TerminalCollector.h"
#include "ui/foundations/collector/WelcomeDatabase.h"

namespace {

const std::string databasePath = "~/.local/share/Quillmere/quillmere.sqlite";
const std::string noManagerReason =
    "No systemd user manager is running for this session, so Quillmere cannot run the collector as a background "
    "service. Log in through a desktop session that starts one (systemctl --user said \u201CFailed to connect to "
    "bus: No medium found\u201D).";

SettingsContent withDatabase() {
  SettingsContent content;
  content.collector = {{"Last sample", "Today 11:58 (2 min ago)", std::nullopt}};
  content.collectorRunning = true;
  content.database = {{"Path", databasePath, std::nullopt},
                      {"Size", "48.2 MB", std::nullopt},
                      {"Samples", "21,406", std::nullopt},
                      {"First sample", "2 Nov 2026 09:14", std::nullopt},
                      {"Schema version", "9", std::nullopt}};
  return content;
}

SettingsContent newerSchema() {
  SettingsContent content;
  content.collector = {{"Last sample", "None yet", std::nullopt}};
  content.database = {{"Path", databasePath, std::nullopt},
                      {"File", "Cannot be read", std::string("The database was written by a newer Quillmere.")}};
  content.newerSchema = 10;
  return content;
}

SettingsControls noAgents() {
  SettingsControls controls = SettingsControls::sample();
  controls.agents.clear();
  controls.preferredAgentID.reset();
  controls.loginItem = LoginItemState::needsApproval;
  controls.recording.commandLine = {CommandLineLink::State::Kind::occupied, {}};
  controls.recording.guides[1].state = AgentGuideFile::State::occupied;
  return controls;
}

// An uninstall that failed: its error shows beside Uninstall, at the foot
// of the form where the person pressed it.
SettingsControls uninstallFailed() {
  SettingsControls controls = SettingsControls::sample();
  controls.recording.error =
      "Could not move /home/ann/shared/atk/sub/q.sqlite to the Trash: another item took its place as it was moved, "
      "and was put back.";
  controls.recording.uninstallFailed = true;
  return controls;
}

// The Settings window's height on a screen this many pixels high: the form's
// own, but no more than the screen less the title bar and borders.
int windowHeightOn(int screenHeight) {
  constexpr int titleBarAndBorders = 40;
  const SettingsScreen form(withDatabase(), SettingsControls::sample());
  return std::min(form.sizeHint().height(), screenHeight - titleBarAndBorders);
}

// The uninstall with the history refused because the Trash is a file: the
// person pressed Uninstall at the foot of the form, and the error arrives once
// the window shows.
QWidget* trashRefusedInWindow() {
  auto* screen = new SettingsScreen(withDatabase(), SettingsControls::sample());
  QTimer::singleShot(0, screen, [screen] {
    auto* scroll = screen->findChild<QScrollArea*>();
    for (QPushButton* button : screen->findChildren<QPushButton*>()) {
      if (button->text() == QStringLiteral("Uninstall Quillmere…")) {
        scroll->ensureWidgetVisible(button);
      }
    }
    SettingsControls controls = SettingsControls::sample();
    controls.recording.error =
        "Could not move /home/annemarie.lindqvist-bergstrom/.local/share/Quillmere to the Trash: the Trash, "
        "/home/annemarie.lindqvist-bergstrom/.local/share/Trash, is not a folder.";
    controls.recording.uninstallFailed = true;
    screen->setInputs(withDatabase(), controls);
  });
  return screen;
}

SettingsControls activityWithError() {
  SettingsControls controls = SettingsControls::sample();
  controls.loginItem = LoginItemState::unavailable;
  controls.showsShortStatus = false;
  controls.recording.activity = "Restarting…";
  controls.recording.error = "The collector did not stop: systemctl --user stop timed out after 10 s.";
  controls.recording.legacyInstalled = true;
  controls.recording.commandLine = {CommandLineLink::State::Kind::missing, {}};
  return controls;
}

// A collector started by hand records where Quillmere cannot run its own.
SettingsControls startedOutside() {
  SettingsControls controls = SettingsControls::sample();
  controls.recording.state = CollectorState::startedOutside(noManagerReason);
  return controls;
}

// A program that is not Quillmere's collector holds the database.
const CollectorLockHolder::Holder flockHolder{4242, "it is flock, not Quillmere's collector", "flock"};

SettingsControls heldByOtherProgram() {
  SettingsControls controls = SettingsControls::sample();
  controls.recording.state = CollectorState::heldByOtherProgram(flockHolder);
  return controls;
}

UninstallPlan fullPlan() {
  UninstallPlan plan = SettingsControls::sample().recording.uninstall;
  plan.guides.push_back("~/.codex/skills/quillmere/SKILL.md");
  plan.removesLegacyAgent = true;
  return plan;
}

QWidget* uninstallConfirmation(UninstallPlan plan, bool deletesData) {
  auto held = std::make_shared<bool>(deletesData);
  return new UninstallConfirmation(std::move(plan), {[held] { return *held; }, [held](bool on) { *held = on; }},
                                   [] {}, [] {});
}

// A database chosen in a folder of the user's own: only its files go, and a
// companion that is a link stays.
UninstallPlan ownFolder() {
  UninstallPlan plan = fullPlan();
  plan.dataFolder = "/home/ann/Projects/energy-study";
  plan.trashesDataFolder = false;
  for (const char* name : {"q.sqlite", "q.sqlite-wal", "q.sqlite-shm", "q.sqlite.lock", "q.sqlite.paused",
                           "user.sqlite", "user.sqlite-wal", "user.sqlite-shm"}) {
    plan.dataFiles.push_back(plan.dataFolder + "/" + name);
  }
  plan.keptDataFiles.push_back({plan.dataFolder + "/q.sqlite-journal", "a link"});
  // The log's folder is the user's own too ($XDG_STATE_HOME): only the log goes.
  plan.logFolder = "/home/ann/Projects/Quillmere";
  plan.trashesLogFolder = false;
  plan.logFiles = {*plan.logFolder + "/quillmered.log"};
  return plan;
}

// The same, refused while another program holds the database: Uninstall is
// disabled with why beside it.
UninstallPlan refusedByOtherProgram() {
  UninstallPlan plan = ownFolder();
  plan.databasePath = plan.dataFolder + "/q.sqlite";
  plan.outsideCollector = flockHolder;
  return plan;
}

// Another program's database given with --db, kept: nothing of Quillmere's
// history is there, only its log elsewhere.
UninstallPlan anotherProgramsDatabase() {
  UninstallPlan plan = fullPlan();
  plan.dataFolder = "/home/ann/docs";
  plan.databasePath = plan.dataFolder + "/recipes.db";
  plan.userStatePath = plan.dataFolder + "/user.sqlite";
  plan.trashesDataFolder = false;
  plan.keptDataFiles = {{plan.databasePath, "not a Quillmere database"}};
  return plan;
}

// The statuses and notes the app was given in another folder, with a
// user.sqlite beside the database that the app does not read.
UninstallPlan notesElsewhere() {
  UninstallPlan plan = fullPlan();
  plan.dataFolder = "/home/ann/Projects/energy-study";
  plan.databasePath = plan.dataFolder + "/q.sqlite";
  plan.userStatePath = "/home/ann/Notes/quillmere-notes.sqlite";
  plan.trashesDataFolder = false;
  for (const std::string& path :
       {plan.databasePath, plan.databasePath + "-wal", plan.userStatePath, plan.userStatePath + "-wal",
        plan.userStatePath + "-shm", plan.dataFolder + "/user.sqlite"}) {
    plan.dataFiles.push_back(path);
  }
  plan.unusedUserState = plan.dataFolder + "/user.sqlite";
  return plan;
}

// Nothing set up yet and no log: a collector run in a terminal records.
UninstallPlan nothingInstalled() {
  UninstallPlan plan;
  plan.dataFolder = fullPlan().dataFolder;
  plan.trashesDataFolder = true;
  return plan;
}

// Without a systemd user manager, from a temporary folder: both reasons, and
// what still records.
FirstRunContent noUserManager() {
  FirstRunContent content;
  content.locationProblem = std::string(AppLocation::linuxMessage) + "\n\n" + noManagerReason;
  CollectorFacts facts;
  facts.serviceProblem = noManagerReason;
  content.wayForward = TerminalCollector::wayForward(
      facts, CollectorState::unavailable(AppLocation::linuxMessage),
      TerminalCollector::command("/tmp/quillmere/Quillmere.app/Contents/Helpers/quillmered", std::nullopt, "/home/al"),
      false);
  return content;
}

// The database named with --db, which a collector would refuse with
// `error`: why and what helps, in place of a start.
FirstRunContent refusedDatabase(const std::string& path, const StoreError& error) {
  FirstRunContent content;
  content.databasePath = WelcomeDatabase::shownPath(path, false, "/home/al");
  const WelcomeDatabase::Refusal refusal = WelcomeDatabase::refusal(error, path, "/home/al");
  content.databaseRefusal = refusal.text;
  content.offersNewDatabase = refusal.setsAside;
  return content;
}

const std::string locationProblem = AppLocation::linuxMessage;

}  // namespace

void addSettingsEntries(GalleryEntries& entries) {
  const auto settings = [&entries](const std::string& sample, SettingsContent content, SettingsControls controls) {
    entries.push_back({"settings", sample, 0, 0, false,
                       [content, controls] { return new SettingsScreen(content, controls); }});
  };
  settings("sample", SettingsContent{}, SettingsControls::sample());
  settings("databaseRows", withDatabase(), SettingsControls::sample());
  settings("newerSchema", newerSchema(), SettingsControls::sample());
  settings("noAgents", withDatabase(), noAgents());
  settings("activityWithError", withDatabase(), activityWithError());
  settings("startedOutside", withDatabase(), startedOutside());
  settings("heldByOtherProgram", withDatabase(), heldByOtherProgram());
  settings("uninstallFailed", withDatabase(), uninstallFailed());
  for (const int screenHeight : {768, 1080}) {
    entries.push_back({"settings", "trashRefusedInWindowOn" + std::to_string(screenHeight) + "p",
                       SettingsScreen::formWidth, windowHeightOn(screenHeight), false, trashRefusedInWindow});
  }
  // A desktop without a battery: no short status to offer.
  SettingsControls noBattery = SettingsControls::sample();
  noBattery.hasBattery = false;
  settings("noBattery", withDatabase(), noBattery);
  // The page after Install of the command-line link: the row offers Remove,
  // and the figures are the ones read again after the action.
  entries.push_back({"settings", "afterInstall", 0, 0, false, [] {
                       SettingsControls before = SettingsControls::sample();
                       before.recording.commandLine = {CommandLineLink::State::Kind::missing, {}};
                       auto* screen = new SettingsScreen(withDatabase(), before);
                       SettingsContent after = withDatabase();
                       after.database[2].value = "21,526";
                       screen->setInputs(after, SettingsControls::sample());
                       return screen;
                     }});

  entries.push_back({"guidePreview", "claudeCode", 0, 0, false, [] {
                       return new GuidePreview({"claudeCode", "Claude Code", "~/.claude/skills/quillmere/SKILL.md",
                                                AgentGuideFile::State::notInstalled},
                                               AgentGuideFile::content, [] {}, [] {});
                     }});
  entries.push_back(
      {"uninstallConfirmation", "keepsData", 0, 0, false, [] { return uninstallConfirmation(fullPlan(), false); }});
  entries.push_back({"uninstallConfirmation", "keepsAnotherProgramsDatabase", 0, 0, false,
                     [] { return uninstallConfirmation(anotherProgramsDatabase(), false); }});
  entries.push_back({"uninstallConfirmation", "nothingInstalled", 0, 0, false,
                     [] { return uninstallConfirmation(nothingInstalled(), false); }});
  entries.push_back(
      {"newDatabaseConfirmation", "dialog", 0, 0, false, [] { return NewDatabaseConfirmation::make(nullptr, true); }});
  entries.push_back({"newDatabaseConfirmation", "noCollector", 0, 0, false,
                     [] { return NewDatabaseConfirmation::make(nullptr, false); }});
  entries.push_back({"newDatabaseConfirmation", "terminalCollector", 0, 0, false,
                     [] { return NewDatabaseConfirmation::make(nullptr, false, true); }});
  entries.push_back(
      {"uninstallConfirmation", "deletesData", 0, 0, false, [] { return uninstallConfirmation(fullPlan(), true); }});
  entries.push_back({"uninstallConfirmation", "deletesDataFromOwnFolder", 0, 0, false,
                     [] { return uninstallConfirmation(ownFolder(), true); }});
  entries.push_back({"uninstallConfirmation", "refusedByOtherProgram", 0, 0, false,
                     [] { return uninstallConfirmation(refusedByOtherProgram(), true); }});
  entries.push_back({"uninstallConfirmation", "notesElsewhere", 0, 0, false,
                     [] { return uninstallConfirmation(notesElsewhere(), true); }});

  const auto firstRun = [&entries](const std::string& sample, FirstRunContent content) {
    entries.push_back({"firstRun", sample, 0, 0, false, [content] { return new FirstRunScreen(content, [] {}); }});
  };
  firstRun("plain", FirstRunContent{});
  // A desktop without a battery or readable energy counters.
  FirstRunContent desktop;
  desktop.hasBattery = false;
  desktop.measuresPower = false;
  firstRun("noBatteryOrMeter", desktop);
  firstRun("replacing", FirstRunContent{true, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  firstRun("activity", FirstRunContent{false, std::nullopt, "Starting…", std::nullopt, std::nullopt});
  FirstRunContent outside;
  outside.startedOutside = "Recording, started outside Quillmere. " + noManagerReason;
  firstRun("startedOutside", outside);
  firstRun("noUserManager", noUserManager());
  // A newer Quillmere's database without a systemd user manager: no
  // terminal command, which would end at once, but a new database.
  FirstRunContent newer = refusedDatabase("/home/al/newer.sqlite", StoreError::unsupportedSchemaVersion(10, 9));
  newer.locationProblem = noManagerReason;
  firstRun("newerDatabase", newer);
  firstRun("damagedDatabase",
           refusedDatabase("/home/al/Projects/energy-study/q.sqlite",
                           StoreError::sqlite(11, "database disk image is malformed")));
  firstRun("anotherUsersDatabase",
           refusedDatabase("/srv/shared/quillmere.sqlite",
                           StoreError::fileSystem("/srv/shared/quillmere.sqlite", 1,
                                                  "belongs to another user (uid 65534); Quillmere writes only the "
                                                  "files of the user it runs as")));
  // A database chosen elsewhere than the default place is named.
  FirstRunContent elsewhere;
  elsewhere.databasePath = WelcomeDatabase::shownPath("/srv/data/quillmere.sqlite", false, "/home/al");
  firstRun("databaseElsewhere", elsewhere);
  firstRun("problemWithError",
           FirstRunContent{false, locationProblem, std::nullopt,
                           "The collector could not be registered: systemctl --user is not available.", std::nullopt});
}
