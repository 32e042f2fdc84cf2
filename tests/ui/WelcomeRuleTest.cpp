// When the welcome window opens by itself at launch.

#include "ui/foundations/collector/WelcomeRule.h"

#include <gtest/gtest.h>

namespace welcome_rule_test {

// The test pins down cause, opensAtLaunch and isRemembered together. An unavailable collector's
// cause is what stops the window from opening again. First run also yields a cause, yet it opens
// at every launch.
TEST(WelcomeRuleTest, ACollectorThatCannotBeSetUpOpensTheWindowOncePerCause) {
  const CollectorState noManager = CollectorState::unavailable("No systemd user manager is running.");
  const CollectorState misplaced = CollectorState::unavailable("Move Quillmere out of /tmp.");
  const CollectorState firstRun = CollectorState::of(CollectorState::Kind::firstRun);
  const CollectorState recording = CollectorState::of(CollectorState::Kind::recording);
  // Nothing to set up while a collector started outside Quillmere records.
  const CollectorState outside = CollectorState::startedOutside("No systemd user manager is running.");
  // A collector started outside has no cause, so the window has nothing to say or remember.
  EXPECT_EQ(WelcomeRule::cause(outside, false), std::nullopt);
  const std::optional<std::string> shownForNoManager = WelcomeRule::cause(noManager, false);
  ASSERT_TRUE(shownForNoManager.has_value());
  // Two unavailable states with different reasons give different causes, which is what lets the
  // "cause changed" row open the window again.
  EXPECT_NE(shownForNoManager, WelcomeRule::cause(misplaced, false));
  // Each row gives the state, whether set-up was done, the cause remembered from the last showing,
  // and whether the window opens.
  const struct {
    const char* name;
    CollectorState state;
    bool wasSetUp;
    std::optional<std::string> lastShown;
    bool opens;
  } cases[] = {
      {"unavailable, never shown", noManager, false, std::nullopt, true},
      {"unavailable, shown for this cause", noManager, false, shownForNoManager, false},
      {"unavailable, the cause changed", misplaced, false, shownForNoManager, true},
      {"unavailable after a set-up: nothing to say", noManager, true, std::nullopt, false},
      // Setting up is possible: it asks at every launch until it is done.
      {"first run", firstRun, false, std::nullopt, true},
      {"first run again", firstRun, false, WelcomeRule::cause(firstRun, false), true},
      {"recording", recording, false, std::nullopt, false},
      {"started outside, after the window spoke of its reason", outside, false, shownForNoManager, false},
      {"started outside, never shown", outside, false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WelcomeRule::opensAtLaunch(c.state, c.wasSetUp, c.lastShown), c.opens) << c.name;
  }
  // Only an unavailable cause is remembered. First run's cause is not, which is why "first run
  // again" opens even when its own cause is the last one shown.
  EXPECT_TRUE(WelcomeRule::isRemembered(noManager));
  EXPECT_FALSE(WelcomeRule::isRemembered(firstRun));
}

}  // namespace welcome_rule_test
