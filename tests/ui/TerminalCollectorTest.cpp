#include "ui/foundations/collector/TerminalCollector.h"

#include <gtest/gtest.h>

namespace terminal_collector_test {

TEST(TerminalCollectorTest, TheCommandRunsTheBundlesCollectorIntoTheAppsDatabase) {
  struct Case {
    const char* collector;
    std::optional<std::string> database;
    const char* command;
  };
  const Case cases[] = {
      {"/home/al/.local/lib/quillmere/Quillmere.app/Contents/Helpers/quillmered", std::nullopt,
       "~/.local/lib/quillmere/Quillmere.app/Contents/Helpers/quillmered"},
      {"/home/al/.local/lib/quillmere/Quillmere.app/Contents/Helpers/quillmered", "/home/al/My data/q.sqlite",
       "~/.local/lib/quillmere/Quillmere.app/Contents/Helpers/quillmered --db ~/'My data/q.sqlite'"},
      // Outside the home folder, and a home folder that only shares a prefix.
      {"/tmp/x/Quillmere.app/Contents/Helpers/quillmered", "/home/alice/q.sqlite",
       "'/tmp/x/Quillmere.app/Contents/Helpers/quillmered' --db '/home/alice/q.sqlite'"},
      {"/opt/it's/quillmered", std::nullopt, "'/opt/it'\\''s/quillmered'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TerminalCollector::command(c.collector, c.database, "/home/al"), c.command);
  }
}

// Only a collector that cannot be set up because the service manager does
// not answer gets the way forward; a collector that records, one that can be
// set up, one that the pause marker or the database stops and a bundle
// without a collector do not.
TEST(TerminalCollectorTest, TheWayForwardIsOfferedOnlyWhereTheServiceCannotRun) {
  const std::string noManager = "No systemd user manager is running for this session.";
  const auto facts = [&](bool serviceProblem, AgentRegistration registration, bool paused = false) {
    CollectorFacts result;
    result.registration = registration;
    result.paused = paused;
    if (serviceProblem) {
      result.serviceProblem = noManager;
    }
    return result;
  };
  struct Case {
    const char* name;
    CollectorFacts facts;
    CollectorState state;
    bool offered;
  };
  const Case cases[] = {
      {"no user manager", facts(true, AgentRegistration::notRegistered), CollectorState::unavailable(noManager),
       true},
      {"no user manager, the app misplaced", facts(true, AgentRegistration::notRegistered),
       CollectorState::unavailable("Move Quillmere."), true},
      {"no user manager, set up before", facts(true, AgentRegistration::enabled),
       CollectorState::unavailable(noManager), true},
      // The pause marker ends a collector run by hand at once.
      {"no user manager, paused", facts(true, AgentRegistration::notRegistered, true),
       CollectorState::unavailable(noManager), false},
      {"a collector records already", facts(true, AgentRegistration::notRegistered),
       CollectorState::startedOutside(noManager), false},
      {"the app misplaced alone", facts(false, AgentRegistration::notRegistered),
       CollectorState::unavailable("Move Quillmere."), false},
      {"can be set up", facts(false, AgentRegistration::notRegistered), CollectorState::of(CollectorState::Kind::firstRun),
       false},
      {"no collector in the bundle", facts(true, AgentRegistration::notFound),
       CollectorState::unavailable(CollectorStates::noCollectorReason), false},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> line = TerminalCollector::wayForward(c.facts, c.state, "~/q/quillmered", false);
    EXPECT_EQ(line.has_value(), c.offered) << c.name;
    // A database the collector refuses ends it at once.
    EXPECT_EQ(TerminalCollector::wayForward(c.facts, c.state, "~/q/quillmered", true), std::nullopt) << c.name;
  }
  EXPECT_EQ(TerminalCollector::wayForward(facts(true, AgentRegistration::notRegistered),
                                          CollectorState::unavailable(noManager), "~/q/quillmered", false),
            "The collector can still record from a terminal, for as long as it runs there: ~/q/quillmered (Ctrl-C "
            "stops it). Quillmere shows what it records.");
}

}  // namespace terminal_collector_test
