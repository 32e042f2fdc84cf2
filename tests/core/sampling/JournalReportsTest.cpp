/*
 * Tests JournalReports::reportOf, which turns one journal entry into a crash report, a jetsam
 * report or nothing, and the DiagnosticReportSampler and folder journal reader that feed it from
 * journal files written by the fixture. The table tests check which senders the cases expect to be
 * believed: core dumps from systemd-coredump's service for the user's own or system accounts'
 * processes, kernel kills in the kernel's own wording on kernel transport, and systemd-oomd kills
 * from its service under its account or root. The folder tests write an old file, take a baseline
 * poll that reports none of it, then add files and check that each new entry counts once across
 * polls, files and duplicate copies, within the per-poll limit and the reader's budget.
 */
#include "core/sampling/JournalReports.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/sampling/DiagnosticReportSampler.h"
#include "platform/Notices.h"
#include "tests/support/JournalFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace journal_reports_test {

namespace fs = std::filesystem;
using testing_support::JournalFixtureEntry;
using testing_support::TempDir;
using testing_support::wallClockMicroseconds;
using testing_support::writeJournal;
using Kind = DiagnosticReportKind;
using Fields = std::map<std::string, std::string>;

// Microseconds per second: journal times here are in microseconds and reports carry whole seconds,
// so at * second converts up and x / second truncates down.
constexpr int64_t second = 1'000'000;

DiagnosticReport report(std::string name, Kind kind, std::optional<std::string> coalition, int64_t at) {
  // The last argument is in whole seconds; the slot between origin and coalition is always empty
  // in these expectations.
  return DiagnosticReport{std::move(name), kind, DiagnosticReportOrigin::mac, std::nullopt, std::move(coalition), at};
}

// dumpedAt is in microseconds, as the callers' (at - 5) * second shows; the cases expect this dump
// time, not the entry's own time, in the report.
Fields coreDump(const std::string& comm, int64_t dumpedAt) { return testing_support::coreDumpFields(comm, dumpedAt); }

// The user the fixtures' core dumps are of, with the default system accounts.
const CrashOwners owners{testing_support::coreDumpUser};

// Only transport and message: the cases expect a kill line on kernel transport to count with no
// sender fields, while the same words arriving over syslog do not.
Fields kernel(const std::string& message) { return {{"_TRANSPORT", "kernel"}, {"MESSAGE", message}}; }

// systemd-oomd's line as its service writes it, as the systemd-oom user.
constexpr uint32_t oomdUser = 990;
Fields oomd(const std::string& message) {
  return {{"_TRANSPORT", "journal"},
          {"SYSLOG_IDENTIFIER", "systemd-oomd"},
          {"_COMM", "systemd-oomd"},
          {"_SYSTEMD_UNIT", "systemd-oomd.service"},
          {"_UID", std::to_string(oomdUser)},
          {"MESSAGE", message}};
}

// `fields` with some set to other values and some dropped.
Fields changed(Fields fields, const Fields& set, const std::vector<std::string>& dropped = {}) {
  // Values are set before names are dropped, so a name given in both ends up absent.
  for (const auto& [name, value] : set) {
    fields[name] = value;
  }
  for (const std::string& name : dropped) {
    fields.erase(name);
  }
  return fields;
}

// What the journal records about a sender in a user's login session, and
// about `logger` run there.
const Fields userSession{{"_UID", "1000"}, {"_SYSTEMD_UNIT", "session-2.scope"}};
// Merged into an entry it swaps the sender fields for a user's syslog sender, the shape the cases
// use for entries a user wrote themselves.
const Fields loggerInSession{
    {"_TRANSPORT", "syslog"}, {"_UID", "1000"}, {"_COMM", "logger"}, {"_SYSTEMD_UNIT", "session-2.scope"}};

// The cgroup path the oomd kill line names; the cases expect this path, not a process name, as the
// jetsam report's coalition.
const std::string firefoxScope = "/user.slice/user-1000.slice/user@1000.service/app.slice/app-firefox.scope";
const std::string oomdKillLine = "Killed " + firefoxScope +
                                 " due to memory pressure for /user.slice/user-1000.slice/user@1000.service being "
                                 "81.20% > 50.00% for > 20s with reclaim activity";
// The expected coalition is the name inside the parentheses, hog; the pid and the figures after it
// do not reach the report.
constexpr const char* kernelKillLine =
    "Out of memory: Killed process 777 (hog) total-vm:100kB, anon-rss:50kB, file-rss:0kB, shmem-rss:0kB, UID:1000 "
    "pgtables:12kB oom_score_adj:0";

