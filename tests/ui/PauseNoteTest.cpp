// What the welcome window and Settings say of a pause marker the state does
// not show, by state, and read from a controller over a temporary home.

#include "ui/foundations/collector/PauseNote.h"

#include <unistd.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "core/collector-support/CollectorPause.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/FakeCollectorSystem.h"
#include "tests/support/qt/TaskDriver.h"
#include "ui/features/settings/RecordingSettings.h"
#include "ui/foundations/collector/CollectorController.h"
#include "ui/foundations/live/VirtualLiveClock.h"
#include "ui/foundations/services/FileManager.h"
#include "ui/foundations/services/UserDefaults.h"

namespace pause_note_test {

using Kind = CollectorState::Kind;
using testing_support::TempDir;
using testing_support::writeFile;

// Each state is checked twice: with a marker present (true) it gets its own note, and with no
// marker (false) it gets no note at all.
TEST(PauseNoteTest, EachStateSaysHowToResume) {
  // The displayed marker path, which each expected text below contains unchanged.
  const std::string marker = "~/q.sqlite.paused";
  const std::string removedByStart =
      "Recording is paused: no collector records while the pause marker (~/q.sqlite.paused) is there. Start "
      "Recording removes it.";
  const std::string removedByHand =
      "Recording is paused: no collector records while the pause marker is there, not even one run from a terminal. "
      "Delete it to record again (rm ~/q.sqlite.paused).";
  const struct {
    CollectorState state;
    std::optional<std::string> note;
  } cases[] = {
      // The paused state says so itself, with its Resume.
      {CollectorState::of(Kind::paused), std::nullopt},
      {CollectorState::of(Kind::firstRun), removedByStart},
      {CollectorState::of(Kind::notRegistered), removedByStart},
      {CollectorState::of(Kind::needsApproval),
       "Recording is paused too: once the service is unmasked, Resume removes the pause marker (~/q.sqlite.paused)."},
      {CollectorState::unavailable("No systemd user manager is running for this session."), removedByHand},
  };
  // SCOPED_TRACE tags any failure with the state's title, so a failing case can be told apart from
  // the others in the loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state.title());
    EXPECT_EQ(PauseNote::text(c.state, true, marker), c.note);
    EXPECT_EQ(PauseNote::text(c.state, false, marker), std::nullopt);
  }
}

// The marker beside the database, written from the home; Settings adds the
// note to the state's explanation.
TEST(PauseNoteTest, TheControllersMarkerIsNamedFromItsHomeAndSettingsSayIt) {
  // Collector paths, database and home all sit under one temporary directory, so the marker is
  // written beside a database the test owns.
  TempDir dir;
  CollectorAgentConfiguration configuration;
  configuration.plistName = "t.plist";
  configuration.label = "app.quillmere.test.collector";
  configuration.collectorPath = (dir / "Quillmere.app/Contents/Helpers/quillmered").string();
  configuration.commandLinePath = (dir / "Quillmere.app/Contents/Helpers/quillmere").string();
  // The space in "My data" forces the note to quote the path, as the expected text `~/'My
  // data/q.sqlite.paused'` shows.
  configuration.databasePath = (dir / "home/My data/q.sqlite").string();
  LegacyCollector legacy;
  legacy.label = "app.quillmere.test.no-script-agent";
  legacy.plistPath = (dir / "no-script-agent/agent.plist").string();
  auto system = std::make_shared<FakeCollectorSystem>();
  const std::string noManager = "No systemd user manager is running for this session.";
  // The fake system cannot ask about the job, so the controller's state carries this message, and
  // the note takes the delete-by-hand form of the unavailable case above.
  system->jobs[configuration.label] = JobLookup::couldNotAsk(noManager);
  auto clock = std::make_shared<VirtualLiveClock>();
  UserDefaults defaults;
  // Home is the directory that holds "My data", so the note shortens the marker's path to start
  // with ~.
  const std::string home = std::filesystem::canonical(dir.path()).string() + "/home";
  CollectorController controller(configuration, legacy, home, std::nullopt, std::nullopt, system,
                                 FileManager::standard(), defaults, CollectorController::sleepOn(clock));
  // The marker is written before the refresh, because the refresh is what reads it.
  writeFile(CollectorPause::markerPath(configuration.databasePath), "x");
  // refresh returns a task that is run to its end on the virtual clock, and it must report
  // success.
  ASSERT_TRUE(testing_support::runOnClock(controller.refresh(), *clock));
  const std::optional<std::string> note = PauseNote::of(controller);
  ASSERT_TRUE(note);
  EXPECT_TRUE(note->ends_with("(rm ~/'My data/q.sqlite.paused').")) << *note;
  // Settings joins the state's explanation and the note with a single space.
  EXPECT_EQ(RecordingSettings::make(controller).detail(), noManager + " " + *note);

  // Removing the marker and refreshing again clears the note, so the note follows the marker on
  // disk at each refresh.
  std::filesystem::remove(CollectorPause::markerPath(configuration.databasePath));
  ASSERT_TRUE(testing_support::runOnClock(controller.refresh(), *clock));
  EXPECT_EQ(PauseNote::of(controller), std::nullopt);
  EXPECT_EQ(RecordingSettings::make(controller).detail(), noManager);

  // Another user's file there pauses nothing, and Settings say whose it is.
  if (::geteuid() == 0) {
    // Only root can chown a file to another user, so this block runs only when the test runs as
    // root.
    const std::string marker = CollectorPause::markerPath(configuration.databasePath);
    writeFile(marker, "x");
    // Gives the marker to uid and gid 65534, a user other than root, who runs this block.
    ASSERT_EQ(::chown(marker.c_str(), 65534, 65534), 0);
    ASSERT_TRUE(testing_support::runOnClock(controller.refresh(), *clock));
    // A marker owned by someone else does not pause the controller, and the controller records
    // that owner's uid.
    EXPECT_FALSE(controller.facts().paused);
    EXPECT_EQ(controller.facts().ignoredMarkerOwner, uid_t{65534});
    const std::string ignored =
        "The pause marker ~/'My data/q.sqlite.paused' belongs to another user (uid 65534): it is ignored and "
        "recording goes on, and Pause cannot write yours there while it stays.";
    // In this case the note says the marker is ignored and why Pause is blocked, instead of saying
    // how to resume.
    EXPECT_EQ(PauseNote::of(controller), ignored);
    EXPECT_EQ(RecordingSettings::make(controller).detail(), noManager + " " + ignored);
  }
}

}  // namespace pause_note_test
