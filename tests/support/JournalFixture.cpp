/*
 * Builds real systemd journal files for tests. Entries are rendered in export format, each with
 * the one fixed boot id and a monotonic time derived from its wall-clock time. The text goes to a
 * temp file, which systemd-journal-remote turns into the journal file. coreDumpFields gives the
 * fields of a coredump entry, and wallClockMicroseconds gives the current time to stamp entries
 * with.
 */
#include "tests/support/JournalFixture.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace testing_support {

namespace {

// A fixed path: the tool must be installed here, or the run fails and the assertions in
// writeJournal fail the test.
constexpr const char* journalRemote = "/lib/systemd/systemd-journal-remote";
// One boot for every fixture: entries of several files are then ordered by
// their monotonic times, which follow the wall-clock times.
constexpr const char* bootID = "0123456789abcdef0123456789abcdef";

}  // namespace

std::map<std::string, std::string> coreDumpFields(const std::string& comm, int64_t dumpedAt) {
  const std::string user = std::to_string(coreDumpUser);
  // The same decimal user id goes into MESSAGE, COREDUMP_UID and _UID so the three agree. The pid
  // in the message is always 4242.
  return {{"MESSAGE_ID", "fc2e22bc6ee647b6b90729ab34a250b1"},
          {"MESSAGE", "Process 4242 (" + comm + ") of user " + user + " dumped core."},
          {"COREDUMP_COMM", comm},
          {"COREDUMP_EXE", "/usr/bin/" + comm},
          {"COREDUMP_TIMESTAMP", std::to_string(dumpedAt)},
          {"COREDUMP_UID", user},
          {"SYSLOG_IDENTIFIER", "systemd-coredump"},
          {"_TRANSPORT", "journal"},
          {"_UID", user},
          {"_COMM", "systemd-coredum"},
          {"_EXE", "/usr/lib/systemd/systemd-coredump"},
          {"_SYSTEMD_UNIT", "systemd-coredump@0-4300-0.service"}};
}

std::string journalExport(const std::vector<JournalFixtureEntry>& entries) {
  std::string text;
  for (const JournalFixtureEntry& entry : entries) {
    text += "__REALTIME_TIMESTAMP=" + std::to_string(entry.realtimeMicroseconds) + "\n";
    // Monotonic time is the wall-clock time minus a fixed offset, so the order is kept. For
    // example, 1'700'000'005'000'000 becomes 5'000'000.
    text += "__MONOTONIC_TIMESTAMP=" + std::to_string(entry.realtimeMicroseconds - 1'700'000'000'000'000) + "\n";
    text += std::string("_BOOT_ID=") + bootID + "\n";
    // Fields come out in the map's key order, and the blank line after them ends the entry.
    for (const auto& [name, value] : entry.fields) {
      text += name + "=" + value + "\n";
    }
    text += "\n";
  }
  return text;
}

void writeJournal(const std::filesystem::path& file, const std::vector<JournalFixtureEntry>& entries) {
  TempDir temp;
  const std::filesystem::path source = temp / "entries.export";
  writeFile(source, journalExport(entries));
  // The output folder is made first because the tool writes straight to this path.
  std::filesystem::create_directories(file.parent_path());
  const ChildProcess::Result made = ChildProcess::run(
      {{journalRemote, "--output=" + file.string(), "--split-mode=none", source.string()}, environmentWith({}), ""},
      std::chrono::seconds(60));
  // An ASSERT in a void function returns only from writeJournal. Callers go on unless they check
  // for a fatal failure.
  ASSERT_EQ(made.status, 0) << made.output;
  ASSERT_TRUE(std::filesystem::exists(file)) << made.output;
}

int64_t wallClockMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace testing_support
