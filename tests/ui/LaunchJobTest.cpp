/*
 * Checks how LaunchJob::parse turns the key-value text of a job dump into an optional LaunchJob,
 * and how four predicates classify a job. Both tests are table-driven, and each case name is
 * streamed into the failure message so that a broken row can be found. The job helper builds the
 * expected values that both tables compare by equality.
 */
#include "desktop/LaunchJob.h"

#include <gtest/gtest.h>

namespace launch_job_test {

// Builds an expected job with only state and pid set. Every other field keeps its
// default-constructed value, so each case sets only what its text should add.
LaunchJob job(std::string state, std::optional<int32_t> pid = std::nullopt) {
  LaunchJob result;
  result.state = std::move(state);
  result.pid = pid;
  return result;
}

// The cases set out the parser's rules. Only lines made of one tab, the key, " = " and a value
// count. The first such line for a key wins. A malformed number leaves its field unset instead of
// rejecting the job. Without a top-level state line there is no job at all.
TEST(LaunchJobTest, ParsesTheJobsOwnLines) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<LaunchJob> expected;
  };
  // The same expected job comes from a full dump with a header and braces, and from text whose
  // nested (two-tab) and repeated state and pid lines must not replace the first top-level ones.
  LaunchJob running = job("running", 4242);
  running.runs = 3;
  running.lastExitCode = 0;
  LaunchJob failed = job("not running");
  // From "78: EX_CONFIG" the number before the colon is kept and the word dropped. A code in
  // parentheses, or followed by non-ASCII digits, leaves the code unset.
  failed.lastExitCode = 78;
  failed.lastExitReason = "OS_REASON_CODESIGNING";
  failed.jobState = "spawn failed";
  LaunchJob negative = job("waiting");
  negative.lastExitCode = -9;
  LaunchJob unparsed = job("running");
  LaunchJob bigRuns = job("running");
  // 5000000000 needs more than 32 bits, so runs must be a wider type than pid, where 2147483648 is
  // out of range and dropped.
  bigRuns.runs = 5000000000;
  // A single leading plus is accepted ("+17" gives 17), but "+-17" and "--5" are not.
  LaunchJob signedPid = job("running", 17);
  const Case cases[] = {
      {"a running job", "gui/501/x = {\n\tstate = running\n\tpid = 4242\n\truns = 3\n\tlast exit code = 0\n}\n",
       running},
      {"no pid line", "\tstate = running\n", unparsed},
      {"nested lines and a second state line do not override",
       "\tstate = running\n\t\tstate = waiting\n\tpid = 4242\n\tstate = exited\n\t\tpid = 1\n\truns = 3\n"
       "\tlast exit code = 0\n",
       running},
      {"failure lines, the code followed by a word",
       "\tstate = not running\n\tlast exit code = 78: EX_CONFIG\n\tlast exit reason = OS_REASON_CODESIGNING\n"
       "\tjob state = spawn failed\n",
       failed},
      {"a negative code keeps its sign", "\tstate = waiting\n\tlast exit code = -9\n", negative},
      {"a code in parentheses, a pid with a trailing blank, runs with a blank",
       "\tstate = running\n\tlast exit code = (never exited)\n\tpid = 12 \n\truns =  3\n", unparsed},
      {"pid out of range or not a number", "\tstate = running\n\tpid = 2147483648\n\truns = 0x10\n", unparsed},
      {"runs beyond 32 bits", "\tstate = running\n\truns = 5000000000\n", bigRuns},
      {"a leading plus", "\tstate = running\n\tpid = +17\n", signedPid},
      {"plus and minus", "\tstate = running\n\tpid = +-17\n", unparsed},
      {"a code of two minus signs", "\tstate = running\n\tlast exit code = --5\n", unparsed},
      {"a code with non-ASCII digits", "\tstate = running\n\tlast exit code = 7\xD9\xA3\n", unparsed},
      {"lines without the separator are skipped", "\tstate=running\n\tstate = x = y\n", job("x = y")},
      {"keys and values are not trimmed", "\tstate  = running\n\t state = a\n", std::nullopt},
      {"an empty state value", "\tstate = \n", job("")},
      {"no state line", "\tpid = 4242\n", std::nullopt},
      {"empty output", "", std::nullopt},
  };
  // Whole optionals are compared, so a case fails if parse returns a job where none is expected or
  // sets any extra field.
  for (const Case& c : cases) {
    EXPECT_EQ(LaunchJob::parse(c.text), c.expected) << c.name;
  }
}

// The predicates compare texts exactly, case included. isRunning needs both the state "running"
// and a pid.
TEST(LaunchJobTest, Predicates) {
  struct Case {
    const char* name;
    LaunchJob job;
    bool isRunning;
    bool refusedByCodeSigning;
    bool failed;
    bool isSpawnScheduled;
  };
  // The code-signing reason and code 78 are still set, yet this running job is expected to be
  // neither refused nor failed.
  LaunchJob runningAfterRefusal = job("running", 10);
  runningAfterRefusal.lastExitReason = "OS_REASON_CODESIGNING";
  runningAfterRefusal.lastExitCode = 78;
  LaunchJob refused = job("not running");
  refused.lastExitReason = "OS_REASON_CODESIGNING";
  LaunchJob spawnFailed = job("not running");
  spawnFailed.jobState = "spawn failed";
  // Code 78 alone, in state "spawn scheduled", makes the job failed and spawn-scheduled. Exit code
  // 1 in the next case makes it neither.
  LaunchJob code78 = job("spawn scheduled");
  code78.lastExitCode = 78;
  LaunchJob exited = job("not running");
  exited.lastExitCode = 1;
  // Lower-case reason text and "Spawn failed" with a capital match nothing.
  LaunchJob otherCase = job("not running");
  otherCase.lastExitReason = "os_reason_codesigning";
  otherCase.jobState = "Spawn failed";
  const Case cases[] = {
      {"running", job("running", 10), true, false, false, false},
      {"running without pid", job("running"), false, false, false, false},
      {"a pid but Running", job("Running", 10), false, false, false, false},
      {"running after an old refusal", runningAfterRefusal, true, false, false, false},
      {"refused by code signing", refused, false, true, true, false},
      {"spawn failed", spawnFailed, false, false, true, false},
      {"exit code 78 while scheduled", code78, false, false, true, true},
      {"exit code 1", exited, false, false, false, false},
      {"texts compared by case", otherCase, false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.job.isRunning(), c.isRunning) << c.name;
    EXPECT_EQ(c.job.refusedByCodeSigning(), c.refusedByCodeSigning) << c.name;
    EXPECT_EQ(c.job.failed(), c.failed) << c.name;
    EXPECT_EQ(c.job.isSpawnScheduled(), c.isSpawnScheduled) << c.name;
  }
}

}  // namespace launch_job_test