TEST(JournalReportsTest, EntriesBecomeCrashAndJetsamReports) {
  constexpr int64_t at = 1709644029;
  // Shared expectation for each oomd case that should count: reporter kernel, jetsam kind, the
  // killed scope as coalition.
  const auto oomdKill = report("kernel", Kind::jetsam, firefoxScope, at);
  struct Case {
    std::string label;
    Fields fields;
    std::optional<DiagnosticReport> expected;
    // The uid the machine knows for the systemd-oom account; nullopt stands for no such account,
    // where the cases expect root still to count and uid 990 not to.
    std::optional<uint32_t> oomdAccount = oomdUser;
  };
  // Worked cases: COREDUMP_TIMESTAMP "soon" is no number, so the entry time at * second + 250'000
  // truncates to at; with COREDUMP_COMM and the timestamp dropped, the name is the last component
  // of COREDUMP_EXE, worker; a blank name with no executable gives nothing; in "(a (b))" the name
  // runs to the parenthesis before the figures, giving "a (b)".
  const std::vector<Case> cases{
      {"core dump at its own time", coreDump("crashy", (at - 5) * second),
       report("crashy", Kind::crash, std::nullopt, at - 5)},
      {"core dump of a system service, written as root",
       changed(coreDump("crashy", (at - 5) * second), {{"_UID", "0"}, {"COREDUMP_UID", "0"}}),
       report("crashy", Kind::crash, std::nullopt, at - 5)},
      {"core dump of a system account's process",
       changed(coreDump("crashy", (at - 5) * second), {{"_UID", "0"}, {"COREDUMP_UID", "120"}}),
       report("crashy", Kind::crash, std::nullopt, at - 5)},
      {"core dump of another user's process", changed(coreDump("crashy", 0), {{"COREDUMP_UID", "1001"}}),
       std::nullopt},
      {"core dump without the crashed process's user", changed(coreDump("crashy", 0), {}, {"COREDUMP_UID"}),
       std::nullopt},
      {"core dump without a time of its own", changed(coreDump("crashy", 0), {{"COREDUMP_TIMESTAMP", "soon"}}),
       report("crashy", Kind::crash, std::nullopt, at)},
      {"core dump named by its executable only",
       changed(coreDump("", 0), {{"COREDUMP_EXE", "/opt/tool/bin/worker"}}, {"COREDUMP_COMM", "COREDUMP_TIMESTAMP"}),
       report("worker", Kind::crash, std::nullopt, at)},
      {"core dump without a name", changed(coreDump(" \t", 0), {}, {"COREDUMP_EXE"}), std::nullopt},
      {"core dump sent with logger", changed(coreDump("crashy", 0), loggerInSession), std::nullopt},
      {"core dump without the journal's fields about its sender",
       changed(coreDump("crashy", 0), {}, {"_COMM", "_EXE", "_SYSTEMD_UNIT", "_UID"}), std::nullopt},
      {"core dump from a process named like systemd-coredump in a login session",
       changed(coreDump("crashy", 0), userSession), std::nullopt},
      {"core dump from systemd-coredump run in a user's unit of its service's name",
       changed(coreDump("crashy", 0),
               {{"_SYSTEMD_UNIT", "user@1000.service"}, {"_SYSTEMD_USER_UNIT", "systemd-coredump@1.service"}}),
       std::nullopt},
      {"core dump from another process of systemd-coredump's service",
       changed(coreDump("crashy", 0), {{"_COMM", "sh"}}), std::nullopt},
      {"kernel OOM kill", kernel(kernelKillLine), report("kernel", Kind::jetsam, "hog", at)},
      {"memory cgroup OOM kill of a name with a parenthesis",
       kernel("Memory cgroup out of memory: Killed process 12 (a (b)) total-vm:1kB"),
       report("kernel", Kind::jetsam, "a (b)", at)},
      {"kernel OOM report line without a kill", kernel("oom-kill:constraint=CONSTRAINT_NONE,task=hog,pid=777"),
       std::nullopt},
      {"reaper line", kernel("oom_reaper: reaped process 777 (hog), now anon-rss:0kB"), std::nullopt},
      {"other kernel message", kernel("usb 1-1: new high-speed USB device number 2"), std::nullopt},
      {"kernel kill line sent with logger",
       changed(kernel(kernelKillLine), changed(loggerInSession, {{"SYSLOG_IDENTIFIER", "kernel"}})), std::nullopt},
      {"systemd-oomd kill", oomd(oomdKillLine), oomdKill},
      {"systemd-oomd kill written as root", changed(oomd(oomdKillLine), {{"_UID", "0"}}), oomdKill},
      {"systemd-oomd kill as root where there is no systemd-oom account", changed(oomd(oomdKillLine), {{"_UID", "0"}}),
       oomdKill, std::nullopt},
      {"other systemd-oomd message", oomd("Swap is currently not detected; memory pressure usage will be degraded"),
       std::nullopt},
      {"systemd-oomd kill sent with logger", changed(oomd(oomdKillLine), loggerInSession), std::nullopt},
      {"systemd-oomd kill from a user's process and unit of the same names",
       changed(oomd(oomdKillLine),
               {{"_UID", "1000"}, {"_SYSTEMD_UNIT", "user@1000.service"}, {"_SYSTEMD_USER_UNIT", "systemd-oomd.service"}}),
       std::nullopt},
      {"systemd-oomd kill from its service as another user", changed(oomd(oomdKillLine), {{"_UID", "1000"}}),
       std::nullopt},
      {"systemd-oomd kill as uid 990 where there is no systemd-oom account", oomd(oomdKillLine), std::nullopt,
       std::nullopt},
      {"systemd-oomd kill without the journal's fields about its sender",
       changed(oomd(oomdKillLine), {}, {"_COMM", "_SYSTEMD_UNIT", "_UID"}), std::nullopt},
  };
  // EXPECT rather than ASSERT, so every failing case is reported, each tagged with its label.
  for (const Case& entry : cases) {
    EXPECT_EQ(
        JournalReports::reportOf(platform::JournalEntry{entry.fields, at * second + 250'000}, entry.oomdAccount, owners),
        entry.expected)
        << entry.label;
  }
}

// The kernel's out-of-memory lines as kernels of several versions print
// them, beside lines that quote the killer's words where a user's text
// reaches a kernel line: a program's file name (a segfault's "in <file>"), a
// process's name at the start (cut to 15 characters by the kernel, which
// "Killed process " fills without its pid).
TEST(JournalReportsTest, OnlyTheKillersOwnLinesAreKernelKills) {
  // Entries are stamped exactly at this second, so a counted kill's report time is at with nothing
  // to truncate.
  constexpr int64_t at = 1709644029;
  struct Case {
    std::string label;
    std::string message;
    std::optional<std::string> killed;
  };
  // Ends in "in ", so anything appended sits where a segfault line names the faulting file, a
  // place user-chosen text reaches a kernel line.
  const std::string segfault = "crasher[4242]: segfault at 0 ip 000055d0a1b2c139 sp 00007ffc2f0e3a40 error 4 in ";
  const std::string quoted = "Killed process 4242 (firefox-esr) total-vm:1kB";
  // The name runs to the last ") total-vm:" on the line, so "(a) total-vm:) total-vm:1kB" keeps
  // "a) total-vm:"; the older "Kill process ... score" choice, a line without figures, and kill
  // words not at the line's start or right after an "Out of memory" prefix give nothing.
  const std::vector<Case> cases{
      {"6.1: global", "Out of memory: Killed process 23761 (firefox-esr) total-vm:12582912kB, anon-rss:7340032kB, "
                      "file-rss:0kB, shmem-rss:2048kB, UID:1000 pgtables:16384kB oom_score_adj:200",
       "firefox-esr"},
      {"6.1: memory cgroup", "Memory cgroup out of memory: Killed process 4321 (stress) total-vm:1056880kB, "
                             "anon-rss:523968kB, file-rss:1216kB, shmem-rss:0kB, UID:0 pgtables:1084kB oom_score_adj:0",
       "stress"},
      {"6.1: oom_kill_allocating_task", "Out of memory (oom_kill_allocating_task): Killed process 999 (alloc) "
                                        "total-vm:2048kB, anon-rss:1024kB, file-rss:0kB, shmem-rss:0kB, UID:1000 "
                                        "pgtables:44kB oom_score_adj:0",
       "alloc"},
      {"5.3: with the uid only", "Out of memory: Killed process 2592 (mysqld) total-vm:2536096kB, "
                                 "anon-rss:1391324kB, file-rss:0kB, shmem-rss:0kB, UID:27",
       "mysqld"},
      {"4.19: the kill at the start of its line", "Killed process 2592 (mysqld) total-vm:2536096kB, "
                                                  "anon-rss:1391324kB, file-rss:0kB, shmem-rss:0kB",
       "mysqld"},
      {"4.19: the choice before it", "Out of memory: Kill process 2592 (mysqld) score 349 or sacrifice child",
       std::nullopt},
      {"4.19: a memory cgroup's choice",
       "Memory cgroup out of memory: Kill process 1234 (worker) score 1000 or sacrifice child", std::nullopt},
      {"4.19: an oom group", "Tasks in /system.slice/batch.service are going to be killed due to memory.oom.group set",
       std::nullopt},
      {"3.10: the kill without shared memory",
       "Killed process 1234 (java) total-vm:8388608kB, anon-rss:4194304kB, file-rss:0kB", "java"},
      {"the reaper after a kill", "oom_reaper: reaped process 2592 (mysqld), now anon-rss:0kB, file-rss:0kB, "
                                  "shmem-rss:0kB",
       std::nullopt},
      {"the summary before a kill", "oom-kill:constraint=CONSTRAINT_NONE,nodemask=(null),cpuset=/,mems_allowed=0,"
                                    "global_oom,task_memcg=/user.slice,task=hog,pid=777,uid=1000",
       std::nullopt},
      {"the header of the report", "hog invoked oom-killer: gfp_mask=0x140cca(GFP_HIGHUSER_MOVABLE|__GFP_COMP), "
                                   "order=0, oom_score_adj=0",
       std::nullopt},
      {"a name that holds the figures' words",
       "Out of memory: Killed process 12 (a) total-vm:) total-vm:1kB, anon-rss:1kB", "a) total-vm:"},
      {"the killer's words without its figures", "Killed process 5 (hog)", std::nullopt},
      {"a segfault in a file named like the older kill", segfault + quoted + "[55d0a1b2c000+1000]", std::nullopt},
      {"a segfault in a file named like the newer kill",
       segfault + "Out of memory: " + quoted + "[55d0a1b2c000+1000]", std::nullopt},
      {"a segfault of a process named like the older kill",
       "Killed process [4242]: segfault at 0 ip 000055d0a1b2c139 sp 00007ffc2f0e3a40 error 4 in " + quoted +
           "[55d0a1b2c000+1000]",
       std::nullopt},
      {"a segfault of a process named like the newer kill",
       "Out of memory: [4242]: segfault at 0 ip 000055d0a1b2c139 sp 00007ffc2f0e3a40 error 4 in " + quoted +
           "[55d0a1b2c000+1000]",
       std::nullopt},
      {"a trap in a file named like the kill",
       "traps: crasher[4242] general protection fault ip:55d0a1b2c139 sp:7ffc2f0e3a40 error:0 in " + quoted +
           "[55d0a1b2c000+1000]",
       std::nullopt},
      {"a process named like the kill before its pid in parentheses", "Killed process  (4242): drop_caches: 3",
       std::nullopt},
      {"an executable stack in a file named like the kill", "process '/tmp/" + quoted + "' started with executable stack",
       std::nullopt},
  };
  for (const Case& c : cases) {
    // A case without a killed name expects no report; otherwise a jetsam report naming it as
    // coalition.
    const auto expected =
        c.killed ? std::optional(report("kernel", Kind::jetsam, c.killed, at)) : std::optional<DiagnosticReport>();
    EXPECT_EQ(JournalReports::reportOf(platform::JournalEntry{kernel(c.message), at * second}, oomdUser, owners),
              expected)
        << c.label;
  }
}

// The sampler over a real journal folder: entries already there make the
// baseline; a file written later brings a core dump and an OOM kill.
TEST(JournalReportsTest, TheSamplerReadsNewCoreDumpsAndOomKillsFromAJournalFolder) {
  TempDir temp;
  const fs::path folder = temp / "journal";
  // Now in microseconds; entry times and the poll times (start / second plus an offset) are both
  // tied to it.
  const int64_t start = wallClockMicroseconds();
  // Both entries predate the baseline poll, so neither is reported though one is a dump and one a
  // kill.
  writeJournal(folder / "old.journal", {{start - 3600 * second, coreDump("old", start - 3600 * second)},
                                        {start - 3000 * second, kernel("Killed process 5 (before) total-vm:1kB")}});
  // No report folders, a per-poll limit of 256 reports, the default pending-file cap, a reader
  // over the folder, and the crash owners.
  DiagnosticReportSampler sampler({}, 256, DiagnosticReportSampler::defaultMaxPendingFiles,
                                  platform::journalInFolder(folder.string()), owners);
  // Before any poll the sampler does not report the journal as readable.
  EXPECT_FALSE(sampler.journalReadable());
  // The first poll sets the starting point and gives an empty list, not nullopt; nullopt is what
  // an unreadable journal gives.
  const auto baseline = sampler.poll(start / second, TimeZone::utc());
  ASSERT_TRUE(baseline);
  EXPECT_TRUE(baseline->empty());
  EXPECT_TRUE(sampler.available());

  const int64_t crashed = start + 2 * second;
  const int64_t killed = start + 3 * second;
  // The dump's entry is written 0.2 s after its own time crashed, and the expected report uses
  // crashed / second, the dump's time; the USB line and the plain journal line give nothing.
  writeJournal(folder / "new.journal",
               {{crashed + 200'000, coreDump("crashy", crashed)},
                {start + 2500 * 1000, kernel("usb 1-1: new high-speed USB device number 2")},
                {killed, kernel("Out of memory: Killed process 777 (hog) total-vm:100kB, anon-rss:50kB")},
                {killed + second, {{"MESSAGE", "an ordinary line"}, {"_TRANSPORT", "journal"}}}});
  const auto found = sampler.poll(start / second + 60, TimeZone::utc());
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (std::vector<DiagnosticReport>{report("crashy", Kind::crash, std::nullopt, crashed / second),
                                                   report("kernel", Kind::jetsam, "hog", killed / second)}));
  // Each entry once; a journal without new ones gives none.
  const auto again = sampler.poll(start / second + 120, TimeZone::utc());
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->empty());
  // Counted across all polls, so the old file's dump and kill, left behind by the baseline, add
  // nothing.
  EXPECT_EQ(sampler.statistics().reportsFound, 2);
}

// Through the real reader: beside each real entry, one a user could have
// written; only the real ones count. Core dumps count for the user's own
// processes and the system's; other users' are left out with one line in
// all.
TEST(JournalReportsTest, TheSamplerCountsOnlyEntriesFromTheirOwnSenders) {
  TempDir temp;
  const fs::path folder = temp / "journal";
  const int64_t start = wallClockMicroseconds();
  // An old entry so that the baseline poll has a file to start from.
  writeJournal(folder / "old.journal", {{start - 60 * second, kernel("hello")}});
  DiagnosticReportSampler sampler({}, 256, DiagnosticReportSampler::defaultMaxPendingFiles,
                                  platform::journalInFolder(folder.string()), owners);
  ASSERT_TRUE(sampler.poll(start / second, TimeZone::utc()));

  // On a whole second, so that all entries fall in it.
  const int64_t at = (start / second + 1) * second;
  // systemd-oomd as root: this machine may have no systemd-oom account.
  writeJournal(folder / "new.journal",
               {{at, coreDump("crashy", at)},
                {at + 500, changed(coreDump("theirs", at), {{"COREDUMP_UID", "1001"}, {"_UID", "1001"}})},
                {at + 600, changed(coreDump("root-service", at), {{"COREDUMP_UID", "0"}, {"_UID", "0"}})},
                {at + 700, changed(coreDump("daemon", at), {{"COREDUMP_UID", "120"}, {"_UID", "120"}})},
                {at + 800, changed(coreDump("nobodys", at), {{"COREDUMP_UID", "65534"}, {"_UID", "65534"}})},
                {at + 900, changed(coreDump("alsotheirs", at), {{"COREDUMP_UID", "65533"}, {"_UID", "65533"}})},
                {at + 1000, changed(coreDump("forged", at), loggerInSession)},
                {at + 2000, changed(coreDump("renamed", at), userSession)},
                {at + 3000, kernel("Out of memory: Killed process 777 (hog) total-vm:1kB")},
                {at + 4000, changed(kernel("Out of memory: Killed process 778 (fake) total-vm:1kB"),
                                    changed(loggerInSession, {{"SYSLOG_IDENTIFIER", "kernel"}}))},
                {at + 5000, changed(oomd(oomdKillLine), {{"_UID", "0"}})},
                {at + 6000, changed(oomd("Killed /user.slice/forged.scope due to memory pressure"), loggerInSession)},
                {at + 7000, changed(oomd("Killed /user.slice/renamed.scope due to memory pressure"),
                                    {{"_UID", "1000"}, {"_SYSTEMD_UNIT", "user@1000.service"}})}});
  // Captured by shared pointer, so the writer's copy keeps the vector alive for as long as the
  // writer is installed.
  auto told = std::make_shared<std::vector<std::string>>();
  platform::setNoticeWriter([told](const std::string& line) { told->push_back(line); });
  const auto found = sampler.poll(start / second + 60, TimeZone::utc());
  // Cleared right after the poll so notices from later code do not land in this test's vector.
  platform::setNoticeWriter(nullptr);
  ASSERT_TRUE(found);
  // A single notice though two other users' dumps, uids 1001 and 65533, were skipped.
  EXPECT_EQ(*told, std::vector<std::string>{
                       "the journal holds a core dump of a process of uid 1001, another user; only the crashes of "
                       "uid 1000's own processes and of the system's accounts count, so it is ignored (told once "
                       "for all other users' core dumps)"});
  // Reports follow journal order; the logger-sent and session-renamed entries are missing, as is
  // the user-unit oomd line.
  EXPECT_EQ(*found,
            (std::vector<DiagnosticReport>{
                report("crashy", Kind::crash, std::nullopt, at / second),
                report("root-service", Kind::crash, std::nullopt, at / second),
                report("daemon", Kind::crash, std::nullopt, at / second),
                report("nobodys", Kind::crash, std::nullopt, at / second),
                report("kernel", Kind::jetsam, "hog", at / second),
                report("kernel", Kind::jetsam, firefoxScope, at / second)}));
}

// Another user's flood just before the user's own core dumps, of their own
// core dumps and of kernel lines that are no kill (their processes'
// segfaults): passed over without taking a place among a poll's reads, so
// the user's dumps come at the next poll, as many as the limit takes.
TEST(JournalReportsTest, AFloodOfOtherUsersEntriesDoesNotHoldTheUsersOwnBack) {
  TempDir temp;
  const fs::path folder = temp / "journal";
  const int64_t start = wallClockMicroseconds();
  writeJournal(folder / "old.journal", {{start - 60 * second, kernel("hello")}});
  // A per-poll limit of two reports, so three dumps of the user's own need two polls.
  DiagnosticReportSampler sampler({}, 2, DiagnosticReportSampler::defaultMaxPendingFiles,
                                  platform::journalInFolder(folder.string()), owners);
  ASSERT_TRUE(sampler.poll(start / second, TimeZone::utc()));

  const int64_t at = (start / second + 1) * second;
  std::vector<JournalFixtureEntry> entries;
  // 6000 entries 1 µs apart ending at at + 5999, all before the user's dumps at at + 10'000: other
  // users' dumps and segfault lines that are no kill.
  for (int i = 0; i < 3000; ++i) {
    entries.push_back({at + 2 * i, changed(coreDump("theirs", at), {{"COREDUMP_UID", "1001"}, {"_UID", "1001"}})});
    entries.push_back({at + 2 * i + 1, kernel("theirs[" + std::to_string(4242 + i) +
                                              "]: segfault at 0 ip 000055d0a1b2c139 sp 00007ffc2f0e3a40 error 4 in "
                                              "theirs[55d0a1b2c000+1000]")});
  }
  // Three dumps of the same instant, written in this order.
  for (const char* mine : {"first", "second", "third"}) {
    entries.push_back({at + 10'000, coreDump(mine, at)});
  }
  writeJournal(folder / "new.journal", entries);
  std::vector<std::string> polls;
  // Each poll is a second later than the last.
  for (int i = 0; i < 3; ++i) {
    const auto found = sampler.poll(start / second + 60 + i, TimeZone::utc());
    ASSERT_TRUE(found);
    std::string names;
    for (const DiagnosticReport& report : *found) names += report.processName + ";";
    polls.push_back(names);
  }
  // With the limit of two: first and second, then third, then none; skipping the 6000 other
  // entries took no report slot.
  EXPECT_EQ(polls, (std::vector<std::string>{"first;second;", "third;", ""}));
}

// The reader hands entries out until as many as the limit counted, or as
// many as its budget were handed out in all; the rest follow at the next
// read, none twice.
TEST(JournalReportsTest, TheReaderStopsAtItsLimitOrItsBudget) {
  TempDir temp;
  const fs::path folder = temp / "journal";
  const int64_t start = wallClockMicroseconds();
  writeJournal(folder / "old.journal", {{start - 60 * second, kernel("hello")}});
  // The reader alone, without a sampler, to see its limit and budget directly.
  const auto journal = platform::journalInFolder(folder.string());
  // A first read over the old entry; the later reads show only new lines, so the old entry is not
  // handed out again.
  ASSERT_TRUE(journal->read(1, 1, [](const platform::JournalEntry&) { return true; }));
  std::vector<JournalFixtureEntry> entries;
  // Times one microsecond apart, so the lines are read in order 0 to 6.
  for (int i = 0; i < 7; ++i) entries.push_back({start + i, kernel("line " + std::to_string(i))});
  writeJournal(folder / "new.journal", entries);
  std::vector<std::string> reads;
  for (int i = 0; i < 4; ++i) {
    std::string handed;
    ASSERT_TRUE(journal->read(2, 3, [&](const platform::JournalEntry& entry) {
      // Records only the digit at the end of the message.
      handed += entry.fields.at("MESSAGE").back();
      // Lines 0 and 1 count.
      return entry.fields.at("MESSAGE") < "line 2";
    }));
    reads.push_back(handed);
  }
  EXPECT_EQ(reads, (std::vector<std::string>{"01", "234", "56", ""}));
}

// Each poll's reports by process name (and coalition), in name order:
// entries of one instant in two files come in an order of the journal's own.
std::vector<std::string> namesOf(const std::vector<DiagnosticReport>& reports) {
  std::vector<std::string> names;
  for (const DiagnosticReport& report : reports) {
    // Coalition is appended after a slash when present, as in kernel/hog.
    names.push_back(report.processName + (report.coalition ? "/" + *report.coalition : ""));
  }
  // Sorted so that same-instant entries from two files compare the same whatever order the journal
  // gives.
  std::sort(names.begin(), names.end());
  return names;
}

// Two writers' files, each numbering its own entries, whose entries
// interleave in time, and which end in an out-of-memory kill in one and a
// core dump in the other at the same instant. Each counts once however often
// the journal is read, and a kill or a dump added to either file between
// polls counts once.
TEST(JournalReportsTest, EntriesOfTwoWritersFilesCountOnceAtEveryPoll) {
  TempDir temp;
  const fs::path folder = temp / "journal";
  const fs::path system = folder / "system.journal";
  const fs::path other = folder / "other.journal";
  const int64_t start = wallClockMicroseconds();
  // Each file gets an old entry before the baseline poll, so both files are open when reading
  // starts.
  writeJournal(system, {{start - 60 * second, kernel("hello")}});
  writeJournal(other, {{start - 59 * second, coreDump("before", start - 59 * second)}});
  DiagnosticReportSampler sampler({}, 256, DiagnosticReportSampler::defaultMaxPendingFiles,
                                  platform::journalInFolder(folder.string()), owners);
  ASSERT_TRUE(sampler.poll(start / second, TimeZone::utc()));

  const int64_t at = (start / second + 1) * second;
  // The two files' new entries interleave by time: system at -3000 and -1000 µs, other at -2000
  // and -500 µs, and both end at at.
  writeJournal(system, {{at - 3000, kernel("usb 1-1: new high-speed USB device number 2")},
                        {at - 1000, kernel("usb 1-1: USB disconnect, device number 2")},
                        {at, kernel(kernelKillLine)}});
  writeJournal(other, {{at - 2000, kernel("EXT4-fs (sda1): mounted filesystem")},
                       {at - 500, oomd("Swap is currently not detected")},
                       {at, coreDump("crashy", at)}});
  std::vector<std::vector<std::string>> polls;
  int64_t now = start / second + 60;
  // Each call moves now on two seconds first; a nullopt poll is recorded as "unreadable" so it
  // shows in the comparison.
  const auto poll = [&] {
    const auto found = sampler.poll(now += 2, TimeZone::utc());
    polls.push_back(found ? namesOf(*found) : std::vector<std::string>{"unreadable"});
  };
  // The first poll gives the kill and the dump; the next three must give nothing again.
  for (int i = 0; i < 4; ++i) poll();
  // A kill added to the file that is not the system one after its other entries were read.
  writeJournal(other, {{at + 5 * second, kernel("Out of memory: Killed process 778 (hog2) total-vm:1kB")}});
  poll();
  poll();
  // A dump added to the system file after the other file's kill was read.
  writeJournal(system, {{at + 6 * second, coreDump("crashy2", at + 6 * second)}});
  poll();
  poll();
  using Names = std::vector<std::string>;
  EXPECT_EQ(polls, (std::vector<Names>{
                       {"crashy", "kernel/hog"}, {}, {}, {}, {"kernel/hog2"}, {}, {"crashy2"}, {}}));
  // Two from the first poll, one from each later addition, so four in all.
  EXPECT_EQ(sampler.statistics().reportsFound, 4);
}

// An entry that two files hold alike (a second writer's copy) is handed out
// once, whether both copies are there at one read or the second comes into
// either file after the first was handed out. (Which file comes first among
// those with an entry of the same time is the journal's choice: each order
// is tried.)
TEST(JournalReportsTest, AnEntryTwoFilesHoldAlikeIsHandedOutOnce) {
  // Both orders are run, because which file comes first among entries of the same time is the
  // journal's choice.
  for (const auto& [earlier, later] : {std::pair{"a.journal", "b.journal"}, std::pair{"b.journal", "a.journal"}}) {
    SCOPED_TRACE(std::string(earlier) + " first");
    TempDir temp;
    const fs::path folder = temp / "journal";
    const int64_t start = wallClockMicroseconds();
    // One old entry in each file, so both files exist before the baseline read.
    writeJournal(folder / "a.journal", {{start - 60 * second, kernel("hello")}});
    writeJournal(folder / "b.journal", {{start - 59 * second, kernel("hello again")}});
    const auto journal = platform::journalInFolder(folder.string());
    ASSERT_TRUE(journal->read(1, 1, [](const platform::JournalEntry&) { return true; }));
    // Limit and budget of 100 both exceed the entries written, so a single read takes every new
    // entry.
    const auto read = [&] {
      std::string handed;
      EXPECT_TRUE(journal->read(100, 100, [&](const platform::JournalEntry& entry) {
        handed += entry.fields.at("MESSAGE") + ";";
        return true;
      }));
      return handed;
    };
    // One entry, identical in both files, present in both before the next read.
    const std::vector<JournalFixtureEntry> both{{start + second, kernel("both at once")}};
    writeJournal(folder / "a.journal", both);
    writeJournal(folder / "b.journal", both);
    std::vector<std::string> reads{read()};
    const std::vector<JournalFixtureEntry> copy{{start + 2 * second, kernel("one after the other")}};
    // The copy first goes into one file only, and is read from there.
    writeJournal(folder / earlier, copy);
    reads.push_back(read());
    // The same copy then arrives in the other file after the first was handed out; it must not
    // come again.
    writeJournal(folder / later, copy);
    reads.push_back(read());
    // A further read shows nothing was held back.
    reads.push_back(read());
    EXPECT_EQ(reads, (std::vector<std::string>{"both at once;", "one after the other;", "", ""}));
  }
}

TEST(JournalReportsTest, AJournalWithoutCrashesOrKillsGivesNoReports) {
  TempDir temp;
  const fs::path folder = temp / "journal";
  const int64_t start = wallClockMicroseconds();
  // An old entry, so the baseline poll has a file to start from.
  writeJournal(folder / "a.journal", {{start - second, kernel("hello")}});
  DiagnosticReportSampler sampler({}, 256, DiagnosticReportSampler::defaultMaxPendingFiles,
                                  platform::journalInFolder(folder.string()), owners);
  ASSERT_TRUE(sampler.poll(start / second, TimeZone::utc()));
  // A USB line and an oomd message that is no kill: neither is a crash or a kill.
  writeJournal(folder / "b.journal", {{start + second, kernel("usb 1-1: new device")},
                                      {start + 2 * second, oomd("Swap is currently not detected")}});
  const auto found = sampler.poll(start / second + 60, TimeZone::utc());
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->empty());
}

TEST(JournalReportsTest, AJournalThatCannotBeReadIsNotAvailable) {
  TempDir temp;
  // No journal at all.
  DiagnosticReportSampler missing({}, 256, DiagnosticReportSampler::defaultMaxPendingFiles,
                                  platform::journalInFolder((temp / "none").string()));
  // A folder that does not exist: the poll gives nullopt, not an empty list.
  EXPECT_EQ(missing.poll(1, TimeZone::utc()), std::nullopt);
  EXPECT_FALSE(missing.available());

  // A journal file this user may not read (the unprivileged user, as root
  // reads everything), beside a report folder that is missing too.
  const fs::path folder = temp / "journal";
  // A core dump that would count if the file could be read.
  writeJournal(folder / "a.journal", {{wallClockMicroseconds(), coreDump("x", wallClockMicroseconds())}});
  // Others may pass through the temporary folder, so the unprivileged user can reach the journal
  // folder.
  fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::others_exec);
  // Others may list the journal folder, so only the file itself is out of reach.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  // Readable and writable by the owner only, so the unprivileged user cannot open it.
  fs::permissions(folder / "a.journal", fs::perms::owner_read | fs::perms::owner_write);
  // The callback runs as another user and its return value becomes the status, 0 when everything
  // it checks holds.
  const int status = testing_support::runUnprivileged([&] {
    // The crash report folder is never created, so the sampler has neither reports nor journal.
    DiagnosticReportSampler sampler({(temp / "crash").string()}, 256,
                                    DiagnosticReportSampler::defaultMaxPendingFiles,
                                    platform::journalInFolder(folder.string()), owners);
    // Both polls must give nullopt: a failed first poll does not become a baseline that makes the
    // second succeed.
    const bool none = !sampler.poll(1, TimeZone::utc()) && !sampler.poll(2, TimeZone::utc());
    return none && !sampler.available() && !sampler.journalReadable() ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace journal_reports_test
