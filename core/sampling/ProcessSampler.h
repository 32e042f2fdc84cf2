#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/sampling/AppBundle.h"
#include "core/sampling/CoalitionCounters.h"
#include "core/sampling/CoalitionReader.h"
#include "core/sampling/OtherProcess.h"
#include "core/sampling/ProcessFacts.h"
#include "core/sampling/ProcessGroup.h"
#include "core/sampling/ProcessGrouping.h"
#include "core/sampling/Snapshot.h"
#include "platform/Accounts.h"
#include "platform/AppIdentities.h"
#include "platform/Coalitions.h"
#include "platform/HomeFolder.h"
#include "platform/ProcessTable.h"

// The operating system interfaces a process sampler reads; this machine's by
// default. Tests pass scripted fakes.
struct ProcessSamplerPlatform {
  platform::ProcessTable& table = platform::machineProcessTable();
  platform::Coalitions& coalitions = platform::machineCoalitions();
  platform::Accounts& accounts = platform::machineAccounts();
  platform::AppIdentities& identities = platform::machineAppIdentities();
};

// Takes snapshots of all processes: the current user's (everyone's as root)
// with cumulative counters and app groups, other users' and system processes
// with their groups, and the kernel's per-coalition totals.
//
// Between samples it remembers every live process, so that in the steady
// state a process costs one usage read and one map lookup: its facts are read
// once in its life (but for the coalition of a process tree's member, asked
// again at each regrouping, since a member whose parent ended leaves its
// tree), groups are recomputed only when the set of processes (or a simulator
// device) changed, and coalitions are re-read only when due. All
// of that state sits behind one mutex held for a whole sample; overlapping
// calls run one after the other. Nothing is thrown or logged.
class ProcessSampler {
 public:
  // Tells a process from a later one with the same pid.
  struct Identity {
    uint64_t startTime = 0;
    // Bytes 0 to 7 and 8 to 15 of the executable's UUID, each read as one
    // little-endian word.
    uint64_t uuidHigh = 0;
    uint64_t uuidLow = 0;

    friend bool operator==(const Identity&, const Identity&) = default;
  };

  // The raw counters of a process at its last sample.
  struct Activity {
    // User plus system time, in absolute-time units.
    uint64_t cpu = 0;
    uint64_t energy = 0;
    uint64_t written = 0;

    friend bool operator==(const Activity&, const Activity&) = default;
  };

  // One remembered process.
  struct Known {
    Identity identity;
    ProcessFacts facts;
    // Set by the first regrouping after the process appeared, then kept;
    // for a member of a coalition that follows its leader (a process tree),
    // set anew by every regrouping.
    std::optional<ProcessGroup> group;
    // The sample in which the process was last seen.
    uint64_t generation = 0;
    Activity activity;
  };

  // The last read of one coalition.
  struct CoalitionReading {
    CoalitionCounters counters;
    // Awake-clock time from which the idle refresh period is measured.
    uint64_t due = 0;
    // True after a first read and after a read whose counters moved.
    bool moved = false;
  };

  // Every cache of the sampler; only touched under its lock.
  struct State {
    std::unordered_map<int32_t, Known> processes;
    uint64_t generation = 0;
    // App bundles already resolved, by bundle path.
    std::unordered_map<std::string, AppBundle> bundles;
    // coalitionGroups, simulators, launcherDevices and deviceLookup.
    GroupingState grouping;
    // The coalitions the coalition pass watches, with their groups.
    std::unordered_map<uint64_t, ProcessGroup> watchedCoalitions;
    // Other users' and system processes last seen.
    std::unordered_map<int32_t, OtherProcessFacts> others;
    std::unordered_map<uint64_t, ProcessGroup> otherCoalitionGroups;
    // Whether a uid is a system account; decided once per uid.
    std::unordered_map<uint32_t, bool> systemAccounts;
    std::unordered_map<uint64_t, CoalitionReading> readings;
    // Coalitions whose members changed during the current sample.
    std::unordered_set<uint64_t> touched;
    // Awake-clock time of the last full listing of other processes.
    std::optional<uint64_t> othersListedAt;
    std::unordered_map<int32_t, OtherProcess> otherResult;
    // Processes run from a memory file that a sample caught in their exec
    // and left out, by pid: their start time and the sample's generation.
    // One caught again at the next sample is taken as it reads.
    struct CaughtInExec {
      uint64_t startTime = 0;
      uint64_t generation = 0;
    };
    std::unordered_map<int32_t, CaughtInExec> caughtInExec;
    // Kernel coalition reads in the last coalition pass.
    int64_t coalitionsRead = 0;
    bool othersListedInFull = false;
  };

