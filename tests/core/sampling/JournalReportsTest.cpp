#include "core/sampling/JournalReports.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "core/sampling/DiagnosticReportSampler.h"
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

constexpr int64_t second = 1'000'000;
constexpr const char* coredumpID = "fc2e22bc6ee647b6b90729ab34a250b1";

DiagnosticReport report(std::string name, Kind kind, std::optional<std::string> coalition, int64_t at) {
  return DiagnosticReport{std::move(name), kind, DiagnosticReportOrigin::mac, std::nullopt, std::move(coalition), at};
}

Fields coreDump(const std::string& comm, int64_t dumpedAt) {
  return {{"MESSAGE_ID", coredumpID},
          {"MESSAGE", "Process 4242 (" + comm + ") of user 1000 dumped core."},
          {"COREDUMP_COMM", comm},
          {"COREDUMP_EXE", "/usr/bin/" + comm},
          {"COREDUMP_TIMESTAMP", std::to_string(dumpedAt)},
          {"SYSLOG_IDENTIFIER", "systemd-coredump"},
          {"_TRANSPORT", "journal"}};
}

Fields kernel(const std::string& message) { return {{"_TRANSPORT", "kernel"}, {"MESSAGE", message}}; }

Fields oomd(const std::string& message) {
  return {{"_TRANSPORT", "journal"}, {"SYSLOG_IDENTIFIER", "systemd-oomd"}, {"MESSAGE", message}};
}

TEST(JournalReportsTest, EntriesBecomeCrashAndJetsamReports) {
  constexpr int64_t at = 1709644029;
  struct Case {
    std::string label;
    Fields fields;
    std::optional<DiagnosticReport> expected;
  };
  const std::vector<Case> cases{
      {"core dump at its own time", coreDump("crashy", (at - 5) * second),
       report("crashy", Kind::crash, std::nullopt, at - 5)},
      {"core dump without a time of its own",
       {{"MESSAGE_ID", coredumpID}, {"COREDUMP_COMM", "crashy"}, {"COREDUMP_TIMESTAMP", "soon"}},
       report("crashy", Kind::crash, std::nullopt, at)},
      {"core dump named by its executable only",
       {{"MESSAGE_ID", coredumpID}, {"COREDUMP_EXE", "/opt/tool/bin/worker"}},
       report("worker", Kind::crash, std::nullopt, at)},
      {"core dump without a name", {{"MESSAGE_ID", coredumpID}, {"COREDUMP_COMM", " \t"}}, std::nullopt},
      {"kernel OOM kill",
       kernel("Out of memory: Killed process 777 (hog) total-vm:100kB, anon-rss:50kB, file-rss:0kB, "
              "shmem-rss:0kB, UID:1000 pgtables:12kB oom_score_adj:0"),
       report("kernel", Kind::jetsam, "hog", at)},
      {"memory cgroup OOM kill of a name with a parenthesis",
       kernel("Memory cgroup out of memory: Killed process 12 (a (b)) total-vm:1kB"),
       report("kernel", Kind::jetsam, "a (b)", at)},
      {"kernel OOM report line without a kill", kernel("oom-kill:constraint=CONSTRAINT_NONE,task=hog,pid=777"),
       std::nullopt},
      {"reaper line", kernel("oom_reaper: reaped process 777 (hog), now anon-rss:0kB"), std::nullopt},
      {"other kernel message", kernel("usb 1-1: new high-speed USB device number 2"), std::nullopt},
      {"systemd-oomd kill",
       oomd("Killed /user.slice/user-1000.slice/user@1000.service/app.slice/app-firefox.scope due to memory "
            "pressure for /user.slice/user-1000.slice/user@1000.service being 81.20% > 50.00% for > 20s with "
            "reclaim activity"),
       report("kernel", Kind::jetsam,
              "/user.slice/user-1000.slice/user@1000.service/app.slice/app-firefox.scope", at)},
      {"other systemd-oomd message", oomd("Swap is currently not detected; memory pressure usage will be degraded"),
       std::nullopt},
      {"a kill line from anyone else", {{"_TRANSPORT", "syslog"}, {"MESSAGE", "Killed process 1 (x)"}}, std::nullopt},
  };
  for (const Case& entry : cases) {
    EXPECT_EQ(JournalReports::reportOf(platform::JournalEntry{entry.fields, at * second + 250'000}), entry.expected)
        << entry.label;
  }
}

// The sampler over a real journal folder: entries already there make the
// baseline; a file written later brings a core dump and an OOM kill.
TEST(JournalReportsTest, TheSamplerReadsNewCoreDumpsAndOomKillsFromAJournalFolder) {
  TempDir temp;
  const fs::path folder = temp / "journal";
  const int64_t start = wallClockMicroseconds();
  writeJournal(folder / "old.journal", {{start - 3600 * second, coreDump("old", start - 3600 * second)},
                                        {start - 3000 * second, kernel("Killed process 5 (before) total-vm:1kB")}});
  DiagnosticReportSampler sampler({}, 256, DiagnosticReportSampler::defaultMaxPendingFiles,
                                  platform::journalInFolder(folder.string()));
  EXPECT_FALSE(sampler.journalReadable());
  const auto baseline = sampler.poll(start / second, TimeZone::utc());
  ASSERT_TRUE(baseline);
  EXPECT_TRUE(baseline->empty());
  EXPECT_TRUE(sampler.available());

  const int64_t crashed = start + 2 * second;
  const int64_t killed = start + 3 * second;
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
  EXPECT_EQ(sampler.statistics().reportsFound, 2);
}

TEST(JournalReportsTest, AJournalWithoutCrashesOrKillsGivesNoReports) {
  TempDir temp;
  const fs::path folder = temp / "journal";
  const int64_t start = wallClockMicroseconds();
  writeJournal(folder / "a.journal", {{start - second, kernel("hello")}});
  DiagnosticReportSampler sampler({}, 256, DiagnosticReportSampler::defaultMaxPendingFiles,
                                  platform::journalInFolder(folder.string()));
  ASSERT_TRUE(sampler.poll(start / second, TimeZone::utc()));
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
  EXPECT_EQ(missing.poll(1, TimeZone::utc()), std::nullopt);
  EXPECT_FALSE(missing.available());

  // A journal file this user may not read (the unprivileged user, as root
  // reads everything), beside a report folder that is missing too.
  const fs::path folder = temp / "journal";
  writeJournal(folder / "a.journal", {{wallClockMicroseconds(), coreDump("x", wallClockMicroseconds())}});
  fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::others_exec);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(folder / "a.journal", fs::perms::owner_read | fs::perms::owner_write);
  const int status = testing_support::runUnprivileged([&] {
    DiagnosticReportSampler sampler({(temp / "crash").string()}, 256,
                                    DiagnosticReportSampler::defaultMaxPendingFiles,
                                    platform::journalInFolder(folder.string()));
    const bool none = !sampler.poll(1, TimeZone::utc()) && !sampler.poll(2, TimeZone::utc());
    return none && !sampler.available() && !sampler.journalReadable() ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace journal_reports_test
