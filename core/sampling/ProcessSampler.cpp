/*
 * Samples processes and coalitions once per call, under one mutex, keeping facts between calls in
 * a State. Each pass reads the user's own processes (every process when running as root) and
 * rereads facts only for pids whose identity (start time plus executable UUID) is new. It regroups
 * only when facts changed, a tree's member left, or a simulator device changed. It then samples
 * other users' processes and finally coalition counters, in that order: both later steps rely on
 * the set of "touched" coalitions that the earlier steps fill. The generation counter marks what
 * was seen this pass, so stale processes and exec records can be dropped.
 */
#include "core/sampling/ProcessSampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/UnicodeText.h"
#include "core/sampling/MachTime.h"
#include "core/sampling/SimulatorDevices.h"
#include "core/sampling/SystemGrouping.h"

namespace {

// Caps the idle refresh, so 7200 seconds becomes 3600 seconds (3,600,000,000,000 ns).
constexpr double maximumIdleRefreshSeconds = 3600;
// When reached, the bundle cache is emptied outright rather than trimmed entry by entry.
constexpr size_t bundleCacheLimit = 1000;
// Bounds the size of the watched map at the point where a coalition without known members would be
// kept.
constexpr size_t watchedAfterLastMemberLimit = 4096;
// Multiplied by a coalition id and taken modulo the idle refresh, it spreads the first due times
// of coalitions found in the same pass.
constexpr uint64_t staggerMultiplier = 0x9E3779B97F4A7C15ULL;

uint64_t idleRefreshNanoseconds(double seconds) {
  // NaN or negative gives 0, which makes every coalition due at every pass and turns the stagger
  // off.
  if (std::isnan(seconds) || seconds < 0) {
    return 0;
  }
  return static_cast<uint64_t>(std::min(seconds, maximumIdleRefreshSeconds) * 1'000'000'000.0);
}

uint64_t littleEndianWord(const uint8_t* bytes) {
  uint64_t word = 0;
  // Walks from byte 7 down, so byte 0 ends up least significant: bytes 01 00 00 00 00 00 00 00
  // give 1.
  for (int i = 7; i >= 0; --i) {
    word = (word << 8) | bytes[i];
  }
  return word;
}

// The last non-empty piece of a path split on "/", or none.
std::optional<std::string_view> lastPathPiece(std::string_view path) {
  // Trailing slashes are dropped first, so "/A/Foo.app/" gives "Foo.app" and "/" gives none.
  while (!path.empty() && path.back() == '/') {
    path.remove_suffix(1);
  }
  if (path.empty()) {
    return std::nullopt;
  }
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The fallback name, for example "pid 42".
std::string pidName(int32_t pid) { return "pid " + std::to_string(pid); }

// Whether counters moved, leaving out the ones that move without activity
// (time non-empty) or are not counts (footprint).
bool countersMoved(const CoalitionCounters& a, const CoalitionCounters& b) {
  // The result becomes a reading's moved flag, which forces that coalition to be read again at the
  // next pass.
  return a.cpuTimeNs != b.cpuTimeNs || a.energyNj != b.energyNj || a.gpuTimeNs != b.gpuTimeNs ||
         a.gpuEnergyNj != b.gpuEnergyNj || a.diskWrittenBytes != b.diskWrittenBytes ||
         a.tasksStarted != b.tasksStarted || a.tasksExited != b.tasksExited;
}

// A sorted copy of a pid list, for membership tests without a node per pid.
struct PidSet {
  std::vector<int32_t> sorted;
  explicit PidSet(const std::vector<int32_t>& pids) : sorted(pids) { std::sort(sorted.begin(), sorted.end()); }
  bool contains(int32_t pid) const { return std::binary_search(sorted.begin(), sorted.end(), pid); }
};

}  // namespace

// Reads coalitions and other users' processes, with a 10 second idle refresh.
ProcessSampler::ProcessSampler() : ProcessSampler(true, true, 10) {}

ProcessSampler::ProcessSampler(double coalitionIdleRefresh) : ProcessSampler(true, true, coalitionIdleRefresh) {}

ProcessSampler::ProcessSampler(bool readsCoalitions, bool readsOtherUsers, double coalitionIdleRefresh,
                               ProcessSamplerPlatform platform, std::optional<std::string> homeDirectory)
    : table_(platform.table),
      coalitions_(platform.coalitions),
      accounts_(platform.accounts),
      identities_(platform.identities),
      homeDirectory_(std::move(homeDirectory)),
      idleRefreshNs_(idleRefreshNanoseconds(coalitionIdleRefresh)),
      readsOtherUsers_(readsOtherUsers) {
  const platform::MachTimebase timebase = table_.timebase();
  timebaseNumer_ = timebase.numer;
  // A denominator of 0 is raised to 1, so the tick conversion divisor is at least 1.
  timebaseDenom_ = timebase.denom <= 1 ? 1 : timebase.denom;
  // This system has no simulator devices: no device set or profile folder is
  // searched, and a device named by a coalition keeps only its UDID.
  state_.grouping.deviceLookup = SimulatorDevices::Lookup::none();
  if (readsCoalitions) {
    // Probes with the sampler's own coalition, or id 1 when it has none or it reads as 0.
    const uint64_t probe = coalitionOf(table_.ownPID()).value_or(1);
    coalitionReader_ = CoalitionReader::make(probe, timebaseNumer_, timebaseDenom_, coalitions_);
  }
}

ProcessSampler::State ProcessSampler::state() const {
  // Returns a copy taken under the lock, so it never sees a pass half done.
  std::lock_guard lock(mutex_);
  return state_;
}

Snapshot ProcessSampler::sample() {
  // The lock is held for the whole pass, since the pass mutates state_ throughout.
  std::lock_guard lock(mutex_);
  return sample(state_);
}

void ProcessSampler::groupAsCollector() {
  std::lock_guard lock(mutex_);
  // Takes effect at the next regroup, which passes collectorPid_ to ProcessGrouping::groups.
  collectorPid_ = table_.ownPID();
}

std::string ProcessSampler::fixedCString(std::span<const char> bytes) {
  // Stops at the first NUL, or at the end of the span when there is none.
  const auto zero = std::find(bytes.begin(), bytes.end(), '\0');
  return UnicodeText::replacingInvalidUtf8(std::string_view(bytes.data(), static_cast<size_t>(zero - bytes.begin())));
}

std::optional<uint64_t> ProcessSampler::coalitionOf(int32_t pid) {
  const std::optional<uint64_t> id = coalitions_.coalitionID(pid);
  // A coalition id of 0 is treated as no coalition.
  return id && *id != 0 ? id : std::nullopt;
}

Snapshot ProcessSampler::sample(State& state) {
  Snapshot snapshot;
  snapshot.uptimeNs = table_.uptimeNs();
  const uint64_t now = snapshot.uptimeNs;

  const std::vector<int32_t> allPids = table_.allProcessIDs();
  snapshot.energyMeasured = table_.processEnergy().source != platform::ProcessEnergySource::none;
  const uint32_t uid = table_.effectiveUID();
  std::vector<int32_t> ownPids;
  std::vector<int32_t> others;
  int64_t unreadable = 0;
  // When not root, only the user's own pids are sampled in full; the rest go to others, and the
  // unreadable count starts from those that cannot be read.
  if (uid != 0) {
    ownPids = table_.processIDs(uid);
    const PidSet own(ownPids);
    for (const int32_t pid : allPids) {
      if (!own.contains(pid)) {
        others.push_back(pid);
      }
    }
    unreadable = table_.unreadableCount(others);
  }
  const std::vector<int32_t>& toSample = uid != 0 ? ownPids : allPids;

  // Collects, for this pass, the coalitions whose membership or activity changed;
  // sampleOtherProcesses and sampleCoalitions add to it and read it.
  state.touched.clear();
  // Entries not stamped with this generation by the end of the loop are treated as gone.
  const uint64_t g = ++state.generation;

  struct Read {
    int32_t pid;
    platform::UsageRecord record;
    uint64_t rawCPU;
  };
  std::vector<Read> reads;
  reads.reserve(toSample.size());
  bool factsChanged = false;
  for (const int32_t pid : toSample) {
    // Skips pid 0 and negative pids.
    if (pid < 1) {
      continue;
    }
    const std::optional<platform::UsageRecord> record = table_.usage(pid);
    if (!record) {
      ++unreadable;
      continue;
    }
    // A reused pid with a different start time or executable UUID counts as a new process, so its
    // facts are read again.
    const Identity identity{record->startTime, littleEndianWord(record->uuid.data()),
                            littleEndianWord(record->uuid.data() + 8)};
    const uint64_t rawCPU = record->userTime + record->systemTime;  // wraps, as the kernel's sum would
    const Activity activity{rawCPU, record->energyNj, record->diskBytesWritten};
    auto known = state.processes.find(pid);
    // For a known process only activity is compared; its facts are kept, and any change touches
    // its coalition so the coalition's counters are read again.
    if (known != state.processes.end() && known->second.identity == identity) {
      known->second.generation = g;
      if (known->second.activity != activity) {
        known->second.activity = activity;
        if (known->second.facts.coalitionID) {
          state.touched.insert(*known->second.facts.coalitionID);
        }
      }
    } else {
      // New, or the pid now belongs to another process.
      std::optional<ProcessFacts> facts = this->facts(pid, record->startTime, state);
      if (!facts) {
        continue;  // read at the next sample, once its exec is done
      }
      if (facts->coalitionID) {
        state.touched.insert(*facts->coalitionID);
      }
      // The group is left empty; factsChanged forces the regroup below, which fills it.
      state.processes.insert_or_assign(pid, Known{identity, std::move(*facts), std::nullopt, g, activity});
      factsChanged = true;
    }
    reads.push_back(Read{pid, *record, rawCPU});
  }

  // A process tree is named after its leader as it is now: one that lost a
  // member may have lost its leader.
  bool leaderMayHaveLeft = false;
  // Each read pid has an entry stamped g, so equal sizes mean no entry is stale and the sweep can
  // be skipped.
  if (state.processes.size() != reads.size()) {
    std::erase_if(state.processes, [&](const auto& entry) {
      if (entry.second.generation == g) {
        return false;
      }
      if (entry.second.facts.coalitionID) {
        state.touched.insert(*entry.second.facts.coalitionID);
      }
      // Only a departed member of a tree coalition can change a leader, so only that forces a
      // regroup.
      leaderMayHaveLeft = leaderMayHaveLeft || entry.second.facts.coalitionFollowsLeader;
      return true;
    });
  }

  bool regroup = factsChanged || leaderMayHaveLeft;
  // Device names are checked only when no regroup is already due. A change clears the groups of
  // simulator coalition members so they take the device's new name.
  if (!regroup && ProcessGrouping::refreshSimulatorDevices(state.grouping)) {
    for (auto& [pid, known] : state.processes) {
      if (known.facts.coalitionID && state.grouping.simulators.contains(*known.facts.coalitionID)) {
        known.group.reset();
      }
    }
    regroup = true;
  }
  if (regroup) {
    // A tree member whose parent ended may have left for a tree of its own.
    for (auto& [pid, known] : state.processes) {
      ProcessFacts& facts = known.facts;
      if (!facts.coalitionFollowsLeader) {
        continue;
      }
      if (const std::optional<uint64_t> now = coalitionOf(pid); now && now != facts.coalitionID) {
        state.touched.insert(*facts.coalitionID);
        state.touched.insert(*now);
        facts.coalitionID = now;
        facts.coalitionFollowsLeader = coalitions_.followsLeader(*now);
      }
    }
    std::vector<ProcessFacts> facts;
    facts.reserve(state.processes.size());
    for (const auto& [pid, known] : state.processes) {
      facts.push_back(known.facts);
    }
    // Computed before groups, which needs the device of each simulator coalition.
    state.grouping.simulators = ProcessGrouping::simulatorCoalitions(facts, state.grouping);
    const auto groups =
        ProcessGrouping::groups(facts, state.grouping.coalitionGroups, state.grouping.simulators, collectorPid_);
    for (auto& [pid, known] : state.processes) {
      // The members of a tree take its name as it is now.
      if (!known.group || known.facts.coalitionFollowsLeader) {
        if (const auto found = groups.find(pid); found != groups.end()) {
          known.group = found->second;
        }
      }
    }
  }

  snapshot.processes.reserve(reads.size());
  for (const Read& read : reads) {
    const auto known = state.processes.find(read.pid);
    if (known == state.processes.end()) {
      continue;
    }
    const ProcessFacts& facts = known->second.facts;
    ProcessSample sample;
    sample.pid = read.pid;
    sample.parentPid = facts.parentPid;
    sample.name = facts.name;
    // Falls back to a user-owned group named after the process when regrouping gave none.
    sample.group = known->second.group ? *known->second.group
                                       : ProcessGroup(facts.name, std::nullopt, GroupOwner::user, std::nullopt);
    sample.startTime = read.record.startTime;
    // The raw tick sum stays in Activity for comparison; only the sample is converted to
    // nanoseconds.
    sample.cpuTimeNs = MachTime::nanoseconds(read.rawCPU, timebaseNumer_, timebaseDenom_);
    sample.energyNj = read.record.energyNj;
    sample.footprintBytes = read.record.physFootprint;
    sample.diskWrittenBytes = read.record.diskBytesWritten;
    sample.coalitionID = facts.coalitionID;
    snapshot.processes.insert_or_assign(read.pid, std::move(sample));
  }

  if (uid != 0 && readsOtherUsers_) {
    snapshot.otherProcesses = sampleOtherProcesses(state, uid, others, now, regroup);
  }
  // Drops exec records not renewed in this pass, since leftOutInExec stamps each record it keeps
  // with the current generation.
  std::erase_if(state.caughtInExec, [&](const auto& caught) { return caught.second.generation != g; });
  snapshot.listsEveryProcess = uid == 0;
  // Runs last, because the other steps fill touched and the other users' coalition groups that it
  // reads.
  snapshot.coalitions = sampleCoalitions(state, now);
  snapshot.unreadableCount = unreadable;
  return snapshot;
}

// The first catch skips the process. A second catch at the very next pass, with the same start
// time, lets it through, so a process never stays hidden. Example: caught at generation 5, a
// record {t, 5} is stored and it is skipped; caught again at 6, 5 + 1 == 6, so the record is
// erased and false is returned.
bool ProcessSampler::leftOutInExec(int32_t pid, uint64_t startTime, State& state) {
  const uint64_t g = state.generation;
  const auto [caught, first] = state.caughtInExec.try_emplace(pid, State::CaughtInExec{startTime, g});
  if (first) {
    return true;
  }
  if (caught->second.startTime == startTime && caught->second.generation + 1 == g) {
    state.caughtInExec.erase(caught);
    return false;
  }
  caught->second = State::CaughtInExec{startTime, g};
  return true;
}

std::optional<ProcessFacts> ProcessSampler::facts(int32_t pid, uint64_t startTime, State& state) {
  ProcessFacts facts;
  facts.pid = pid;
  facts.startTime = startTime;
  if (const std::optional<platform::BsdInfo> info = table_.bsdInfo(pid)) {
    facts.parentPid = info->parentPid;
    facts.name = fixedCString(info->name);
    if (facts.name.empty()) {
      facts.name = fixedCString(info->comm);
    }
  }
  // The BSD name comes first, then comm, then "pid N".
  if (facts.name.empty()) {
    facts.name = pidName(pid);
  }

  const std::optional<std::string> path = table_.path(pid);
  if (path) {
    // A short name the kernel cut is completed from the executable's file name.
    if (const auto file = lastPathPiece(*path);
        file && UnicodeText::characterCount(*file) > UnicodeText::characterCount(facts.name) &&
        UnicodeText::hasPrefixByCharacters(facts.name, *file)) {
      // For example, "MyLongProgramNa" becomes "MyLongProgramName". Lengths are compared in
      // characters, not bytes.
      facts.name = std::string(*file);
    }
  }
  // The command line is read only where the executable does not tell what
  // the process runs: a memory file, or an interpreter running a script.
  const bool fromMemoryFile = ProcessGrouping::runsFromMemoryFile(facts.name, path);
  std::vector<std::string> commandLine;
  if (fromMemoryFile || (path && platform::runsNamedProgram(*path))) {
    commandLine = table_.commandLine(pid);
  }
  if (fromMemoryFile) {
    // When leftOutInExec declines to skip, the process is named from whatever command line it
    // shows.
    if (ProcessGrouping::caughtInExec(facts.name, path, commandLine) && leftOutInExec(pid, startTime, state)) {
      return std::nullopt;
    }
    facts.name = ProcessGrouping::memoryFileProcessName(facts.name, commandLine).value_or(pidName(pid));
  }
  facts.coalitionID = coalitionOf(pid);
  facts.coalitionFollowsLeader = facts.coalitionID && coalitions_.followsLeader(*facts.coalitionID);
  if (const platform::ResponsibilityFunction responsible = table_.responsibilityFunction()) {
    // Only owners of pid 1 or above are recorded.
    if (const int32_t owner = responsible(pid); owner >= 1) {
      facts.responsiblePid = owner;
    }
  }
  facts.app = app(facts.coalitionID, path, commandLine, true, state);
  if (path) {
    facts.simulatorDeviceID = SimulatorDevices::udid(*path);
  }
  facts.anonymous = fromMemoryFile || ProcessGrouping::isAnonymous(facts.name, path);
  return facts;
}

std::optional<AppBundle> ProcessSampler::app(const std::optional<uint64_t>& coalition,
                                             const std::optional<std::string>& path,
                                             const std::vector<std::string>& commandLine, bool ownProcess,
                                             State& state) {
  // The platform identity takes precedence; the bundle found on the executable's path is the
  // fallback.
  if (auto identity = identities_.identity(coalition, path, commandLine, ownProcess)) {
    return AppBundle{std::move(identity->name), std::move(identity->identifier)};
  }
  return path ? appBundle(*path, state) : std::nullopt;
}

std::optional<AppBundle> ProcessSampler::appBundle(const std::string& path, State& state) {
  const std::optional<std::string> bundlePath = ProcessGrouping::bundlePath(path);
  if (!bundlePath) {
    return std::nullopt;
  }
  // Trusted and untrusted bundles are cached alike, keyed by bundle folder.
  if (const auto cached = state.bundles.find(*bundlePath); cached != state.bundles.end()) {
    return cached->second;
  }
  if (state.bundles.size() >= bundleCacheLimit) {
    state.bundles.clear();
  }
  AppBundle bundle;
  if (ProcessGrouping::isTrustedBundleLocation(*bundlePath, homeDirectory_)) {
    bundle = AppBundle{ProcessGrouping::displayName(*bundlePath), ProcessGrouping::identifier(*bundlePath)};
  } else {
    bundle = AppBundle{ProcessGrouping::folderName(*bundlePath), std::nullopt};
  }
  state.bundles.emplace(*bundlePath, bundle);
  return bundle;
}

std::unordered_map<int32_t, OtherProcess> ProcessSampler::sampleOtherProcesses(State& state, uint32_t uid,
                                                                               const std::vector<int32_t>& pids,
                                                                               uint64_t now, bool regrouped) {
  // A full kernel listing happens when none was made before or when the idle refresh has passed.
  // Otherwise only departures and arrivals are looked up.
  const bool full = !state.othersListedAt || now - *state.othersListedAt >= idleRefreshNs_;
  state.othersListedInFull = full;

  std::vector<platform::KernelProcessEntry> entries;
  if (full) {
    entries = table_.kernelProcesses();
    if (entries.empty()) {
      // othersListedAt stays unchanged, so the next pass tries a full listing again.
      return {};  // tried again at the next pass
    }
    state.othersListedAt = now;
  } else {
    const PidSet listed(pids);
    bool gone = false;
    for (const auto& [pid, facts] : state.others) {
      if (!listed.contains(pid)) {
        gone = true;
        if (facts.coalitionID) {
          state.touched.insert(*facts.coalitionID);
        }
      }
    }
    std::vector<int32_t> fresh;
    for (const int32_t pid : pids) {
      if (!state.others.contains(pid)) {
        fresh.push_back(pid);
      }
    }
    // With nothing gone, nothing new and no regroup of the user's processes, the last result is
    // returned unchanged.
    if (!gone && fresh.empty() && !regrouped) {
      return state.otherResult;
    }
    entries.reserve(state.others.size() + fresh.size());
    for (const auto& [pid, facts] : state.others) {
      if (listed.contains(pid)) {
        // Known pids still listed are rebuilt from their cached facts, so the start time check
        // below keeps them without looking them up again.
        entries.push_back(platform::KernelProcessEntry{pid, facts.uid, facts.name, facts.startMicroseconds});
      }
    }
    for (const int32_t pid : fresh) {
      if (auto entry = table_.kernelProcess(pid)) {
        entries.push_back(std::move(*entry));
      }
    }
  }

  std::unordered_map<int32_t, OtherProcessFacts> current;
  current.reserve(entries.size());
  for (platform::KernelProcessEntry& entry : entries) {
    if (entry.uid == uid || entry.pid < 0) {
      continue;  // the user's own processes are sampled in full
    }
    // The same start time means the same process, so its facts are reused.
    if (const auto known = state.others.find(entry.pid);
        known != state.others.end() && known->second.startMicroseconds == entry.startMicroseconds) {
      current.insert_or_assign(entry.pid, known->second);
      continue;
    }
    const std::optional<std::string> path = table_.path(entry.pid);
    std::string name;
    if (ProcessGrouping::runsFromMemoryFile(entry.shortName, path)) {
      // Named by what it runs, never by the memory file.
      const std::vector<std::string> commandLine = table_.commandLine(entry.pid);
      if (ProcessGrouping::caughtInExec(entry.shortName, path, commandLine) &&
          leftOutInExec(entry.pid, static_cast<uint64_t>(entry.startMicroseconds), state)) {
        continue;  // looked up again at the next sample
      }
      name = ProcessGrouping::memoryFileProcessName(entry.shortName, commandLine).value_or(pidName(entry.pid));
    } else if (const auto file = path ? lastPathPiece(*path) : std::nullopt) {
      name = std::string(*file);
    } else if (!entry.shortName.empty()) {
      name = std::move(entry.shortName);
    } else {
      // A pid 0 with no path and no short name is named "kernel_task".
      name = entry.pid == 0 ? "kernel_task" : pidName(entry.pid);
    }
    bool system = false;
    // Whether an account is a system account is decided once per uid; its user name is fetched
    // only if the decision needs it.
    if (const auto decided = state.systemAccounts.find(entry.uid); decided != state.systemAccounts.end()) {
      system = decided->second;
    } else {
      const uint32_t account = entry.uid;
      system = SystemGrouping::isSystemAccount(
          account, [&] { return accounts_.userName(account); }, accounts_.isSystemUID(account));
      state.systemAccounts.emplace(account, system);
    }
    const std::optional<uint64_t> coalition = coalitionOf(entry.pid);
    // Looked up as another user's process, with no command line.
    std::optional<AppBundle> app = this->app(coalition, path, {}, false, state);
    if (coalition) {
      state.touched.insert(*coalition);
    }
    current.insert_or_assign(entry.pid, OtherProcessFacts(entry.pid, std::move(name), entry.uid,
                                                          entry.startMicroseconds, coalition, std::move(app), system));
  }

  // A full listing finds departures here, by comparing with the previous facts; the incremental
  // path found them above.
  if (full) {
    for (const auto& [pid, facts] : state.others) {
      if (!current.contains(pid) && facts.coalitionID) {
        state.touched.insert(*facts.coalitionID);
      }
    }
  }
  state.others = std::move(current);

  std::unordered_map<uint64_t, ProcessGroup> userCoalitionGroups;
  // Each user coalition's group comes from the last regroup's coalition groups, else from a
  // member's own group.
  for (const auto& [pid, known] : state.processes) {
    if (!known.facts.coalitionID) {
      continue;
    }
    const uint64_t c = *known.facts.coalitionID;
    if (const auto group = state.grouping.coalitionGroups.find(c); group != state.grouping.coalitionGroups.end()) {
      userCoalitionGroups.insert_or_assign(c, group->second);
    } else if (known.group) {
      userCoalitionGroups.insert_or_assign(c, *known.group);
    }
  }

  std::vector<OtherProcessFacts> facts;
  facts.reserve(state.others.size());
  for (const auto& [pid, other] : state.others) {
    facts.push_back(other);
  }
  const auto groups = SystemGrouping::groups(facts, userCoalitionGroups, state.otherCoalitionGroups);

  std::unordered_map<int32_t, OtherProcess> result;
  result.reserve(state.others.size());
  for (const auto& [pid, other] : state.others) {
    // Processes the grouping gave no group are left out of the result.
    if (const auto group = groups.find(pid); group != groups.end()) {
      result.emplace(pid, OtherProcess(pid, other.name, other.uid, other.startMicroseconds, other.coalitionID,
                                       group->second));
    }
  }
  // Kept for incremental passes that find no change.
  state.otherResult = result;
  return result;
}

std::optional<std::unordered_map<uint64_t, CoalitionSample>> ProcessSampler::sampleCoalitions(State& state,
                                                                                              uint64_t now) {
  if (!coalitionReader_) {
    return std::nullopt;
  }
  // Member coalitions and their groups; the groups live in the state, which
  // does not change until the maps below are built.
  std::vector<std::pair<uint64_t, const ProcessGroup*>> memberGroups;
  std::unordered_set<uint64_t> members;
  // One entry per coalition: the user's coalitions first, then other users' coalitions not already
  // present.
  for (const auto& [pid, known] : state.processes) {
    if (!known.facts.coalitionID || members.contains(*known.facts.coalitionID)) {
      continue;
    }
    const uint64_t c = *known.facts.coalitionID;
    const ProcessGroup* group = nullptr;
    if (const auto found = state.grouping.coalitionGroups.find(c); found != state.grouping.coalitionGroups.end()) {
      group = &found->second;
    } else if (known.group) {
      group = &*known.group;
    }
    if (group != nullptr) {
      members.insert(c);
      memberGroups.emplace_back(c, group);
    }
  }
  for (const auto& [c, group] : state.otherCoalitionGroups) {
    if (members.insert(c).second) {
      memberGroups.emplace_back(c, &group);
    }
  }

  std::unordered_map<uint64_t, ProcessGroup> newWatched;
  std::unordered_map<uint64_t, CoalitionReading> newReadings;
  std::unordered_map<uint64_t, CoalitionSample> result;
  newReadings.reserve(memberGroups.size());
  result.reserve(memberGroups.size());
  state.coalitionsRead = 0;

  // Reads or keeps one coalition; the counters of its sample, or none when a
  // read failed.
  const auto visit = [&](uint64_t c, const ProcessGroup& group) -> const CoalitionCounters* {
    const auto prev = state.readings.find(c);
    // Read when new, touched this pass, moved at its last read, or a full idle refresh past its
    // due time; otherwise the previous counters are reused.
    const bool read = prev == state.readings.end() || state.touched.contains(c) || prev->second.moved ||
                      now - prev->second.due >= idleRefreshNs_;
    CoalitionReading reading;
    if (!read) {
      reading = prev->second;
    } else {
      ++state.coalitionsRead;
      std::optional<CoalitionCounters> counters = coalitionReader_->read(c);
      if (!counters) {
        // A failed read leaves the coalition out of the readings and the result, so its next
        // successful read counts it as new.
        return nullptr;
      }
      if (prev == state.readings.end()) {
        // Backdates the first due time. With a 10 s refresh and a stagger of 3 s, due = now - 3 s,
        // so the first idle refresh comes 7 s later. Starting with moved true forces a second read
        // at the next pass.
        const uint64_t stagger = idleRefreshNs_ == 0 ? 0 : (c * staggerMultiplier) % idleRefreshNs_;
        reading = CoalitionReading{*counters, now - stagger, true};
      } else {
        // Due stays put inside the window and resets to now once it has passed. With due 0 and a
        // 10 s refresh, a touched read at 4 s keeps due 0, and a read at 10 s sets due to 10 s.
        const uint64_t due = now - prev->second.due < idleRefreshNs_ ? prev->second.due : now;
        reading = CoalitionReading{*counters, due, countersMoved(*counters, prev->second.counters)};
      }
    }
    newReadings.insert_or_assign(c, reading);
    // The returned pointer stays valid after later insertions, since unordered_map elements keep
    // their addresses when the map rehashes.
    auto& sample = result.insert_or_assign(c, CoalitionSample{c, group, reading.counters}).first->second;
    return &sample.counters;
  };

  for (const auto& [c, group] : memberGroups) {
    newWatched.insert_or_assign(c, *group);
    visit(c, *group);
  }
  // Coalitions watched earlier with no known member left are still read, and kept only while the
  // kernel counts a live task and the limit allows.
  for (const auto& [c, group] : state.watchedCoalitions) {
    if (members.contains(c)) {
      continue;
    }
    const CoalitionCounters* counters = visit(c, group);
    // Watched past its last known member while the kernel still counts a
    // live task in it.
    if (counters != nullptr && counters->tasksExited < counters->tasksStarted &&
        newWatched.size() < watchedAfterLastMemberLimit) {
      newWatched.insert_or_assign(c, group);
    }
  }
  state.watchedCoalitions = std::move(newWatched);
  // Readings of coalitions neither member nor still watched are dropped here.
  state.readings = std::move(newReadings);
  return result;
}
