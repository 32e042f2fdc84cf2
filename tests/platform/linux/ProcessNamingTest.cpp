// How real processes are named and grouped: a program run from a sealed
// memory file (as fexecve runs it) by what it runs, and a program that a
// desktop entry's script starts under that entry from the first reading.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/sampling/ProcessSampler.h"
#include "platform/linux/CgroupCoalitions.h"
#include "platform/linux/CgroupFolders.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/LinuxAppIdentities.h"
#include "platform/linux/LinuxProcessTable.h"
#include "tests/support/BoundedRun.h"
#include "tests/support/TempDir.h"

namespace process_naming_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

bool waitFor(const std::function<bool()>& condition) { return testing_support::waitUntil(condition, 60s); }

std::string exeOf(pid_t pid) {
  std::error_code error;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
}

// Kills and reaps a child when the test ends, however it ends.
struct Child {
  pid_t pid = -1;
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// One sampler over this machine's processes with the entries of `dataFolder`.
Snapshot sampleWithEntries(const std::vector<std::string>& dataFolders) {
  platform::LinuxProcessTable table;
  platform::CgroupCoalitions coalitions("/proc", "/", &table.census());
  platform::LinuxAppIdentities identities(
      coalitions, std::make_shared<platform::DesktopEntries>(dataFolders, std::vector<std::string>{}), nullptr, nullptr);
  ProcessSampler sampler(true, true, 10, ProcessSamplerPlatform{table, coalitions, platform::machineAccounts(), identities},
                         std::nullopt);
  return sampler.sample();
}

TEST(ProcessNamingTest, AProgramRunFromASealedMemoryFileIsNamedByWhatItRuns) {
  // A copy of sleep in a sealed memory file, run by descriptor.
  const int image = ::memfd_create("sealed-quillmere-test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  ASSERT_GE(image, 0);
  {
    const std::string program = readFile("/bin/sleep");
    ASSERT_FALSE(program.empty());
    ASSERT_EQ(::write(image, program.data(), program.size()), static_cast<ssize_t>(program.size()));
    ASSERT_EQ(::fcntl(image, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL), 0);
  }
  Child child;
  child.pid = ::fork();
  ASSERT_GE(child.pid, 0);
  if (child.pid == 0) {
    char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("600"), nullptr};
    char* envp[] = {nullptr};
    ::fexecve(image, argv, envp);
    ::_exit(127);
  }
  ::close(image);
  // The kernel shows the memory file as the executable before it puts the
  // program's command line in place: the exec is done once that reads.
  platform::LinuxProcessTable table;
  ASSERT_TRUE(waitFor([&] {
    return exeOf(child.pid).starts_with("/memfd:sealed-quillmere-test") && !table.commandLine(child.pid).empty();
  })) << exeOf(child.pid);
  EXPECT_EQ(table.commandLine(child.pid), (std::vector<std::string>{"sleep", "600"}));
  const Snapshot snapshot = sampleWithEntries({});
  const auto found = snapshot.processes.find(child.pid);
  ASSERT_NE(found, snapshot.processes.end());
  EXPECT_EQ(found->second.name, "sleep");
  for (const auto& [pid, process] : snapshot.processes) {
    EXPECT_FALSE(process.name.starts_with("memfd:")) << pid << " " << process.name;
    EXPECT_FALSE(process.group.name.starts_with("memfd:")) << pid << " " << process.group.name;
  }
}

// Reads a line from a descriptor, for at most a minute; empty when none came.
std::string lineFrom(int fd) {
  std::string text;
  pollfd wait{fd, POLLIN, 0};
  while (text.find('\n') == std::string::npos && ::poll(&wait, 1, 60'000) == 1) {
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text.find('\n') == std::string::npos ? std::string() : text;
}

// A launch of a desktop entry whose Exec is a script that starts a program:
// the script and its program, with the pid the script tells on descriptor 3.
struct ScriptLaunch {
  Child script;
  pid_t program = -1;

  ~ScriptLaunch() {
    if (program > 0) ::kill(program, SIGKILL);
  }

  // Starts the script, detached from this test (its parent gone, as a
  // launcher leaves it) or as this test's child; `place` runs with the
  // script's pid before the script may go on (to move it into a cgroup).
  bool start(const fs::path& path, bool detached, const std::function<void(pid_t)>& place) {
    int go[2];
    int told[2];
    if (::pipe(go) != 0 || ::pipe(told) != 0) return false;
    const pid_t first = ::fork();
    if (first < 0) return false;
    if (first == 0) {
      ::close(go[1]);
      ::close(told[0]);
      if (detached && ::fork() != 0) ::_exit(0);
      const std::string own = std::to_string(::getpid()) + "\n";
      if (::write(told[1], own.data(), own.size()) != static_cast<ssize_t>(own.size())) ::_exit(1);
      char byte = 0;
      if (::read(go[0], &byte, 1) != 1) ::_exit(1);
      ::dup2(told[1], 3);
      ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(go[0]);
    ::close(told[1]);
    const std::string scriptPid = lineFrom(told[0]);
    if (detached) ::waitpid(first, nullptr, 0);
    if (scriptPid.empty()) return false;
    script.pid = std::stoi(scriptPid);
    place(script.pid);
    const bool sent = ::write(go[1], "x", 1) == 1;
    ::close(go[1]);
    const std::string programPid = sent ? lineFrom(told[0]) : std::string();
    ::close(told[0]);
    if (programPid.empty()) return false;
    program = std::stoi(programPid);
    // The program has run its exec once its executable is sleep's.
    return waitFor([&] { return fs::path(exeOf(program)).filename() == "sleep"; });
  }
};

// A cgroup folder of its own below this process's, removed at the end once
// empty; none where cgroups cannot be made here.
struct OwnCgroup {
  fs::path folder;
  bool made = false;
  explicit OwnCgroup(const std::string& name) {
    const auto mount = platform::cgroups::findMount("/proc", "/");
    if (!mount) return;
    std::string own = readFile("/proc/self/cgroup");
    own = own.substr(own.find("0::") + 3);
    own = own.substr(0, own.find('\n'));
    folder = fs::path(*mount + (own == "/" ? "" : own)) / name;
    made = ::mkdir(folder.c_str(), 0755) == 0;
  }
  void take(pid_t pid) const { std::ofstream(folder / "cgroup.procs") << pid << std::flush; }
  ~OwnCgroup() {
    if (!made) return;
    waitFor([&] { return readFile(folder / "cgroup.events").find("populated 1") == std::string::npos; });
    ::rmdir(folder.c_str());
  }
};

TEST(ProcessNamingTest, AProgramAnEntrysScriptStartsIsTheEntrysFromTheFirstReading) {
  TempDir data;
  TempDir bin;
  const std::string id = "org.quillmere.LoadTest" + std::to_string(::getpid());
  const fs::path script = bin / ("quillmere-load-" + std::to_string(::getpid()) + ".sh");
  writeFile(script, "#!/bin/sh\nsleep 600 &\necho $! >&3\nwait\n");
  fs::permissions(script, fs::perms::owner_all);
  writeFile(data / ("applications/" + id + ".desktop"),
            "[Desktop Entry]\nType=Application\nName=Load Test\nExec=" + script.string() + " %U\n");

  // Where the desktop puts what it starts: a cgroup of the launch's own, the
  // entry's app scope, or (where this test runs in the root cgroup) its own
  // process tree.
  struct Place {
    std::string what;
    std::string cgroup;
  };
  const std::vector<Place> places{{"a cgroup of its own", "quillmere-launch-" + std::to_string(::getpid())},
                                  {"the entry's app scope", "app-quillmere-" + id + "-" + std::to_string(::getpid()) + ".scope"},
                                  {"a process tree of its own", ""}};
  int tried = 0;
  for (const Place& place : places) {
    std::unique_ptr<OwnCgroup> cgroup;
    if (!place.cgroup.empty()) {
      cgroup = std::make_unique<OwnCgroup>(place.cgroup);
      if (!cgroup->made) continue;
    } else if (readFile("/proc/self/cgroup").find("0::/\n") == std::string::npos) {
      continue;  // processes here share this test's cgroup, and its group
    }
    ScriptLaunch launch;
    ASSERT_TRUE(launch.start(script, !cgroup, [&](pid_t pid) {
      if (cgroup) cgroup->take(pid);
    })) << place.what;
    ++tried;
    const Snapshot snapshot = sampleWithEntries({data.path().string()});
    for (const pid_t pid : {launch.script.pid, launch.program}) {
      const auto found = snapshot.processes.find(pid);
      ASSERT_NE(found, snapshot.processes.end()) << place.what << " " << pid;
      EXPECT_EQ(found->second.group.name, "Load Test") << place.what << " " << found->second.name;
      EXPECT_EQ(found->second.group.bundleID, id) << place.what << " " << found->second.name;
    }
  }
  if (tried == 0) GTEST_SKIP() << "no cgroup can be made here";
}

}  // namespace process_naming_test