  // Reads coalitions and other users' processes; idle refresh 10 seconds.
  ProcessSampler();
  explicit ProcessSampler(double coalitionIdleRefresh);
  // `coalitionIdleRefresh` in seconds: clamped to 0…3600 (not a number: 0).
  ProcessSampler(bool readsCoalitions, bool readsOtherUsers, double coalitionIdleRefresh,
                 ProcessSamplerPlatform platform = {},
                 std::optional<std::string> homeDirectory = platform::userHomeDirectory());

  ProcessSampler(const ProcessSampler&) = delete;
  ProcessSampler& operator=(const ProcessSampler&) = delete;

  // One snapshot of all processes. Never fails: whatever cannot be read is
  // left out or counted.
  Snapshot sample();

  // Makes this the collector's sampler: from the next regrouping on, only
  // this process's coalition is named as the collector, and any other that
  // would be is named apart from it (see ProcessGrouping::groups).
  void groupAsCollector();

  bool hasCoalitionReader() const { return coalitionReader_ != nullptr; }
  uint64_t idleRefreshNs() const { return idleRefreshNs_; }
  uint64_t timebaseNumer() const { return timebaseNumer_; }
  uint64_t timebaseDenom() const { return timebaseDenom_; }
  bool readsOtherUsers() const { return readsOtherUsers_; }
  // A copy of the caches, taken under the lock (for inspection).
  State state() const;

  // The bytes up to the first zero (all when there is none) as UTF-8, invalid
  // sequences replaced.
  static std::string fixedCString(std::span<const char> bytes);

 private:
  Snapshot sample(State& state);
  // None for a process caught in its exec (see leftOutInExec()).
  std::optional<ProcessFacts> facts(int32_t pid, uint64_t startTime, State& state);
  // Whether a process caught in its exec is left out of this sample, to be
  // named once its command line is in place: true the first time it is
  // caught, false when the last sample caught it too.
  static bool leftOutInExec(int32_t pid, uint64_t startTime, State& state);
  std::optional<AppBundle> appBundle(const std::string& path, State& state);
  // The app the system names for a process, else the bundle of its path.
  // `commandLine` is read only where the path runs a named program.
  std::optional<AppBundle> app(const std::optional<uint64_t>& coalition, const std::optional<std::string>& path,
                               const std::vector<std::string>& commandLine, bool ownProcess, State& state);
  std::optional<uint64_t> coalitionOf(int32_t pid);
  std::unordered_map<int32_t, OtherProcess> sampleOtherProcesses(State& state, uint32_t uid,
                                                                 const std::vector<int32_t>& pids, uint64_t now,
                                                                 bool regrouped);
  std::optional<std::unordered_map<uint64_t, CoalitionSample>> sampleCoalitions(State& state, uint64_t now);

  platform::ProcessTable& table_;
  platform::Coalitions& coalitions_;
  platform::Accounts& accounts_;
  platform::AppIdentities& identities_;
  uint64_t timebaseNumer_ = 0;
  uint64_t timebaseDenom_ = 1;
  std::optional<std::string> homeDirectory_;
  std::unique_ptr<CoalitionReader> coalitionReader_;
  uint64_t idleRefreshNs_ = 0;
  bool readsOtherUsers_ = true;
  // This process, where the sampler is the collector's (see groupAsCollector()).
  std::optional<int32_t> collectorPid_;

  mutable std::mutex mutex_;
  State state_;
};
