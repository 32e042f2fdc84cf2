#include "core/sampling/DiagnosticReportSampler.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Accounts.h"
#include "platform/Notices.h"
#include "tests/support/TempDir.h"

namespace diagnostic_report_sampler_test {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeFile;
using Kind = DiagnosticReportKind;
using Reports = std::vector<DiagnosticReport>;

constexpr int64_t now = 1709644029;

TimeZone utc() { return TimeZone::utc(); }

// A hang report for `process` in a file of that name.
fs::path addHang(const fs::path& folder, const std::string& process) {
  const fs::path file = folder / (process + ".hang");
  writeFile(file, "Command: " + process + "\nEnd time: 2024-03-05 13:07:09 +0000\n");
  return file;
}

DiagnosticReport hang(const std::string& process) {
  return DiagnosticReport{process, Kind::hang, DiagnosticReportOrigin::mac, std::nullopt, std::nullopt, now};
}

// The process names of a poll's result, or "none".
std::string names(const std::optional<Reports>& reports) {
  if (!reports) return "none";
  std::string text = "[";
  for (const DiagnosticReport& report : *reports) {
    text += (text.size() > 1 ? "," : "") + report.processName;
  }
  return text + "]";
}

// Sets a folder's modification time to `seconds` since 1970.
void setModified(const fs::path& path, int64_t seconds) {
  const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(DiagnosticReportSamplerTest, FilesAtTheFirstListingAreNeverCounted) {
  TempDir temp;
  const fs::path folder = temp / "Reports";
  for (int i = 0; i < 20; ++i) addHang(folder, "Old" + std::to_string(i));
  writeFile(folder / "notes.txt", "not a report");

  DiagnosticReportSampler sampler({folder.string()}, 256);
  EXPECT_EQ(sampler.unreadableDirectories(), std::vector<std::string>{folder.string()});
  EXPECT_EQ(sampler.poll(now, utc()), Reports{});
  DiagnosticReportStatistics expected;
  expected.polls = 1;
  expected.directoryStats = 1;
  expected.directoryListings = 1;
  expected.entriesListed = 21;
  expected.backlogIgnored = 21;
  EXPECT_EQ(sampler.statistics(), expected);
  EXPECT_TRUE(sampler.unreadableDirectories().empty());

  // A file created right after the baseline listing is found at the next poll, once.
  addHang(folder, "New");
  EXPECT_EQ(sampler.poll(now, utc()), Reports{hang("New")});
  EXPECT_EQ(sampler.poll(now, utc()), Reports{});
  const DiagnosticReportStatistics after = sampler.statistics();
  EXPECT_EQ(after.reportsFound, 1);
  EXPECT_EQ(after.headersRead, 1);
  EXPECT_EQ(after.backlogIgnored, 21);
  EXPECT_EQ(after.polls, 3);
}

TEST(DiagnosticReportSamplerTest, ReadsAtMostTheLimitPerPollOldestFirst) {
  TempDir temp;
  const fs::path first = temp / "First";
  const fs::path second = temp / "Second";
  fs::create_directories(first);
  fs::create_directories(second);
  DiagnosticReportSampler sampler({first.string(), second.string()}, 2);
  ASSERT_EQ(sampler.poll(now, utc()), Reports{});

  for (const char* name : {"C", "A", "B"}) addHang(first, name);
  addHang(second, "Z");
  EXPECT_EQ(names(sampler.poll(now, utc())), "[A,B]");
  addHang(first, "0");
  // Files kept from earlier polls come before those queued now.
  EXPECT_EQ(names(sampler.poll(now, utc())), "[C,Z]");
  EXPECT_EQ(names(sampler.poll(now, utc())), "[0]");
  EXPECT_EQ(names(sampler.poll(now, utc())), "[]");
  EXPECT_EQ(sampler.statistics().reportsFound, 5);

  DiagnosticReportSampler atLeastOne({first.string()}, 0);
  EXPECT_EQ(atLeastOne.maxHeaderReadsPerPoll(), 1);
  EXPECT_EQ(DiagnosticReportSampler({}, -5).maxHeaderReadsPerPoll(), 1);
}

TEST(DiagnosticReportSamplerTest, AFloodBeyondTheQueueBoundSkipsTheOldest) {
  TempDir temp;
  const fs::path folder = temp / "Reports";
  fs::create_directories(folder);
  DiagnosticReportSampler sampler({folder.string()}, 1, 3);
  ASSERT_EQ(sampler.poll(now, utc()), Reports{});
  for (const char* name : {"A", "B", "C", "D", "E"}) addHang(folder, name);
  EXPECT_EQ(names(sampler.poll(now, utc())), "[C]");
  EXPECT_EQ(sampler.statistics().skipped, 2);
  EXPECT_EQ(names(sampler.poll(now, utc())), "[D]");
  EXPECT_EQ(names(sampler.poll(now, utc())), "[E]");
  EXPECT_EQ(names(sampler.poll(now, utc())), "[]");
  EXPECT_EQ(sampler.statistics().skipped, 2);
  EXPECT_EQ(DiagnosticReportSampler::defaultMaxPendingFiles, DiagnosticReportSampler({}, 1).maxPendingFiles());
}

TEST(DiagnosticReportSamplerTest, IncompleteHeadersAreRetriedWithinTheWindow) {
  TempDir temp;
  const fs::path folder = temp / "Reports";
  fs::create_directories(folder);
  DiagnosticReportSampler sampler({folder.string()}, 256);
  ASSERT_EQ(sampler.poll(now, utc()), Reports{});

  const std::string firstLine = R"({"bug_type":"309","name":"Late","timestamp":"2024-03-05 13:07:09 +0000"})";
  writeFile(folder / "Late-2024-03-05-130709.ips", firstLine);
  writeFile(folder / "Never-2024-03-05-130709.ips", firstLine);
  EXPECT_EQ(names(sampler.poll(now, utc())), "[]");
  writeFile(folder / "Late-2024-03-05-130709.ips", firstLine + "\n{}");
  EXPECT_EQ(names(sampler.poll(now + 29, utc())), "[Late]");
  EXPECT_EQ(sampler.statistics().ignored, 0);
  EXPECT_EQ(names(sampler.poll(now + 30, utc())), "[]");
  const DiagnosticReportStatistics statistics = sampler.statistics();
  EXPECT_EQ(statistics.ignored, 1);
  EXPECT_EQ(statistics.headersRead, 5);
  EXPECT_EQ(names(sampler.poll(now + 31, utc())), "[]");
  EXPECT_EQ(sampler.statistics().headersRead, 5);
}

TEST(DiagnosticReportSamplerTest, WhatIsListedQueuedAndDropped) {
  TempDir temp;
  const fs::path folder = temp / "Reports";
  fs::create_directories(folder);
  DiagnosticReportSampler sampler({folder.string()}, 1);
  ASSERT_EQ(sampler.poll(now, utc()), Reports{});

  const fs::path target = addHang(temp.path(), "Target");
  fs::create_symlink(target, folder / "Link.hang");
  addHang(folder, ".Hidden");
  fs::create_directories(folder / "Dir.hang");
  writeFile(folder / "ExcUserFault_X-2024-03-05-130709.ips", "{}\n");
  writeFile(folder / "Foo.cpu_resource.diag", "Command: Foo\n");
  writeFile(folder / "Plain-2024-03-05-130709.diag", "Command: Foo\nEvent: thermal\n");
  addHang(folder, "A");
  addHang(folder, "B");
  EXPECT_EQ(names(sampler.poll(now, utc())), "[A]");
  DiagnosticReportStatistics statistics = sampler.statistics();
  // Refused names are listed but not queued; links, folders and hidden names are not listed.
  EXPECT_EQ(statistics.entriesListed, 5);
  EXPECT_EQ(statistics.headersRead, 1);

  // A queued file deleted before its turn is dropped without counting.
  fs::remove(folder / "B.hang");
  EXPECT_EQ(names(sampler.poll(now, utc())), "[]");
  statistics = sampler.statistics();
  EXPECT_EQ(statistics.headersRead, 2);  // the ".diag" without a resource event
  EXPECT_EQ(statistics.ignored, 1);
  EXPECT_EQ(names(sampler.poll(now, utc())), "[]");
  EXPECT_EQ(sampler.statistics().headersRead, 2);
  EXPECT_EQ(sampler.statistics().ignored, 1);
}

TEST(DiagnosticReportSamplerTest, MissingFoldersGiveNothingAndMakeTheirBaselineLater) {
  TempDir temp;
  const fs::path folder = temp / "Later";
  const std::vector<std::string> both{folder.string(), (temp / "Never").string()};
  DiagnosticReportSampler sampler(both, 256);
  EXPECT_EQ(sampler.unreadableDirectories(), both);
  EXPECT_TRUE(sampler.missingDirectories().empty());
  EXPECT_EQ(sampler.poll(now, utc()), std::nullopt);
  // Missing, which is not unreadable.
  EXPECT_EQ(sampler.missingDirectories(), both);
  EXPECT_TRUE(sampler.unreadableDirectories().empty());

  addHang(folder, "There");
  EXPECT_EQ(names(sampler.poll(now, utc())), "[]");
  EXPECT_EQ(sampler.statistics().backlogIgnored, 1);
  EXPECT_EQ(sampler.missingDirectories(), std::vector<std::string>{(temp / "Never").string()});
  EXPECT_TRUE(sampler.unreadableDirectories().empty());

  // A path that is a file is not a folder: something is there that cannot be read as one.
  writeFile(temp / "File", "");
  DiagnosticReportSampler onFile({(temp / "File").string()}, 256);
  EXPECT_EQ(onFile.poll(now, utc()), std::nullopt);
  EXPECT_EQ(onFile.unreadableDirectories(), std::vector<std::string>{(temp / "File").string()});
  EXPECT_TRUE(onFile.missingDirectories().empty());
}

TEST(DiagnosticReportSamplerTest, AFolderThatDisappearsAndComesBack) {
  TempDir temp;
  const fs::path folder = temp / "Reports";
  addHang(folder, "Old");
  DiagnosticReportSampler sampler({folder.string()}, 256);
  ASSERT_EQ(sampler.poll(now, utc()), Reports{});

  fs::remove_all(folder);
  EXPECT_EQ(sampler.poll(now, utc()), std::nullopt);
  EXPECT_EQ(sampler.missingDirectories(), std::vector<std::string>{folder.string()});

  // The new folder is compared against the last listing: only new names count.
  addHang(folder, "Old");
  addHang(folder, "Back");
  EXPECT_EQ(sampler.poll(now, utc()), Reports{hang("Back")});
  EXPECT_TRUE(sampler.unreadableDirectories().empty());
  EXPECT_EQ(sampler.statistics().backlogIgnored, 1);
}

TEST(DiagnosticReportSamplerTest, CoarseFolderTimesAreListedAgain) {
  TempDir temp;
  const fs::path folder = temp / "Reports";
  fs::create_directories(folder);
  const int64_t wallNow = static_cast<int64_t>(::time(nullptr));

  // A folder time well before the listing: unchanged means unlisted.
  setModified(folder, wallNow - 3600);
  DiagnosticReportSampler sampler({folder.string()}, 256);
  ASSERT_EQ(sampler.poll(now, utc()), Reports{});
  EXPECT_EQ(sampler.poll(now, utc()), Reports{});
  EXPECT_EQ(sampler.statistics().directoryListings, 1);
  // Touching the folder lists it again and queues nothing.
  setModified(folder, wallNow - 1800);
  EXPECT_EQ(sampler.poll(now, utc()), Reports{});
  EXPECT_EQ(sampler.statistics().directoryListings, 2);

  // A folder time within a tick of the listing (here: ahead of it) may hide a
  // file added in that tick, so the folder is listed again although its time
  // has not moved.
  setModified(folder, wallNow + 3600);
  EXPECT_EQ(sampler.poll(now, utc()), Reports{});
  addHang(folder, "SameTick");
  setModified(folder, wallNow + 3600);
  EXPECT_EQ(sampler.poll(now, utc()), Reports{hang("SameTick")});
}

TEST(DiagnosticReportSamplerTest, ReportsReadWhenNoFolderAnswersComeWithTheNextList) {
  TempDir temp;
  const fs::path folder = temp / "Reports";
  fs::create_directories(folder);
  // The folder is made unlistable but still passable, which binds root only
  // through an unprivileged user: the whole run happens in a child.
  if (::geteuid() == 0) {
    fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  }
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(channel[0]);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(2);
    std::ostringstream out;
    DiagnosticReportSampler sampler({folder.string()}, 1);
    out << names(sampler.poll(now, utc()));
    addHang(folder, "A");
    addHang(folder, "B");
    out << names(sampler.poll(now, utc()));
    fs::permissions(folder, fs::perms::owner_exec);
    setModified(folder, now);
    out << names(sampler.poll(now, utc())) << sampler.statistics().reportsFound;
    fs::permissions(folder, fs::perms::owner_all);
    out << names(sampler.poll(now, utc())) << names(sampler.poll(now, utc()));
    const std::string text = out.str();
    if (::write(channel[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
    _exit(0);
  }
  ::close(channel[1]);
  std::string text;
  char buffer[256];
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
  ::close(channel[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Baseline; A; nothing although B was read (2 found); B carried over; then nothing.
  EXPECT_EQ(text, "[][A]none2[B][]");
}

TEST(DiagnosticReportSamplerTest, DefaultDirectoriesAreApportsFolder) {
  EXPECT_EQ(DiagnosticReportSampler::defaultDirectories(), std::vector<std::string>{"/var/crash"});
}

TEST(DiagnosticReportSamplerTest, ApportCrashFilesInAWatchedFolderAreCrashes) {
  TempDir temp;
  const fs::path folder = temp / "crash";
  fs::create_directories(folder);
  // Made by root's apport for the user's process.
  DiagnosticReportSampler sampler({folder.string()}, 256, DiagnosticReportSampler::defaultMaxPendingFiles, nullptr,
                                  CrashOwners{1000});
  ASSERT_EQ(names(sampler.poll(now, utc())), "[]");
  writeFile(folder / "_usr_bin_gedit.1000.crash",
            "ProblemType: Crash\nArchitecture: amd64\nDate: Tue Mar  5 13:07:09 2024\n"
            "ExecutablePath: /usr/bin/gedit\nProcStatus:\n Name: gedit\n");
  writeFile(folder / "_usr_bin_gedit.1000.upload", "");
  const auto reports = sampler.poll(now, utc());
  ASSERT_TRUE(reports);
  EXPECT_EQ(*reports, (Reports{DiagnosticReport{"gedit", Kind::crash, DiagnosticReportOrigin::mac, std::nullopt,
                                                std::nullopt, now}}));
  EXPECT_TRUE(sampler.available());
}

// The names of the files in a folder that were read since the watch began
// (inotify's access events: any read of a file's bytes, a positioned one
// included).
class ReadsWatch {
 public:
  explicit ReadsWatch(const fs::path& folder) : descriptor_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    watch_ = ::inotify_add_watch(descriptor_, folder.c_str(), IN_ACCESS);
  }
  ~ReadsWatch() { ::close(descriptor_); }
  ReadsWatch(const ReadsWatch&) = delete;
  ReadsWatch& operator=(const ReadsWatch&) = delete;

  bool watching() const { return descriptor_ >= 0 && watch_ >= 0; }

  std::set<std::string> read() {
    std::set<std::string> names;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t got; (got = ::read(descriptor_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0) names.insert(event->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return names;
  }

 private:
  int descriptor_;
  int watch_ = -1;
};

// What a line about the files of other users ends with.
const std::string anotherUsersWords = ", another user; only the crashes of uid 5000's own processes and of the "
                                      "system's accounts count, so it is ignored (told once for all other users' "
                                      "report files)";

// The user 5000 on a machine whose login settings make every uid below 2000
// a system account's.
CrashOwners ownersPinned(const fs::path& folder) {
  writeFile(folder / "login.defs", "# login settings\nUID_MIN\t\t\t 2000\nUID_MAX 60000\n");
  return CrashOwners{5000, platform::firstPersonUID((folder / "login.defs").string())};
}

// Runs `body` with the program's notices collected, and gives them.
template <typename Body>
std::vector<std::string> noticesOf(Body body) {
  auto told = std::make_shared<std::vector<std::string>>();
  platform::setNoticeWriter([told](const std::string& line) { told->push_back(line); });
  body();
  platform::setNoticeWriter(nullptr);
  return *told;
}

// Report files by owner and name in a folder open to all: only the reports
// of the user's own processes and of the system's count (a file's owner, and
// for root's apport crash file the uid its name carries), and only where the
// owner could have made the file: apport's crash file of a program where it
// is root's or belongs to the uid its name carries, a kernel panic (an apport
// kernel crash file, a panic report, an .ips report of a panic) only where
// it is root's. Other users' files are never read and are told in one line
// for them all, whatever their kind; a file the user or the system could not
// have made is told in a line of its own, once however many samplers meet
// it; a file refused by its name and owner is never read.
TEST(DiagnosticReportSamplerTest, ReportFilesCountOnlyForTheUserAndTheSystem) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving files to other users takes root";
  }
  constexpr uint32_t user = 5000;
  constexpr uint32_t stranger = 6000;
  const std::string crash = "ProblemType: Crash\nDate: Tue Mar  5 13:07:09 2024\nExecutablePath: /usr/bin/";
  const std::string kernelCrash = "ProblemType: KernelCrash\nDate: Tue Mar  5 13:07:09 2024\n";
  const std::string ipsCrash = R"({"bug_type":"309","timestamp":"2024-03-05 13:07:09 +0000","name":")";
  const std::string ipsPanic = "{\"bug_type\":\"210\",\"timestamp\":\"2024-03-05 13:07:09 +0000\"}\n{}";
  const std::string notWriter = ", which could not have written it; only the crash files of root and of the uid a "
                                "file's name carries count, so it is ignored";
  const std::string panicNotWriter = "is a kernel panic report that belongs to uid 5000, which could not have "
                                     "written it; only root's kernel panic reports count, so it is ignored";
  const auto hangOf = [](const std::string& process) {
    return "Command: " + process + "\nEnd time: 2024-03-05 13:07:09 +0000\n";
  };
  enum class Told { nothing, ownLine, anotherUsers };
  struct Case {
    std::string name;
    uint32_t owner;
    std::string contents;
    // The process the file counts for, or empty.
    std::string counted;
    // Whether any of its bytes are read.
    bool read;
    Told told;
    // What its own line says after the file's path.
    std::string words = {};
  };
  const std::vector<Case> cases{
      {"_usr_bin_mine.5000.crash", user, crash + "mine\n", "mine", true, Told::nothing},
      {"_usr_bin_cron.0.crash", 0, crash + "cron\n", "cron", true, Told::nothing},
      {"_usr_bin_rootmade.5000.crash", 0, crash + "rootmade\n", "rootmade", true, Told::nothing},
      {"linux-image-6.1.0-18-amd64.202403051307.crash", 0, kernelCrash, "kernel", true, Told::nothing},
      // Below the first uid of a person's account that the settings name.
      {"_usr_bin_daemon.1500.crash", 1500, crash + "daemon\n", "daemon", true, Told::nothing},
      {"_usr_bin_dynamic.61200.crash", 61200, crash + "dynamic\n", "dynamic", true, Told::nothing},
      {"_usr_bin_eviltwin.6000.crash", stranger, crash + "eviltwin\n", "", false, Told::anotherUsers},
      {"_usr_bin_claimed.5000.crash", stranger, crash + "claimed\n", "", false, Told::anotherUsers},
      {"_usr_bin_theirs.6000.crash", 0, crash + "theirs\n", "", false, Told::anotherUsers},
      {"_usr_bin_person.2000.crash", 2000, crash + "person\n", "", false, Told::anotherUsers},
      {"linux-image-6.1.0-18-amd64.crash", stranger, kernelCrash, "", false, Told::anotherUsers},
      {"_usr_bin_firefox-esr.0.crash", user, crash + "firefox-esr\n", "", false, Told::ownLine,
       "belongs to uid 5000" + notWriter},
      {"_usr_bin_nameless.crash", user, crash + "nameless\n", "", false, Told::ownLine,
       "belongs to uid 5000" + notWriter},
      {"_usr_bin_panic.5000.crash", user, kernelCrash, "", true, Told::ownLine,
       "is a kernel crash file that belongs to uid 5000, which could not have written it; only root's kernel "
       "crash files count, so it is ignored"},
      // Report files of the other kinds, by the same rule of owners.
      {"Mine.hang", user, hangOf("Mine"), "Mine", true, Told::nothing},
      {"Rooted_2024-03-05-130709_host.cpu_resource.diag", 0, hangOf("Rooted"), "Rooted", true, Told::nothing},
      {"Daemon-2024-03-05-130709.ips", 1500, ipsCrash + "Daemon\"}\n{}", "Daemon", true, Told::nothing},
      {"panic-full-2024-03-05-130709.panic", 0, "", "kernel", false, Told::nothing},
      {"Rootpanic-2024-03-05-130709.ips", 0, ipsPanic, "kernel", true, Told::nothing},
      {"Theirs.hang", stranger, hangOf("Theirs"), "", false, Told::anotherUsers},
      {"Theirs-2024-03-05-130709.ips", stranger, ipsCrash + "Theirs\"}\n{}", "", false, Told::anotherUsers},
      {"Theirs_2024-03-05-130709_host.cpu_resource.diag", stranger, hangOf("Theirs"), "", false,
       Told::anotherUsers},
      {"forged.panic", stranger, "", "", false, Told::anotherUsers},
      {"mine.panic", user, "", "", false, Told::ownLine, panicNotWriter},
      {"panic-full-2024-03-05-130709.ips", user, ipsPanic, "", false, Told::ownLine, panicNotWriter},
      // A panic told only by its header is read, then ignored.
      {"Mypanic-2024-03-05-130709.ips", user, ipsPanic, "", true, Told::ownLine, panicNotWriter},
  };

  TempDir temp;
  const fs::path folder = temp / "crash";
  fs::create_directories(folder);
  const CrashOwners owners = ownersPinned(temp.path());
  ASSERT_EQ(owners, (CrashOwners{user, 2000}));
  // Two samplers, as two collectors of one run would be.
  DiagnosticReportSampler first({folder.string()}, 256, DiagnosticReportSampler::defaultMaxPendingFiles, nullptr,
                                owners);
  DiagnosticReportSampler second({folder.string()}, 256, DiagnosticReportSampler::defaultMaxPendingFiles, nullptr,
                                 owners);
  ASSERT_EQ(first.poll(now, utc()), Reports{});
  ASSERT_EQ(second.poll(now, utc()), Reports{});
  for (const Case& c : cases) {
    writeFile(folder / c.name, c.contents);
    ASSERT_EQ(::chown((folder / c.name).c_str(), c.owner, c.owner), 0) << c.name;
  }

  ReadsWatch reads(folder);
  ASSERT_TRUE(reads.watching());
  std::optional<Reports> found;
  std::optional<Reports> again;
  std::set<std::string> read;
  std::vector<std::string> told = noticesOf([&] {
    found = first.poll(now, utc());
    read = reads.read();
    again = second.poll(now, utc());
  });

  std::set<std::string> expectedRead;
  std::multiset<std::string> expectedCounted;
  std::vector<std::string> expectedTold;
  int64_t queued = 0;
  for (const Case& c : cases) {
    if (!c.counted.empty()) expectedCounted.insert(c.counted);
    if (c.read) expectedRead.insert(c.name);
    if (c.told == Told::ownLine) expectedTold.push_back((folder / c.name).string() + ": " + c.words);
    if (!c.counted.empty() || (c.told == Told::ownLine && c.read)) ++queued;
  }
  // The one line for other users' files names the first by name, whatever
  // its kind.
  expectedTold.push_back((folder / "Theirs-2024-03-05-130709.ips").string() +
                         ": belongs to uid 6000, another user; only the reports of uid 5000's own processes and of "
                         "the system's accounts count, so it is ignored (told once for all other users' report "
                         "files)");
  const std::map<std::string, Kind> kinds{{"kernel", Kind::kernelPanic}, {"Mine", Kind::hang},
                                          {"Rooted", Kind::cpuUsage}};
  for (const auto& reports : {found, again}) {
    ASSERT_TRUE(reports);
    std::multiset<std::string> counted;
    for (const DiagnosticReport& report : *reports) {
      counted.insert(report.processName);
      const auto kind = kinds.find(report.processName);
      EXPECT_EQ(report.kind, kind == kinds.end() ? Kind::crash : kind->second) << report.processName;
    }
    EXPECT_EQ(counted, expectedCounted);
  }
  EXPECT_EQ(read, expectedRead);
  std::sort(told.begin(), told.end());
  std::sort(expectedTold.begin(), expectedTold.end());
  EXPECT_EQ(told, expectedTold);
  // Files refused by their entry were never queued; the kernel crash file
  // and the .ips panic refused by the kind their header tells were read,
  // then ignored.
  const DiagnosticReportStatistics statistics = first.statistics();
  EXPECT_EQ(statistics.headersRead, queued);
  EXPECT_EQ(statistics.reportsFound, static_cast<int64_t>(expectedCounted.size()));
  EXPECT_EQ(statistics.ignored, 2);
  EXPECT_EQ(statistics.skipped, 0);

  // Root's file carrying another user's uid in its name gets the same one
  // line, in its own words, where it is the first met.
  DiagnosticReportSampler third({folder.string()}, 256, DiagnosticReportSampler::defaultMaxPendingFiles, nullptr,
                                owners);
  ASSERT_EQ(third.poll(now, utc()), Reports{});
  writeFile(folder / "_usr_bin_zz.6001.crash", crash + "zz\n");
  writeFile(folder / "_usr_bin_zzz.6001.crash", crash + "zzz\n");
  told = noticesOf([&] { EXPECT_EQ(third.poll(now, utc()), Reports{}); });
  EXPECT_EQ(told, std::vector<std::string>{(folder / "_usr_bin_zz.6001.crash").string() +
                                           ": is root's but carries uid 6001 in its name" + anotherUsersWords});
}

// Another user floods the folder right after the user's own crash, with
// report files of every kind: none of them takes a place in the queue, so the
// user's file is read at the next poll however small the limits, nothing of
// the user's is dropped, and one line tells of them all.
TEST(DiagnosticReportSamplerTest, AFloodOfOtherUsersFilesLeavesTheUsersOwnFileFirstInLine) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving files to other users takes root";
  }
  constexpr uint32_t stranger = 6000;
  TempDir temp;
  const fs::path folder = temp / "crash";
  fs::create_directories(folder);
  const CrashOwners owners = ownersPinned(temp.path());
  DiagnosticReportSampler sampler({folder.string()}, 1, 3, nullptr, owners);
  ASSERT_EQ(sampler.poll(now, utc()), Reports{});

  const std::string crash = "ProblemType: Crash\nDate: Tue Mar  5 13:07:09 2024\nExecutablePath: /usr/bin/";
  writeFile(folder / "_usr_bin_mine.5000.crash", crash + "mine\n");
  ASSERT_EQ(::chown((folder / "_usr_bin_mine.5000.crash").c_str(), owners.user, owners.user), 0);
  std::vector<std::string> flood;
  for (int i = 0; i < 500; ++i) {
    // Named before and after the user's file, with their uid and the user's.
    const std::string n = std::to_string(i);
    for (const std::string& name :
         {"_usr_bin_aa" + n + ".5000.crash", "_usr_bin_zz" + n + ".6000.crash", "A" + n + ".hang",
          "B" + n + "-2024-03-05-130709.ips", "panic-" + n + "-2024-03-05-130709.panic",
          "C" + n + "_2024-03-05-130709_host.cpu_resource.diag"}) {
      flood.push_back(name);
    }
  }
  for (const std::string& name : flood) {
    writeFile(folder / name, name.ends_with(".crash") ? crash + "flood\n"
                             : name.ends_with(".ips") ? R"({"bug_type":"309","name":"flood"})"
                                                        "\n{}"
                                                      : "Command: flood\nEnd time: 2024-03-05 13:07:09 +0000\n");
    ASSERT_EQ(::chown((folder / name).c_str(), stranger, stranger), 0) << name;
  }

  std::vector<std::string> polls;
  const std::vector<std::string> told = noticesOf([&] {
    for (int i = 0; i < 2; ++i) polls.push_back(names(sampler.poll(now, utc())));
  });
  EXPECT_EQ(polls, (std::vector<std::string>{"[mine]", "[]"}));
  const DiagnosticReportStatistics statistics = sampler.statistics();
  EXPECT_EQ(statistics.skipped, 0);
  EXPECT_EQ(statistics.headersRead, 1);
  EXPECT_EQ(told, std::vector<std::string>{(folder / "A0.hang").string() +
                                           ": belongs to uid 6000, another user; only the reports of uid 5000's own "
                                           "processes and of the system's accounts count, so it is ignored (told once "
                                           "for all other users' report files)"});
}

// The system's own folder is read for apport's crash files alone: report
// files of other kinds there are neither counted nor looked at, whoever owns
// them, nor remembered.
TEST(DiagnosticReportSamplerTest, AFolderReadForApportsFilesAloneReadsNoOtherKind) {
  TempDir temp;
  const fs::path folder = temp / "crash";
  fs::create_directories(folder);
  DiagnosticReportSampler sampler({folder.string()}, 256, DiagnosticReportSampler::defaultMaxPendingFiles, nullptr,
                                  CrashOwners{::geteuid()}, ReportFiles::apportOnly);
  ASSERT_EQ(sampler.poll(now, utc()), Reports{});
  const std::string crash = "ProblemType: Crash\nDate: Tue Mar  5 13:07:09 2024\nExecutablePath: /usr/bin/mine\n";
  writeFile(folder / ("_usr_bin_mine." + std::to_string(::geteuid()) + ".crash"), crash);
  addHang(folder, "Hung");
  writeFile(folder / "forged.panic", "");
  writeFile(folder / "panic-full-2024-03-05-130709.ips", R"({"bug_type":"210"})"
                                                         "\n{}");
  writeFile(folder / "Busy_2024-03-05-130709_host.cpu_resource.diag", "Command: Busy\n");
  ReadsWatch reads(folder);
  ASSERT_TRUE(reads.watching());
  EXPECT_EQ(names(sampler.poll(now, utc())), "[mine]");
  EXPECT_EQ(reads.read(), std::set<std::string>{"_usr_bin_mine." + std::to_string(::geteuid()) + ".crash"});
  const DiagnosticReportStatistics statistics = sampler.statistics();
  EXPECT_EQ(statistics.headersRead, 1);
  EXPECT_EQ(statistics.entriesListed, 5);
  EXPECT_EQ(statistics.ignored, 0);
}

}  // namespace diagnostic_report_sampler_test
