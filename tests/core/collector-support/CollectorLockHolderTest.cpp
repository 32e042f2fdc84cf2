// Finding the process that holds a collector database's lock, and telling
// whether it is the user's own collector, on /proc-like fixture trees; and a
// holder that is not one, found through the real /proc and left running.

#include "core/collector-support/CollectorLockHolder.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "core/collector-support/CollectorLock.h"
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

// Only a process whose every uid is the user's, whose program is the
// collector and which keeps the lock file open is the user's own collector.
TEST(CollectorLockHolderTest, OnlyTheUsersOwnCollectorKeepingTheLockOpenIsItsOwn) {
  TempDir dir;
  writeFile(dir / "q.sqlite.lock", "");
  writeFile(dir / "elsewhere", "");
  const struct stat lock = statusOf(dir / "q.sqlite.lock");
  struct Case {
    const char* name;
    std::string uids;
    std::string program;
    std::string descriptorTarget;  // empty: no descriptor
    std::optional<std::string> why;
  };
  const std::string lockFile = (dir / "q.sqlite.lock").string();
  const Case cases[] = {
      {"the user's collector", "1000\t1000\t1000\t1000", "/opt/Q.app/Contents/Helpers/quillmered", lockFile,
       std::nullopt},
      {"its program replaced since", "1000\t1000\t1000\t1000", "/opt/Q.app/Contents/Helpers/quillmered (deleted)",
       lockFile, std::nullopt},
      {"another user's saved uid", "1000\t1000\t0\t1000", "/opt/quillmered", lockFile,
       "it does not run as this user alone"},
      {"another user's", "1001\t1001\t1001\t1001", "/opt/quillmered", lockFile,
       "it does not run as this user alone"},
      {"another program", "1000\t1000\t1000\t1000", "/usr/bin/python3", lockFile,
       "it is python3, not Quillmere's collector"},
      {"not keeping the lock open", "1000\t1000\t1000\t1000", "/opt/quillmered", (dir / "elsewhere").string(),
       "it does not keep the lock file open"},
      {"no descriptors to see", "1000\t1000\t1000\t1000", "/opt/quillmered", "",
       "it does not keep the lock file open"},
  };
  int32_t pid = 100;
  for (const Case& c : cases) {
    const fs::path folder = dir / "proc" / std::to_string(++pid);
    writeFile(folder / "status", "Name:\tquillmered\nUid:\t" + c.uids + "\nGid:\t1000\t1000\t1000\t1000\n");
    fs::create_symlink(c.program, folder / "exe");
    fs::create_directories(folder / "fd");
    if (!c.descriptorTarget.empty()) {
      fs::create_symlink("/dev/null", folder / "fd/0");
      fs::create_symlink(c.descriptorTarget, folder / "fd/3");
    }
    EXPECT_EQ(CollectorLockHolder::whyNotOwnCollector((dir / "proc").string(), pid, lock, 1000), c.why) << c.name;
  }
  EXPECT_EQ(CollectorLockHolder::whyNotOwnCollector((dir / "proc").string(), 99, lock, 1000),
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
  struct Case {
    const char* name;
    Holder holder;
    bool otherProgram;
    std::string described;
    std::string advice;
  };
  const Case cases[] = {
      {"flock", {4242, "it is flock, not Quillmere's collector", "flock"}, true, "flock (pid 4242)",
       "Another program holds " + database + ": flock (pid 4242), which is not Quillmere's collector, so Quillmere "
       "does not stop it. Quit it first (or kill 4242); recorded history moves only once nothing holds the database."},
      {"the user's collector that did not stop", {4242, "it did not stop within 20 s", "quillmered"}, false,
       "quillmered (pid 4242)",
       collector + ": it did not stop within 20 s. Stop it first (Ctrl-C in its terminal, or kill 4242); recorded "
                   "history moves only once nothing records into it."},
      {"a program that cannot be told", {4242, "its program cannot be told", std::nullopt}, false, "pid 4242",
       collector + ": its program cannot be told. Stop it first (Ctrl-C in its terminal, or kill 4242); recorded "
                   "history moves only once nothing records into it."},
      {"no pid", {std::nullopt, "the system does not say which process it is", std::nullopt}, false,
       "a process the system does not name",
       "A collector is recording to " + database + ", and Quillmere cannot tell which process it is. Stop it first "
       "(Ctrl-C in the terminal that runs it); recorded history moves only once nothing records into it."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.holder.isOtherProgram(), c.otherProgram) << c.name;
    EXPECT_EQ(CollectorLockHolder::describe(c.holder), c.described) << c.name;
    EXPECT_EQ(CollectorLockHolder::stopAdvice(database, c.holder), c.advice) << c.name;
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

}  // namespace collector_lock_holder_test
