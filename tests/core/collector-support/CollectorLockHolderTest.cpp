// Finding the process that holds a collector database's lock, and telling
// whether it is the user's own collector, on /proc-like fixture trees; and a
// holder that is not one, found through the real /proc and left running.

#include "core/collector-support/CollectorLockHolder.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/collector-support/CollectorLock.h"
#include "platform/linux/ProcFiles.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/OtherProcess.h"
#include "tests/support/TempDir.h"

namespace collector_lock_holder_test {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeFile;

struct stat statusOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status;
}

// "<major>:<minor>:<inode>" as the kernel's lock table writes a file.
std::string fileField(const struct stat& file) {
  char text[64];
  std::snprintf(text, sizeof text, "%02x:%02x:%llu", major(file.st_dev), minor(file.st_dev),
                static_cast<unsigned long long>(file.st_ino));
  return text;
}

TEST(CollectorLockHolderTest, TheHolderIsTheGrantedFlockOfTheLockFile) {
  TempDir dir;
  writeFile(dir / "q.sqlite.lock", "");
  writeFile(dir / "other", "");
  const struct stat lock = statusOf(dir / "q.sqlite.lock");
  const std::string ours = fileField(lock);
  const std::string other = fileField(statusOf(dir / "other"));
  struct Case {
    const char* name;
    std::string text;
    std::optional<int32_t> holder;
  };
  const Case cases[] = {
      {"granted", "1: FLOCK  ADVISORY  WRITE 812 " + ours + " 0 EOF\n", 812},
      {"a waiter before the holder",
       "1: FLOCK  ADVISORY  WRITE 812 " + ours + " 0 EOF\n1: -> FLOCK  ADVISORY  WRITE 913 " + ours + " 0 EOF\n",
       812},
      {"only a waiter", "1: -> FLOCK  ADVISORY  WRITE 913 " + ours + " 0 EOF\n", std::nullopt},
      {"another file", "1: FLOCK  ADVISORY  WRITE 812 " + other + " 0 EOF\n", std::nullopt},
      {"a byte lock without a pid", "1: OFDLCK ADVISORY  WRITE -1 " + ours + " 0 EOF\n", std::nullopt},
      {"a record lock", "1: POSIX  ADVISORY  WRITE 812 " + ours + " 0 EOF\n", std::nullopt},
      {"no pid", "1: FLOCK  ADVISORY  WRITE -1 " + ours + " 0 EOF", std::nullopt},
      {"cut short", "1: FLOCK  ADVISORY  WRITE 812", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CollectorLockHolder::flockHolder(c.text, lock), c.holder) << c.name;
  }
}

// A descriptor shows the lock by a granted flock of the lock file, or a
// record lock of the database file over the collector's lock byte.
TEST(CollectorLockHolderTest, ADescriptorShowsTheLockByItsLockLines) {
  TempDir dir;
  writeFile(dir / "q.sqlite.lock", "");
  writeFile(dir / "q.sqlite", "");
  writeFile(dir / "other", "");
  const CollectorLockHolder::LockedFiles files{statusOf(dir / "q.sqlite.lock"), statusOf(dir / "q.sqlite")};
  const std::string lock = fileField(*files.lockFile);
  const std::string database = fileField(*files.database);
  const std::string other = fileField(statusOf(dir / "other"));
  const std::string head = "pos:\t0\nflags:\t02\nmnt_id:\t27\nino:\t1\n";
  struct Case {
    const char* name;
    std::string text;
    bool shows;
  };
  const Case cases[] = {
      {"a flock of the lock file", head + "lock:\t1: FLOCK  ADVISORY  WRITE 812 " + lock + " 0 EOF\n", true},
      {"the collector's byte lock", head + "lock:\t1: OFDLCK ADVISORY  WRITE -1 " + database +
                                        " 4611686018427387904 4611686018427387904\n", true},
      {"a record lock of the whole database", head + "lock:\t1: POSIX  ADVISORY  READ 812 " + database + " 0 EOF\n",
       true},
      {"SQLite's own locks below the byte", head + "lock:\t1: POSIX  ADVISORY  READ 812 " + database +
                                                " 1073741826 1073742335\n", false},
      {"a flock of the database file", head + "lock:\t1: FLOCK  ADVISORY  WRITE 812 " + database + " 0 EOF\n", false},
      {"a record lock of the lock file", head + "lock:\t1: POSIX  ADVISORY  WRITE 812 " + lock + " 0 EOF\n", false},
      {"another file's lock", head + "lock:\t1: FLOCK  ADVISORY  WRITE 812 " + other + " 0 EOF\n", false},
      {"a second lock line", head + "lock:\t1: FLOCK  ADVISORY  WRITE 812 " + other + " 0 EOF\nlock:\t2: FLOCK  "
                                    "ADVISORY  WRITE 812 " + lock + " 0 EOF\n", true},
      {"a lock line cut short", head + "lock:\t1: FLOCK  ADVISORY  WRITE 812 " + lock, false},
      {"no lock line", head, false},
      {"a lock-like line not marked as one", head + "1: FLOCK  ADVISORY  WRITE 812 " + lock + " 0 EOF\n", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CollectorLockHolder::showsLock(c.text, files), c.shows) << c.name;
  }
  EXPECT_FALSE(CollectorLockHolder::showsLock(cases[0].text, {std::nullopt, files.database}));
}

