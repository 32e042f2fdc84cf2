/*
 * Checks how CollectorState::derive turns a CollectorFacts snapshot into the state the app shows.
 * The snapshot holds the registration, the launch job, the pause and setup flags, the builds, the
 * location and service problems, and the database lock with its holder. It also checks each
 * state's title, explanation and recording flags. Each table-driven test collects named cases,
 * runs derive or the accessors on each, and tags every failure with the case's name. The job and
 * enabledWith helpers build the launch job and the enabled facts most cases start from, and two
 * short tests pin the registration text round trip and payload-aware equality.
 */
#include "ui/foundations/collector/CollectorState.h"

#include <gtest/gtest.h>

namespace collector_state_test {

using Kind = CollectorState::Kind;

// Used both as the location problem fed in and as the reason expected back, so a case passes only
// when derive passes that text through unchanged.
const std::string locationText =
    "Move Quillmere to the Applications folder and open it from there, then start recording. The collector stays "
    "tied to the place it was started from.";

// Builds a LaunchJob from the four fields the cases vary. Leaving runs and code out keeps them
// empty, which the cases read as no run count and no exit code.
LaunchJob job(std::string state, std::optional<int32_t> pid, std::optional<int64_t> runs = std::nullopt,
              std::optional<int32_t> code = std::nullopt) {
  LaunchJob result;
  result.state = std::move(state);
  result.pid = pid;
  result.runs = runs;
  result.lastExitCode = code;
  return result;
}

// Starts from default facts with an enabled registration and the setup flag set, so each enabled
// case only has to say which job, if any, is reported.
CollectorFacts enabledWith(std::optional<LaunchJob> job) {
  CollectorFacts facts;
  facts.registration = AgentRegistration::enabled;
  facts.job = std::move(job);
  facts.wasSetUp = true;
  return facts;
}

TEST(CollectorStateTest, Derivation) {
  struct Case {
    const char* name;
    CollectorFacts facts;
    CollectorState expected;
  };
  std::vector<Case> cases;
  // facts is taken by value, so each add stores a copy. The test can keep editing one facts object
  // case after case without altering the cases already stored.
  auto add = [&](const char* name, CollectorFacts facts, CollectorState expected) {
    cases.push_back({name, std::move(facts), std::move(expected)});
  };

  CollectorFacts facts = enabledWith(job("running", 10));
  facts.locationProblem = locationText;
  // Equal builds keep the outdated check out of the way, so only the location problem and the
  // registration decide the next three cases.
  facts.bundledBuild = facts.runningBuild = "AAAA";
  add("enabled ignores a location problem", facts, CollectorState::of(Kind::recording));
  facts.registration = AgentRegistration::notRegistered;
  // Once the collector is not enabled, the location problem becomes the reason. The next case
  // shows it is checked even before approval.
  add("not registered with a location problem", facts, CollectorState::unavailable(locationText));
  facts.registration = AgentRegistration::requiresApproval;
  add("a location problem comes first", facts, CollectorState::unavailable(locationText));

  // Resetting drops the job, builds and location problem set above, so only the registration
  // decides the next two cases.
  facts = CollectorFacts{};
  facts.registration = AgentRegistration::requiresApproval;
  add("requires approval", facts, CollectorState::of(Kind::needsApproval));
  facts.registration = AgentRegistration::notFound;
  add("not found", facts, CollectorState::unavailable("This copy of Quillmere has no collector inside it."));

  // The setup flag, not the pause, separates firstRun from the rest. Without it, paused and
  // unpaused facts both give firstRun; with it, a pause gives paused and no pause gives
  // notRegistered.
  facts = CollectorFacts{};
  facts.paused = true;
  add("not registered, paused, never set up", facts, CollectorState::of(Kind::firstRun));
  facts.wasSetUp = true;
  add("not registered, paused, set up", facts, CollectorState::of(Kind::paused));
  facts.paused = false;
  add("not registered, set up", facts, CollectorState::of(Kind::notRegistered));
  facts.wasSetUp = false;
  add("not registered, never set up", facts, CollectorState::of(Kind::firstRun));

  // A pause outranks even a job reported as running with a pid.
  facts = enabledWith(job("running", 10));
  facts.paused = true;
  add("enabled and paused with a running job", facts, CollectorState::of(Kind::paused));
  add("enabled, no job", enabledWith(std::nullopt), CollectorState::stopped(std::nullopt));

  // A fresh enabledWith leaves bundledBuild unset, so only the running build is known. Outdated
  // needs both builds read and different, as with AAAA against BBBB.
  facts = enabledWith(job("running", 10));
  facts.runningBuild = "AAAA";
  add("bundled build unreadable", facts, CollectorState::of(Kind::recording));
  facts.bundledBuild = "BBBB";
  add("another build runs", facts, CollectorState::of(Kind::outdated));
  facts.runningBuild.reset();
  add("running build unreadable", facts, CollectorState::of(Kind::recording));

  // A pid with no exit code gives starting. So do zero runs or no run count (even with exit 1),
  // and a scheduled spawn after exit 1. Exit 78 gives stopped(78) even with a pid or a scheduled
  // spawn. A not-running job that has run and ended with 1 or -9 is stopped with that code.
  add("a pid while stopping", enabledWith(job("stopping", 10)), CollectorState::of(Kind::starting));
  add("a pid, not running, exit 78", enabledWith(job("stopping", 10, 2, 78)), CollectorState::stopped(78));
  add("no pid, run 3 times, exit 1", enabledWith(job("not running", std::nullopt, 3, 1)),
      CollectorState::stopped(1));
  add("no pid, exit 78 while scheduled", enabledWith(job("spawn scheduled", std::nullopt, 3, 78)),
      CollectorState::stopped(78));
  // One run, no exit code and a code-signing exit reason are expected to give stopped with no
  // code, not stopped(78): the reason alone supplies no code.
  LaunchJob refused = job("not running", std::nullopt, 1);
  refused.lastExitReason = "OS_REASON_CODESIGNING";
  add("refused by code signing, no code", enabledWith(refused), CollectorState::stopped(std::nullopt));
  add("spawn scheduled", enabledWith(job("spawn scheduled", std::nullopt, 4, 1)), CollectorState::of(Kind::starting));
  add("never run", enabledWith(job("not running", std::nullopt, 0, 1)), CollectorState::of(Kind::starting));
  add("no run count", enabledWith(job("not running", std::nullopt)), CollectorState::of(Kind::starting));
  add("ended by a signal", enabledWith(job("not running", std::nullopt, 2, -9)), CollectorState::stopped(-9));

  // Without an answer from the service manager the job says nothing.
  facts = enabledWith(std::nullopt);
  // The service problem text becomes the unavailable reason for enabled and not-registered facts
  // alike.
  facts.serviceProblem = "No systemd user manager is running for this session.";
  const CollectorState noService =
      CollectorState::unavailable("No systemd user manager is running for this session.");
  add("enabled, service manager unreachable", facts, noService);
  facts.registration = AgentRegistration::notRegistered;
  add("not registered, service manager unreachable", facts, noService);
  // requiresApproval still yields needsApproval, so approval is checked before the service
  // problem.
  facts.registration = AgentRegistration::requiresApproval;
  add("approval comes before the service manager", facts, CollectorState::of(Kind::needsApproval));
  facts.registration = AgentRegistration::enabled;
  // Enabled facts ignore the location problem but not the service problem. In the next test the
  // reverse holds for not-registered facts, where the location text wins.
  facts.locationProblem = locationText;
  add("enabled with both problems", facts, noService);

  for (const Case& c : cases) {
    EXPECT_EQ(CollectorState::derive(c.facts), c.expected) << c.name;
  }
}

// A collector holds the database's lock while the app's own service runs no
// collector process: one started outside the app records, and the reason says
// why the app does not manage it.
TEST(CollectorStateTest, ALockHeldOutsideTheServiceIsACollectorStartedOutside) {
  struct Case {
    const char* name;
    CollectorFacts facts;
    CollectorState expected;
  };
  // Copies the facts and sets the lock flag, so the same facts can also be checked unlocked in the
  // last two cases.
  const auto locked = [](CollectorFacts facts) {
    facts.databaseLocked = true;
    return facts;
  };
  const std::string noManager = "No systemd user manager is running for this session.";
  CollectorFacts unreachable;
  unreachable.serviceProblem = noManager;
  CollectorFacts masked;
  masked.registration = AgentRegistration::requiresApproval;
  CollectorFacts noCollector;
  noCollector.registration = AgentRegistration::notFound;
  CollectorFacts misplaced;
  misplaced.locationProblem = locationText;
  // Copied from unreachable and masked, so each keeps its first problem and adds the location
  // problem on top.
  CollectorFacts misplacedUnreachable = unreachable;
  misplacedUnreachable.locationProblem = locationText;
  CollectorFacts misplacedMasked = masked;
  misplacedMasked.locationProblem = locationText;
  CollectorFacts setUpBefore;
  setUpBefore.wasSetUp = true;
  CollectorFacts paused = enabledWith(std::nullopt);
  paused.paused = true;
  // A collector installed by the script gives firstRun even while the lock is held, not
  // startedOutside.
  CollectorFacts legacy;
  legacy.legacyInstalled = true;
  CollectorFacts outdated = enabledWith(job("running", 10));
  outdated.bundledBuild = "AAAA";
  outdated.runningBuild = "BBBB";

  // With the lock held and no collector process of the service's own, each reason has its own
  // trigger. A service problem, masking or a missing collector each give their own reason. An
  // enabled service with no job, or one waiting on a scheduled spawn, gives serviceBlockedReason.
  // Anything else gives notInstalledReason, and the location problem never becomes the reason. A
  // running, starting, outdated, paused or script-installed collector keeps its usual kind.
  const Case cases[] = {
      {"no user manager", locked(unreachable), CollectorState::startedOutside(noManager)},
      {"never set up", locked(CollectorFacts{}),
       CollectorState::startedOutside(CollectorStates::notInstalledReason)},
      {"set up before, not installed now", locked(setUpBefore),
       CollectorState::startedOutside(CollectorStates::notInstalledReason)},
      {"masked", locked(masked), CollectorState::startedOutside(CollectorStates::maskedReason)},
      {"no collector in the bundle", locked(noCollector),
       CollectorState::startedOutside(CollectorStates::noCollectorReason)},
      // The app's place is no reason for a collector that records: it matters
      // only for starting one from here.
      {"a misplaced app", locked(misplaced), CollectorState::startedOutside(CollectorStates::notInstalledReason)},
      {"a misplaced app without a user manager", locked(misplacedUnreachable),
       CollectorState::startedOutside(noManager)},
      {"a misplaced app, masked", locked(misplacedMasked), CollectorState::startedOutside(CollectorStates::maskedReason)},
      {"the service has no job", locked(enabledWith(std::nullopt)),
       CollectorState::startedOutside(CollectorStates::serviceBlockedReason)},
      {"the service waits to start again", locked(enabledWith(job("spawn scheduled", std::nullopt, 4, 75))),
       CollectorState::startedOutside(CollectorStates::serviceBlockedReason)},
      // The service's own process may be the lock's holder.
      {"the service records", locked(enabledWith(job("running", 10))), CollectorState::of(Kind::recording)},
      {"the service's process is starting", locked(enabledWith(job("starting", 10))),
       CollectorState::of(Kind::starting)},
      {"another build of the service", locked(outdated), CollectorState::of(Kind::outdated)},
      // The marker stops the other collector at its next reading.
      {"paused", locked(paused), CollectorState::of(Kind::paused)},
      // Starting replaces the script's collector, lock and all.
      {"the script's collector", locked(legacy), CollectorState::of(Kind::firstRun)},
      {"no lock, no user manager", unreachable, CollectorState::unavailable(noManager)},
      {"no lock, a misplaced app", misplacedUnreachable, CollectorState::unavailable(locationText)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CollectorState::derive(c.facts), c.expected) << c.name;
  }
}

// What holds the lock decides what the state says: a collector Quillmere
// sees holding it (or a process whose program cannot be told) records from
// outside; another program, a renamed copy of the collector included, is
// named with its pid as holding the database; a program Quillmere cannot see
// is named by no pid, and whose it is where that is known. The service's own
// process is never asked about.
TEST(CollectorStateTest, TheLockHoldersProgramDecidesWhatTheStateSays) {
  using Holder = CollectorLockHolder::Holder;
  const std::string outside = "Recording, started outside Quillmere";
  const std::string other = "Another program holds the database";
  const std::string unseen = "A program Quillmere cannot see holds the database";
  // Expected explanation for a named other program. The program text carries its pid, and the kill
  // hint repeats pid 4242 from the holders below.
  const auto held = [](const std::string& program) {
    return program + " holds the database's lock: it is not Quillmere's collector, and no collector can record into "
                     "the database until it quits (kill 4242).";
  };
  struct Case {
    const char* name;
    std::optional<Holder> holder;
    std::string title;
    std::string explanation;
    std::optional<std::string> otherProgram;
  };
  // The program name quillmered, a pid with no program, or no holder read at all gives the outside
  // title and notInstalledReason, whatever text sits beside them. Any other program name gives the
  // other-program title with that name and pid. No pid gives the unseen title, and the trailing
  // true adds that the program belongs to another user.
  const Case cases[] = {
      {"the user's own collector", Holder{4242, std::nullopt, "quillmered"}, outside,
       CollectorStates::notInstalledReason, std::nullopt},
      {"another user's collector", Holder{4242, "it does not run as this user alone", "quillmered"}, outside,
       CollectorStates::notInstalledReason, std::nullopt},
      {"a program Quillmere cannot see", Holder{std::nullopt, "unseen", std::nullopt}, unseen,
       "A program Quillmere cannot see holds the database's lock: no collector can record into the database until "
       "it ends.",
       "a program Quillmere cannot see"},
      {"another user's program Quillmere cannot see", Holder{std::nullopt, "unseen", std::nullopt, true}, unseen,
       "A program Quillmere cannot see holds the database's lock, and it belongs to another user: no collector can "
       "record into the database until it ends.",
       "a program Quillmere cannot see"},
      {"a program that cannot be told", Holder{4242, "its program cannot be told", std::nullopt}, outside,
       CollectorStates::notInstalledReason, std::nullopt},
      {"no holder read", std::nullopt, outside, CollectorStates::notInstalledReason, std::nullopt},
      {"flock", Holder{4242, "it is flock, not Quillmere's collector", "flock"}, other, held("flock (pid 4242)"),
       "flock (pid 4242)"},
      {"a renamed copy of the collector", Holder{4242, "it is recorder, not Quillmere's collector", "recorder"}, other,
       held("recorder (pid 4242)"), "recorder (pid 4242)"},
      {"another user's program", Holder{4242, "it does not run as this user alone", "sqlite3"}, other,
       held("sqlite3 (pid 4242)"), "sqlite3 (pid 4242)"},
  };
  for (const Case& c : cases) {
    CollectorFacts facts;
    facts.databaseLocked = true;
    facts.lockHolder = c.holder;
    const CollectorState state = CollectorState::derive(facts);
    // Every row yields startedOutside; only the title, explanation and otherProgram differ.
    // otherProgram stays empty when the holder counts as a collector.
    EXPECT_EQ(state.kind, Kind::startedOutside) << c.name;
    EXPECT_EQ(state.title(), c.title) << c.name;
    EXPECT_EQ(state.explanation(), c.explanation) << c.name;
    EXPECT_EQ(state.otherProgram, c.otherProgram) << c.name;
    // Nothing of the app's pauses or resumes it either way.
    EXPECT_EQ(state.unmanagedReason(), c.explanation) << c.name;
  }
  // While the service's process records, a holder is no other program.
  CollectorFacts service = enabledWith(job("running", 4242));
  // The running job's pid equals the holder's pid 4242, and derive is expected to give plain
  // recording even though the holder names another program.
  service.databaseLocked = true;
  service.lockHolder = Holder{4242, "it is flock, not Quillmere's collector", "flock"};
  EXPECT_EQ(CollectorState::derive(service), CollectorState::of(Kind::recording));
}

// Each registration's text is its enumerator name, and parse maps that text back. Parse is
// case-sensitive, so Enabled gives nothing.
TEST(CollectorStateTest, RegistrationRawValues) {
  const std::pair<AgentRegistration, const char*> cases[] = {
      {AgentRegistration::enabled, "enabled"},
      {AgentRegistration::notRegistered, "notRegistered"},
      {AgentRegistration::requiresApproval, "requiresApproval"},
      {AgentRegistration::notFound, "notFound"},
  };
  for (const auto& [registration, text] : cases) {
    EXPECT_EQ(AgentRegistrations::toString(registration), text);
    EXPECT_EQ(AgentRegistrations::parse(text), registration);
  }
  EXPECT_EQ(AgentRegistrations::parse("Enabled"), std::nullopt);
}

// Two states are equal only when kind and payload both match. An empty exit code differs from 0,
// and the same text under unavailable and startedOutside differs.
TEST(CollectorStateTest, EqualityComparesThePayload) {
  EXPECT_EQ(CollectorState::stopped(std::nullopt), CollectorState::stopped(std::nullopt));
  EXPECT_NE(CollectorState::stopped(std::nullopt), CollectorState::stopped(0));
  EXPECT_NE(CollectorState::stopped(1), CollectorState::stopped(2));
  EXPECT_NE(CollectorState::unavailable("a"), CollectorState::unavailable("b"));
  EXPECT_NE(CollectorState::unavailable("a"), CollectorState::startedOutside("a"));
  // firstRun and notRegistered share a title and an explanation, so only equality tells them
  // apart.
  EXPECT_NE(CollectorState::of(Kind::firstRun), CollectorState::of(Kind::notRegistered));
}

// canRecord defaults to true in each row; only the unavailable and needsApproval rows set it
// false.
TEST(CollectorStateTest, TitlesAndExplanations) {
  struct Case {
    CollectorState state;
    const char* title;
    std::string explanation;
    bool recording;
    // Something records now or can be made to.
    bool canRecord = true;
  };
  const std::string setUp =
      "Nothing is recorded until the collector is started. It runs in the background, also when Quillmere is closed.";
  // stopped's text depends on its code. No code means registered but not loaded, 78 gives the
  // code-signing text, and any other code, -9 included, is quoted in the generic text with the log
  // folder. Outdated and startedOutside count as recording; starting does not.
  const Case cases[] = {
      {CollectorState::stopped(std::nullopt), "Not running",
       "The collector is registered but not loaded. Quillmere can register it again.", false},
      {CollectorState::stopped(78), "Not running",
       "The system refused to start the collector: this copy of Quillmere is signed differently from the one that set "
       "it "
       "up. Start registers it again.",
       false},
      {CollectorState::stopped(1), "Not running",
       "The collector stopped (exit code 1). Quillmere can start it again; its log is in ~/.local/state/Quillmere.",
       false},
      {CollectorState::stopped(-9), "Not running",
       "The collector stopped (exit code -9). Quillmere can start it again; its log is in ~/.local/state/Quillmere.",
       false},
      {CollectorState::unavailable("Some reason."), "Unavailable", "Some reason.", false, false},
      {CollectorState::of(Kind::firstRun), "Not set up", setUp, false},
      {CollectorState::of(Kind::notRegistered), "Not set up", setUp, false},
      {CollectorState::of(Kind::recording), "Recording",
       "One reading a minute of awake time, also when Quillmere is closed.", true},
      {CollectorState::of(Kind::starting), "Starting", "The collector starts within a minute.", false},
      {CollectorState::of(Kind::paused), "Paused",
       "Nothing is recorded until you resume, also after a restart. History is kept.", false},
      {CollectorState::of(Kind::needsApproval), "Masked in systemd",
       "Quillmere's systemd user service is masked, so systemd will not start it. Unmask it to record.", false, false},
      {CollectorState::of(Kind::outdated), "Recording",
       "The collector from the previous version is still running; Quillmere restarts it with this version.", true},
      {CollectorState::startedOutside("Quillmere's systemd user service is not installed, so Quillmere does not "
                                      "manage this collector."),
       "Recording, started outside Quillmere",
       "Quillmere's systemd user service is not installed, so Quillmere does not manage this collector.", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.state.title(), c.title) << c.explanation;
    EXPECT_EQ(c.state.explanation(), c.explanation);
    EXPECT_EQ(c.state.isRecording(), c.recording) << c.explanation;
    EXPECT_EQ(c.state.canRecord(), c.canRecord) << c.explanation;
  }
}

}  // namespace collector_state_test
