/*
 * Tests how systemctl show output becomes a job lookup and how unit text is written. show builds
 * key=value output in the order propertyArgument requests, and job builds the expected LaunchJob.
 * Each case traces one service state to a state name, pid, run count, last exit code and optional
 * job state. The unit tests check ExecStart quoting, which labels can name a unit, and which exit
 * statuses the written unit keeps from restarting.
 */
#include "desktop/linux/SystemdJob.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string_view>

#include "core/collector-support/CollectorExit.h"
#include "desktop/linux/SystemdUnit.h"

namespace systemd_job_test {

std::string show(const std::string& load, const std::string& active, const std::string& sub, const std::string& pid,
                 const std::string& restarts, const std::string& started, const std::string& code,
                 const std::string& status, const std::string& result, const std::string& fileState) {
  return "LoadState=" + load + "\nActiveState=" + active + "\nSubState=" + sub + "\nMainPID=" + pid +
         "\nNRestarts=" + restarts + "\nExecMainStartTimestampMonotonic=" + started + "\nExecMainCode=" + code +
         "\nExecMainStatus=" + status + "\nResult=" + result + "\nUnitFileState=" + fileState + "\n";
}

LaunchJob job(std::string state, std::optional<int32_t> pid, int64_t runs, std::optional<int32_t> code,
              std::optional<std::string> jobState = std::nullopt) {
  LaunchJob result;
  result.state = std::move(state);
  result.pid = pid;
  result.runs = runs;
  result.lastExitCode = code;
  result.jobState = std::move(jobState);
  return result;
}

TEST(SystemdJobTest, TheUnitsPropertiesAsAJob) {
  struct Case {
    const char* name;
    std::string output;
    JobLookup expected;
  };
  // runs is NRestarts plus one when the start timestamp is non-zero: 2 restarts with a start give
  // 3, and a zero timestamp with 0 restarts gives 0. The auto-restart substate reads as spawn
  // scheduled whether activating or inactive. A MainPID of 0 gives no pid, and lastExitCode is
  // kept only when ExecMainCode is 1 (exited), not 2 (killed).
  const Case cases[] = {
      {"running", show("loaded", "active", "running", "4242", "0", "123456789", "0", "0", "success", "enabled"),
       JobLookup::found(job("running", 4242, 1, std::nullopt))},
      {"waiting to restart after exit 1",
       show("loaded", "activating", "auto-restart", "0", "2", "123456789", "1", "1", "exit-code", "enabled"),
       JobLookup::found(job("spawn scheduled", std::nullopt, 3, 1))},
      {"auto-restart while inactive",
       show("loaded", "inactive", "auto-restart", "0", "1", "5", "1", "75", "exit-code", "enabled"),
       JobLookup::found(job("spawn scheduled", std::nullopt, 2, 75))},
      {"exited with 1 and gave up",
       show("loaded", "failed", "failed", "0", "4", "123456789", "1", "1", "exit-code", "enabled"),
       JobLookup::found(job("not running", std::nullopt, 5, 1))},
      {"killed by a signal", show("loaded", "failed", "failed", "0", "0", "9", "2", "9", "signal", "enabled"),
       JobLookup::found(job("not running", std::nullopt, 1, std::nullopt))},
      {"never started", show("loaded", "inactive", "dead", "0", "0", "0", "0", "0", "success", "enabled"),
       JobLookup::found(job("not running", std::nullopt, 0, std::nullopt))},
      {"the program could not be run",
       show("loaded", "failed", "failed", "0", "0", "0", "1", "203", "exec", "enabled"),
       JobLookup::found(job("not running", std::nullopt, 0, 203, "spawn failed"))},
      {"stopping, still with a process",
       show("loaded", "deactivating", "stop-sigterm", "77", "0", "3", "0", "0", "success", "disabled"),
       JobLookup::found(job("not running", 77, 1, std::nullopt))},
      {"loaded but disabled and inactive",
       show("loaded", "inactive", "dead", "0", "0", "0", "0", "0", "success", "disabled"), JobLookup::notLoaded()},
      {"no such unit", show("not-found", "inactive", "dead", "0", "0", "0", "0", "0", "success", ""),
       JobLookup::notLoaded()},
      {"empty output", "", JobLookup::notLoaded()},
  };
  // A loaded unit that is disabled and inactive counts as not loaded, while an enabled one that
  // never started is a found job with 0 runs. Deactivating with pid 77 keeps the pid but reads as
  // not running.
  for (const Case& c : cases) {
    EXPECT_EQ(SystemdJob::fromShow(c.output), c.expected) << c.name;
  }
}

TEST(SystemdJobTest, PropertyArgument) {
  // The property list must match both what fromShow reads and the show line the collector system
  // passes to systemctl.
  EXPECT_EQ(SystemdJob::propertyArgument(),
            "--property=LoadState,ActiveState,SubState,MainPID,NRestarts,ExecMainStartTimestampMonotonic,"
            "ExecMainCode,ExecMainStatus,Result,UnitFileState");
}

TEST(SystemdUnitTest, ExecStartWordsAndLabels) {
  EXPECT_EQ(SystemdUnit::quoted("/opt/Quillmere.app/Contents/Helpers/quillmered"),
            "\"/opt/Quillmere.app/Contents/Helpers/quillmered\"");
  // Inside the quotes, backslash and double quote are escaped, while % and $ are doubled so
  // systemd expands no specifier or variable.
  EXPECT_EQ(SystemdUnit::quoted("a\"b\\c%h$HOME"), "\"a\\\"b\\\\c%%h$$HOME\"");
  // A line break cannot end the line and start a directive of its own.
  EXPECT_EQ(SystemdUnit::quoted("x\nExecStartPre=/bin/true\t\x01"), "\"x\\nExecStartPre=/bin/true\\t\\x01\"");
  // Accepted labels include dots, dashes, underscores, colons and @. Empty, dot-only, path-like,
  // option-like, spaced and multi-line labels are refused.
  for (const std::string label : {"app.quillmere.Quillmere.collector", "a-b_c:d@e"}) {
    EXPECT_TRUE(SystemdUnit::isUsableLabel(label)) << label;
  }
  for (const std::string label : {"", ".", "..", "../x", "a/b", "-x", "a b", "a\nb"}) {
    EXPECT_FALSE(SystemdUnit::isUsableLabel(label)) << label;
  }
}

// A collector that stopped because of its arguments or its database fails
// the same way at every start, so the service manager leaves it stopped;
// every other failure is restarted.
TEST(SystemdUnitTest, RestartsFollowOnlyFailuresARestartCanFix) {
  const std::string text = SystemdUnit::text("/opt/Quillmere.app/Contents/Helpers/quillmered", {"--agent"});
  std::set<int> prevented;
  std::istringstream lines(text);
  // Gathers the statuses from every RestartPreventExitStatus line, reading whitespace-separated
  // integers until one fails to parse.
  for (std::string line; std::getline(lines, line);) {
    constexpr std::string_view key = "RestartPreventExitStatus=";
    if (line.starts_with(key)) {
      std::istringstream statuses(line.substr(key.size()));
      for (int status = 0; statuses >> status;) {
        prevented.insert(status);
      }
    }
  }
  EXPECT_NE(text.find("\n[Service]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nRestart=on-failure\n"), std::string::npos) << text;
  using CollectorExit::StartFailure;
  // Usage and data failures must be exempt from restart, while io and busy must not be, so
  // Restart=on-failure retries them.
  for (const StartFailure failure : {StartFailure::usage, StartFailure::data}) {
    EXPECT_TRUE(prevented.contains(CollectorExit::status(failure, false))) << text;
  }
  for (const StartFailure failure : {StartFailure::io, StartFailure::busy}) {
    EXPECT_FALSE(prevented.contains(CollectorExit::status(failure, false))) << text;
  }
}

}  // namespace systemd_job_test