// A /proc-like fixture tree of processes, each with a status, a program and
// the fdinfo of its descriptors (none where they cannot be read).
class ProcTree {
 public:
  explicit ProcTree(fs::path root) : root_(std::move(root)) { fs::create_directories(root_); }

  const fs::path& root() const { return root_; }

  // The kernel's lock table.
  void locks(const std::string& text) const { writeFile(root_ / "locks", text); }

  // A process of `uids` ("1000\t1000\t1000\t1000") running `program`, with
  // one descriptor's fdinfo per text; without texts, descriptors that cannot
  // be read.
  void process(int32_t pid, const std::string& uids, const std::string& program,
               const std::optional<std::vector<std::string>>& fdinfo) const {
    const fs::path folder = root_ / std::to_string(pid);
    const std::string name = fs::path(program).filename().string();
    writeFile(folder / "status", "Name:\t" + name + "\nUid:\t" + uids + "\nGid:\t1000\t1000\t1000\t1000\n");
    fs::create_symlink(program, folder / "exe");
    if (fdinfo) {
      fs::create_directories(folder / "fdinfo");
      int descriptor = 0;
      for (const std::string& text : *fdinfo) {
        writeFile(folder / "fdinfo" / std::to_string(descriptor++), text);
      }
    }
  }

 private:
  fs::path root_;
};

// Only a process whose every uid is the user's, whose program is the
// collector and whose descriptors show it holding the lock is the user's own
// collector.
TEST(CollectorLockHolderTest, OnlyTheUsersOwnCollectorHoldingTheLockIsItsOwn) {
  TempDir dir;
  writeFile(dir / "q.sqlite.lock", "");
  writeFile(dir / "elsewhere", "");
  const CollectorLockHolder::LockedFiles files{statusOf(dir / "q.sqlite.lock"), std::nullopt};
  const std::string holding = "pos:\t0\nlock:\t1: FLOCK  ADVISORY  WRITE 7 " + fileField(*files.lockFile) + " 0 EOF\n";
  const std::string elsewhere =
      "pos:\t0\nlock:\t1: FLOCK  ADVISORY  WRITE 7 " + fileField(statusOf(dir / "elsewhere")) + " 0 EOF\n";
  struct Case {
    const char* name;
    std::string uids;
    std::string program;
    std::optional<std::vector<std::string>> fdinfo;
    std::optional<std::string> why;
  };
  const std::vector<std::string> held = {"pos:\t0\n", holding};
  const Case cases[] = {
      {"the user's collector", "1000\t1000\t1000\t1000", "/opt/Q.app/Contents/Helpers/quillmered", held,
       std::nullopt},
      {"its program replaced since", "1000\t1000\t1000\t1000", "/opt/Q.app/Contents/Helpers/quillmered (deleted)",
       held, std::nullopt},
      {"another user's saved uid", "1000\t1000\t0\t1000", "/opt/quillmered", held,
       "it does not run as this user alone"},
      {"another user's", "1001\t1001\t1001\t1001", "/opt/quillmered", held, "it does not run as this user alone"},
      {"another program", "1000\t1000\t1000\t1000", "/usr/bin/python3", held,
       "it is python3, not Quillmere's collector"},
      {"holding another file's lock", "1000\t1000\t1000\t1000", "/opt/quillmered",
       std::vector<std::string>{elsewhere}, "Quillmere does not see it holding the database's lock"},
      {"no descriptors", "1000\t1000\t1000\t1000", "/opt/quillmered", std::vector<std::string>{},
       "Quillmere does not see it holding the database's lock"},
      {"descriptors that cannot be read", "1000\t1000\t1000\t1000", "/opt/quillmered", std::nullopt,
       "Quillmere does not see it holding the database's lock"},
  };
  const ProcTree proc(dir / "proc");
  int32_t pid = 100;
  for (const Case& c : cases) {
    proc.process(++pid, c.uids, c.program, c.fdinfo);
    EXPECT_EQ(CollectorLockHolder::whyNotOwnCollector(proc.root().string(), pid, files, 1000), c.why) << c.name;
  }
  EXPECT_EQ(CollectorLockHolder::whyNotOwnCollector(proc.root().string(), 99, files, 1000),
            "it is no longer running");
}

