#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Accounts.h"
#include "platform/Coalitions.h"
#include "platform/ProcessTable.h"

// Scripted stand-ins for the platform's process interfaces: tests set up
// processes, coalitions and accounts, change them between samples, and count
// the calls made. Not thread-safe on their own: a process sampler makes its
// calls under its own lock.
namespace testing_support {

struct FakeProcess {
  uint32_t uid = 501;
  // None: the usage record cannot be read.
  std::optional<platform::UsageRecord> usage = platform::UsageRecord{};
  // None: the BSD information cannot be read.
  std::optional<platform::BsdInfo> bsd = platform::BsdInfo{};
  std::optional<std::string> path;
  std::vector<std::string> commandLine;
  // The table row; none leaves the process out of the kernel table.
  bool inKernelTable = true;
  std::string shortName;
  int64_t startMicroseconds = 0;
};

// A BSD record with the given parent, long name and short name.
platform::BsdInfo bsdInfo(int32_t parentPid, const std::string& name, const std::string& comm = "");

class FakeProcessTable final : public platform::ProcessTable {
 public:
  // Processes by pid; `order` (when set) is the pid list handed out instead
  // of the keys, so a test can list pids 0 and below or unknown ones.
  std::map<int32_t, FakeProcess> processes;
  std::optional<std::vector<int32_t>> order;
  uint32_t euid = 501;
  int32_t pid = 1;
  uint64_t now = 1'000'000'000;
  platform::MachTimebase base{1, 1};
  platform::ResponsibilityFunction responsibility = nullptr;
  bool kernelTableFails = false;
  // What processEnergy() hands out, and the last rate handed in.
  platform::ProcessEnergy energy;
  std::optional<double> wattsPerBusyCore;

  // Calls made.
  int allCalls = 0;
  int uidCalls = 0;
  int usageCalls = 0;
  int bsdCalls = 0;
  int pathCalls = 0;
  int commandLineCalls = 0;
  int tableCalls = 0;
  int rowCalls = 0;
  void resetCounts();

  // Adds a process with the given uid and start time (usage record start
  // time and table start microseconds both set from it).
  FakeProcess& add(int32_t pid, uint32_t uid, uint64_t startTime, const std::string& name);

  std::vector<int32_t> allProcessIDs() override;
  std::vector<int32_t> processIDs(uint32_t uid) override;
  std::optional<platform::UsageRecord> usage(int32_t pid) override;
  std::optional<platform::BsdInfo> bsdInfo(int32_t pid) override;
  std::optional<std::string> path(int32_t pid) override;
  std::vector<std::string> commandLine(int32_t pid) override;
  std::vector<platform::KernelProcessEntry> kernelProcesses() override;
  std::optional<platform::KernelProcessEntry> kernelProcess(int32_t pid) override;
  platform::ResponsibilityFunction responsibilityFunction() override { return responsibility; }
  uint32_t effectiveUID() override { return euid; }
  int32_t ownPID() override { return pid; }
  uint64_t uptimeNs() override { return now; }
  platform::MachTimebase timebase() override { return base; }
  platform::ProcessEnergy processEnergy() override { return energy; }
  void setWattsPerBusyCore(std::optional<double> watts) override { wattsPerBusyCore = watts; }

 private:
  std::vector<int32_t> listed() const;
};

class FakeCoalitions final : public platform::Coalitions {
 public:
  // Coalition id of a pid (the first word of its record; 0 allowed).
  std::map<int32_t, uint64_t> byPID;
  bool available = true;
  // The words the kernel writes for a coalition (fewer than 64 leave the
  // rest untouched); a coalition without an entry cannot be read.
  std::map<uint64_t, std::vector<uint64_t>> records;

  int idCalls = 0;
  std::map<uint64_t, int> usageCalls;
  int totalUsageCalls() const;
  void resetCounts();

  // A record of `filled` words with the CPU time in word 3, bytes written in
  // word 7 and the task counts in words 0 and 1.
  static std::vector<uint64_t> record(uint64_t cpu, uint64_t written = 0, uint64_t started = 1, uint64_t exited = 0,
                                      size_t filled = 64);

  std::optional<uint64_t> coalitionID(int32_t pid) override;
  bool hasResourceUsage() override { return available; }
  int32_t resourceUsage(uint64_t coalitionID, uint64_t* words, size_t bytes) override;
};

class FakeAccounts final : public platform::Accounts {
 public:
  std::map<uint32_t, std::string> names;
  std::set<uint32_t> systemUIDs;
  int nameCalls = 0;

  std::optional<std::string> userName(uint32_t uid) override;
  bool isSystemUID(uint32_t uid) override { return systemUIDs.contains(uid); }
};

}  // namespace testing_support