// The holder's program is its executable's name; where that cannot be read
// (another user's process), the name the process gives itself.
TEST(CollectorLockHolderTest, TheProgramIsTheExecutablesNameElseTheNameTheProcessGives) {
  TempDir dir;
  struct Case {
    const char* name;
    std::optional<std::string> executable;
    std::optional<std::string> statusName;
    std::optional<std::string> program;
  };
  const Case cases[] = {
      {"an executable", "/usr/bin/flock", "flock", "flock"},
      {"a renamed copy of the collector", "/tmp/recorder", "quillmered", "recorder"},
      {"a replaced executable", "/opt/Q.app/Contents/Helpers/quillmered (deleted)", "quillmered", "quillmered"},
      {"an executable that cannot be read", std::nullopt, "sqlite3", "sqlite3"},
      {"nothing to read", std::nullopt, std::nullopt, std::nullopt},
  };
  int32_t pid = 200;
  for (const Case& c : cases) {
    const fs::path folder = dir / "proc" / std::to_string(++pid);
    fs::create_directories(folder);
    if (c.executable) {
      fs::create_symlink(*c.executable, folder / "exe");
    }
    if (c.statusName) {
      writeFile(folder / "status", "Name:\t" + *c.statusName + "\nUid:\t1000\t1000\t1000\t1000\n");
    }
    EXPECT_EQ(CollectorLockHolder::programName((dir / "proc").string(), pid), c.program) << c.name;
  }
}

// How a person is told what holds the database, by the holder's kind.
TEST(CollectorLockHolderTest, TheAdviceNamesAnotherProgramAsHoldingTheDatabase) {
  using Holder = CollectorLockHolder::Holder;
  const std::string database = "/home/u/d/q.sqlite";
  const std::string collector =
      "A collector is recording to " + database + " (pid 4242), and Quillmere could not stop it";
  const std::string unseen = "the system does not say which process it is";
  struct Case {
    const char* name;
    Holder holder;
    bool otherProgram;
    bool seenCollector;
    std::string described;
    std::string advice;
    std::string held;
  };
  const Case cases[] = {
      {"flock", {4242, "it is flock, not Quillmere's collector", "flock", false}, true, false, "flock (pid 4242)",
       "Another program holds " + database + ": flock (pid 4242), which is not Quillmere's collector, so Quillmere "
       "does not stop it. Quit it first (or kill 4242); recorded history moves only once nothing holds the database.",
       "flock (pid 4242) holds the database's lock: it is not Quillmere's collector, and no collector can record "
       "into the database until it quits (kill 4242)."},
      {"the user's collector that did not stop", {4242, "it did not stop within 20 s", "quillmered", false}, false,
       true, "quillmered (pid 4242)",
       collector + ": it did not stop within 20 s. Stop it first (Ctrl-C in its terminal, or kill 4242); recorded "
                   "history moves only once nothing records into it.",
       "quillmered (pid 4242) holds the database's lock: it is not Quillmere's collector, and no collector can "
       "record into the database until it quits (kill 4242)."},
      {"a program that cannot be told", {4242, "its program cannot be told", std::nullopt, false}, false, true,
       "pid 4242",
       collector + ": its program cannot be told. Stop it first (Ctrl-C in its terminal, or kill 4242); recorded "
                   "history moves only once nothing records into it.",
       "pid 4242 holds the database's lock: it is not Quillmere's collector, and no collector can record into the "
       "database until it quits (kill 4242)."},
      {"a program Quillmere cannot see", {std::nullopt, unseen, std::nullopt, false}, false, false,
       "a program Quillmere cannot see",
       "A program Quillmere cannot see holds the lock of " + database + ": no collector can record into it until "
       "that program ends, and Quillmere signals nothing it cannot see. Recorded history moves only once nothing "
       "holds the database.",
       "A program Quillmere cannot see holds the database's lock: no collector can record into the database until "
       "it ends."},
      {"another user's program Quillmere cannot see", {std::nullopt, unseen, std::nullopt, true}, false, false,
       "a program Quillmere cannot see",
       "A program Quillmere cannot see holds the lock of " + database + ", and it belongs to another user: no "
       "collector can record into it until that program ends, and Quillmere signals nothing it cannot see. Recorded "
       "history moves only once nothing holds the database.",
       "A program Quillmere cannot see holds the database's lock, and it belongs to another user: no collector can "
       "record into the database until it ends."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.holder.isOtherProgram(), c.otherProgram) << c.name;
    EXPECT_EQ(c.holder.isSeenCollector(), c.seenCollector) << c.name;
    EXPECT_EQ(CollectorLockHolder::describe(c.holder), c.described) << c.name;
    EXPECT_EQ(CollectorLockHolder::stopAdvice(database, c.holder), c.advice) << c.name;
    // Only where the state names the holder: never for a collector it sees.
    if (!c.seenCollector) {
      EXPECT_EQ(CollectorLockHolder::heldSentence(c.holder), c.held) << c.name;
    }
  }
}

// Who holds a lock this process holds (as another process would, by another
// open file description), as a /proc fixture tree tells it: only a process
// whose descriptors show the lock is named; the lock table's pid alone names
// nobody, as it may have ended or been reused since.
TEST(CollectorLockHolderTest, OnlyAProcessSeenHoldingTheLockIsNamed) {
  using Holder = CollectorLockHolder::Holder;
  TempDir dir;
  const std::string database = (dir / "q.sqlite").string();
  const std::unique_ptr<CollectorLock> lock = CollectorLock::tryAcquire(database);
  ASSERT_TRUE(lock);
  const std::string lockFile = fileField(statusOf(dir / "q.sqlite.lock"));
  const std::string databaseFile = fileField(statusOf(dir / "q.sqlite"));
  const std::string table = "1: FLOCK  ADVISORY  WRITE 500 " + lockFile + " 0 EOF\n1: OFDLCK ADVISORY  WRITE -1 " +
                            databaseFile + " 4611686018427387904 4611686018427387904\n";
  const std::string flockLine = "pos:\t0\nlock:\t1: FLOCK  ADVISORY  WRITE 500 " + lockFile + " 0 EOF\n";
  const std::string byteLine =
      "pos:\t0\nlock:\t1: OFDLCK ADVISORY  WRITE -1 " + databaseFile + " 4611686018427387904 4611686018427387904\n";
  const std::string user = "1000\t1000\t1000\t1000";
  const std::string other = "65533\t65533\t65533\t65533";
  const std::string unseen = "Quillmere cannot see which process holds it";
  using Fdinfo = std::optional<std::vector<std::string>>;
  const Fdinfo none = std::vector<std::string>{"pos:\t0\n"};
  struct Process {
    int32_t pid;
    std::string uids;
    std::string program;
    Fdinfo fdinfo;
  };
  struct Case {
    const char* name;
    std::string table;
    std::vector<Process> processes;
    Holder holder;
  };
  const Case cases[] = {
      {"the named process holding", table,
       {{500, user, "/usr/bin/flock", std::vector<std::string>{"pos:\t0\n", flockLine, byteLine}}},
       {500, "it is flock, not Quillmere's collector", "flock", false}},
      {"the user's own collector", table, {{500, user, "/opt/quillmered", std::vector<std::string>{flockLine}}},
       {500, std::nullopt, "quillmered", false}},
      {"ended, with a visible keeper", table,
       {{501, other, "/usr/bin/other", std::nullopt}, {502, user, "/usr/bin/sleep", std::vector<std::string>{flockLine}}},
       {502, "it is sleep, not Quillmere's collector", "sleep", false}},
      {"ended, with none visible", table, {{501, other, "/usr/bin/other", std::nullopt}, {502, user, "/bin/sh", none}},
       {std::nullopt, unseen, std::nullopt, true}},
      {"ended, while one of the user's own cannot be seen either", table,
       {{501, other, "/usr/bin/other", std::nullopt}, {502, user, "/usr/bin/ssh-agent", std::nullopt}},
       {std::nullopt, unseen, std::nullopt, false}},
      {"another user's program took the pid", table,
       {{500, other, "/usr/bin/evilholder", std::nullopt}, {502, user, "/bin/sh", none}},
       {std::nullopt, unseen, std::nullopt, true}},
      {"one of the user's programs took the pid", table,
       {{500, user, "/usr/bin/evilholder", none}, {501, other, "/usr/bin/other", std::nullopt}},
       {std::nullopt, unseen, std::nullopt, true}},
      {"one keeping the lock file open without its lock", table,
       {{500, user, "/usr/bin/cat", std::vector<std::string>{"pos:\t0\nflags:\t0100000\n"}}},
       {std::nullopt, unseen, std::nullopt, false}},
      {"the byte lock's holder, whom the table does not name", "",
       {{503, user, "/usr/bin/python3", std::vector<std::string>{byteLine}}, {504, other, "/usr/bin/other", std::nullopt}},
       {503, "it is python3, not Quillmere's collector", "python3", false}},
      // Without the lock table's pid the holder may be outside this pid
      // namespace, whoever's it is.
      {"no pid in the table, none visible", "", {{501, other, "/usr/bin/other", std::nullopt}},
       {std::nullopt, unseen, std::nullopt, false}},
  };
  for (size_t index = 0; index < std::size(cases); ++index) {
    const Case& c = cases[index];
    const ProcTree proc(dir / ("proc" + std::to_string(index)));
    proc.locks(c.table);
    for (const Process& process : c.processes) {
      proc.process(process.pid, process.uids, process.program, process.fdinfo);
    }
    EXPECT_EQ(CollectorLockHolder::find(proc.root().string(), database, 1000), c.holder) << c.name;
  }
}

// A process of another program holding the lock is found by its pid and
// never signalled: stopping it refuses with how to stop it, and it holds on.
TEST(CollectorLockHolderTest, AHolderThatIsNoCollectorIsNamedAndLeftRunning) {
  TempDir dir;
  const std::string database = (dir / "q.sqlite").string();
  EXPECT_EQ(CollectorLockHolder::find("/proc", database, ::geteuid()), std::nullopt);
  EXPECT_EQ(CollectorLockHolder::stop("/proc", database, ::geteuid(), std::chrono::seconds(1)), std::nullopt);

  testing_support::OtherProcess other = testing_support::OtherProcess::collector(database);
  ASSERT_EQ(other.answer(), "held\n");
  const std::string program = fs::read_symlink("/proc/self/exe").filename().string();
  const std::optional<CollectorLockHolder::Holder> holder =
      CollectorLockHolder::find("/proc", database, ::geteuid());
  ASSERT_TRUE(holder);
  ASSERT_TRUE(holder->pid);
  EXPECT_NE(*holder->pid, ::getpid());
  EXPECT_EQ(holder->unstoppable, "it is " + program + ", not Quillmere's collector");
  EXPECT_EQ(holder->program, program);
  EXPECT_TRUE(holder->isOtherProgram());

  const std::optional<std::string> refused =
      CollectorLockHolder::stop("/proc", database, ::geteuid(), std::chrono::seconds(1));
  EXPECT_EQ(refused, CollectorLockHolder::stopAdvice(database, *holder));
  const std::string pid = std::to_string(*holder->pid);
  EXPECT_TRUE(refused->starts_with("Another program holds " + database + ": " + program + " (pid " + pid + ")"))
      << *refused;
  EXPECT_NE(refused->find("kill " + pid + ")"), std::string::npos) << *refused;
  EXPECT_TRUE(CollectorLock::isHeld(database));
  other.end();
  EXPECT_FALSE(CollectorLock::isHeld(database));
}

// flock(1) runs its command with the lock's descriptor: once flock itself
// has ended, the lock table still names it, and the command that holds the
// lock on is the holder, named by its own program.
TEST(CollectorLockHolderTest, AProgramThatInheritedTheLockHoldsItOnceItsStarterEnded) {
  TempDir dir;
  const std::string database = (dir / "q.sqlite").string();
  testing_support::ChildProcess starter(
      {{"flock", database + ".lock", "sh", "-c", "echo held; exec sleep 600"}, testing_support::environmentWith({}),
       dir.path().string()});
  ASSERT_TRUE(starter.waitForOutput("held", std::chrono::seconds(60))) << starter.output();
  const std::optional<CollectorLockHolder::Holder> first = CollectorLockHolder::find("/proc", database, ::geteuid());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->pid, starter.pid());
  EXPECT_EQ(first->program, "flock");

  ASSERT_EQ(::kill(starter.pid(), SIGKILL), 0);
  ASSERT_TRUE(starter.wait(std::chrono::seconds(60)));
  ASSERT_TRUE(CollectorLock::isHeld(database));
  const std::optional<CollectorLockHolder::Holder> holder = CollectorLockHolder::find("/proc", database, ::geteuid());
  ASSERT_TRUE(holder);
  ASSERT_TRUE(holder->pid);
  EXPECT_NE(*holder->pid, starter.pid());
  EXPECT_EQ(holder->program, "sleep");
  EXPECT_TRUE(holder->isOtherProgram());
  EXPECT_EQ(holder->unstoppable, "it is sleep, not Quillmere's collector");
  ASSERT_EQ(::kill(*holder->pid, SIGKILL), 0);
}

// Drops this (forked) process to `user` and its group; false when it could not.
bool becomeUser(uid_t user) {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(user, user, user) == 0 && ::setresuid(user, user, user) == 0;
}

// Another user's program took the lock of a lock file in a folder open to
// all and ended, leaving the lock to a program it started: to a third user,
// who may read neither's descriptors, no pid is named and nothing is
// signalled, and the holder is said to be another user's; root sees the
// keeper and names it.
TEST(CollectorLockHolderTest, AnotherUsersKeeperIsNamedByNoPidWhereItCannotBeSeen) {
  constexpr uid_t holderUser = 65533;
  constexpr uid_t reader = 65531;
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path shared = dir / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::all);
  const std::string database = (shared / "q.sqlite").string();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t taker = ::fork();
  ASSERT_GE(taker, 0);
  if (taker == 0) {
    ::close(ready[0]);
    const int lock = becomeUser(holderUser) ? ::open((database + ".lock").c_str(), O_RDWR | O_CREAT, 0644) : -1;
    if (lock < 0 || ::fchmod(lock, 0644) != 0 || ::flock(lock, LOCK_EX) != 0) {
      ::_exit(1);
    }
    if (const pid_t keeper = ::fork(); keeper == 0) {
      const pid_t self = ::getpid();
      if (::write(ready[1], &self, sizeof self) == static_cast<ssize_t>(sizeof self)) {
        for (;;) {
          ::pause();
        }
      }
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(taker, &status, 0), taker);
  pid_t keeper = -1;
  const bool kept = ::read(ready[0], &keeper, sizeof keeper) == static_cast<ssize_t>(sizeof keeper);
  ::close(ready[0]);
  ASSERT_TRUE(kept && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(CollectorLock::isHeld(database));

  const std::optional<CollectorLockHolder::Holder> seen = CollectorLockHolder::find("/proc", database, ::geteuid());
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->pid, keeper);
  EXPECT_EQ(seen->unstoppable, "it does not run as this user alone");
  EXPECT_TRUE(seen->isOtherProgram());

  // Another user's where the lock table names the process that took the
  // lock (a pid namespace's table names one that ended by no pid).
  const std::optional<std::string> table = platform::procfs::readSmallFile("/proc/locks");
  const bool takerNamed = table && CollectorLockHolder::flockHolder(*table, statusOf(database + ".lock")) == taker;
  const CollectorLockHolder::Holder unseen{std::nullopt, "Quillmere cannot see which process holds it", std::nullopt,
                                           takerNamed};
  // 0 when the reader finds the unseen holder and is refused its stop, 2 and
  // 3 when not; 1 when it could not become the reader.
  const pid_t check = ::fork();
  ASSERT_GE(check, 0);
  if (check == 0) {
    if (!becomeUser(reader)) {
      ::_exit(1);
    }
    if (CollectorLockHolder::find("/proc", database, reader) != unseen) {
      ::_exit(2);
    }
    const std::optional<std::string> refused =
        CollectorLockHolder::stop("/proc", database, reader, std::chrono::seconds(1));
    ::_exit(refused == CollectorLockHolder::stopAdvice(database, unseen) ? 0 : 3);
  }
  ASSERT_EQ(::waitpid(check, &status, 0), check);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Nothing was signalled: the keeper holds on.
  EXPECT_EQ(::kill(keeper, 0), 0);
  EXPECT_TRUE(CollectorLock::isHeld(database));
  ASSERT_EQ(::kill(keeper, SIGKILL), 0);
}

}  // namespace collector_lock_holder_test
