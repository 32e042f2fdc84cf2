// Cost of ProcessSampler::sample(): the first sample (facts of every process,
// grouping, full listing of other processes) against the steady state (one
// usage read and one lookup per process), on 2,000 scripted processes and on
// this machine. Also counts heap allocations per process.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/sampling/ProcessSampler.h"

namespace {
// Counts every call to the replaced global operator new anywhere in the program; relaxed order is
// enough because only totals read after a benchmark loop are used.
std::atomic<uint64_t> allocations{0};
}  // namespace

// Every allocation made between two loads of the counter is charged to the code under test. A
// zero-size request becomes one byte so malloc still returns a distinct pointer, and failure
// throws bad_alloc as operator new must.
void* operator new(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Both delete forms go to free to match the malloc above; the sized form ignores its size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// A process table of `count` processes of one user, and `others` of root,
// served from memory.
class ScriptedTable final : public platform::ProcessTable {
 public:
  // Pids run from 100 upward. The first `count` get uid 501 and the rest uid 0, whatever `euid`
  // is. For example, 2000 and 200 give pids 100..2099 for 501 and 2100..2299 for root. Start times
  // differ (1000 + i), while CPU time and footprint are the same for all.
  ScriptedTable(int count, int others, uint32_t euid) : euid_(euid) {
    for (int i = 0; i < count + others; ++i) {
      const int32_t pid = 100 + i;
      pids_.push_back(pid);
      platform::UsageRecord record;
      record.startTime = 1000 + static_cast<uint64_t>(i);
      record.userTime = 5000;
      record.physFootprint = 1 << 20;
      records_.push_back(record);
      uids_.push_back(i < count ? 501 : 0);
    }
  }
  std::vector<int32_t> allProcessIDs() override { return pids_; }
  // Linear filter over every process, so each call costs a full pass and a fresh vector.
  std::vector<int32_t> processIDs(uint32_t uid) override {
    std::vector<int32_t> pids;
    pids.reserve(pids_.size());
    for (size_t i = 0; i < pids_.size(); ++i) {
      if (uids_[i] == uid) pids.push_back(pids_[i]);
    }
    return pids;
  }
  // at() throws std::out_of_range for a pid outside the scripted range, including one below 100,
  // whose index wraps to a huge size_t.
  std::optional<platform::UsageRecord> usage(int32_t pid) override { return records_.at(index(pid)); }
  std::optional<platform::BsdInfo> bsdInfo(int32_t pid) override {
    platform::BsdInfo info;
    info.parentPid = 1;
    // Names repeat every 50 pids, so pid 173 gets "worker23"; snprintf cuts the text to the comm
    // buffer.
    std::snprintf(info.comm.data(), info.comm.size(), "worker%d", pid % 50);
    return info;
  }
  // Uses the same pid % 50 scheme, so pid 173 gives "/usr/bin/worker23".
  std::optional<std::string> path(int32_t pid) override { return "/usr/bin/worker" + std::to_string(pid % 50); }
  // Builds one row per process afresh on every call, with the start time taken from the usage
  // record.
  std::vector<platform::KernelProcessEntry> kernelProcesses() override {
    std::vector<platform::KernelProcessEntry> rows;
    for (size_t i = 0; i < pids_.size(); ++i) {
      rows.push_back({pids_[i], uids_[i], "worker", static_cast<int64_t>(records_[i].startTime)});
    }
    return rows;
  }
  std::optional<platform::KernelProcessEntry> kernelProcess(int32_t pid) override {
    const size_t i = index(pid);
    return platform::KernelProcessEntry{pid, uids_[i], "worker", static_cast<int64_t>(records_[i].startTime)};
  }
  platform::ResponsibilityFunction responsibilityFunction() override { return nullptr; }
  // Returns the uid passed in, independent of the uids given to the processes.
  uint32_t effectiveUID() override { return euid_; }
  int32_t ownPID() override { return 100; }
  // Each call advances the clock by 1,000,000 ns, so the first call returns 1,001,000,000.
  uint64_t uptimeNs() override { return now_ += 1'000'000; }
  platform::MachTimebase timebase() override { return {1, 1}; }

 private:
  // Inverse of the constructor's numbering: pid 100 is index 0.
  static size_t index(int32_t pid) { return static_cast<size_t>(pid - 100); }
  std::vector<int32_t> pids_;
  std::vector<platform::UsageRecord> records_;
  std::vector<uint32_t> uids_;
  uint32_t euid_;
  uint64_t now_ = 1'000'000'000;
};

class NoCoalitions final : public platform::Coalitions {
 public:
  // Spreads processes over 40 ids from 1 to 40; pid 173 maps to 14.
  std::optional<uint64_t> coalitionID(int32_t pid) override { return static_cast<uint64_t>(pid % 40 + 1); }
  bool hasResourceUsage() override { return true; }
  // Zeroes at most 41 eight-byte words of the caller's buffer and returns 0, so every resource
  // count reads as zero.
  int32_t resourceUsage(uint64_t, uint64_t* words, size_t bytes) override {
    std::memset(words, 0, std::min<size_t>(bytes, 41 * 8));
    return 0;
  }
};

class NoAccounts final : public platform::Accounts {
 public:
  std::optional<std::string> userName(uint32_t) override { return std::nullopt; }
  // Both scripted uids, 0 and 501, fall below 1000 and so count as system users.
  bool isSystemUID(uint32_t uid) override { return uid < 1000; }
};

// Allocations per iteration divided by processes: 4,000,000 allocations over 10 iterations and
// 2,000 processes give 200. The inverted iteration-invariant rate shows seconds per process
// instead of processes per second.
void report(benchmark::State& state, size_t processes, uint64_t allocationsBefore) {
  const double perIteration = static_cast<double>(allocations.load() - allocationsBefore) /
                              static_cast<double>(state.iterations());
  state.counters["processes"] = static_cast<double>(processes);
  state.counters["allocs_per_process"] = perIteration / static_cast<double>(processes);
  state.counters["per_process"] = benchmark::Counter(static_cast<double>(processes),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// state.range(0): effective uid (0 samples every process; 501 lists 200 root
// processes as others).
void BM_FirstSample2000Fake(benchmark::State& state) {
  const uint32_t euid = static_cast<uint32_t>(state.range(0));
  ScriptedTable table(2000, euid == 0 ? 0 : 200, euid);
  NoCoalitions coalitions;
  NoAccounts accounts;
  // Read before the loop, so the table's own vectors are not counted but each iteration's sampler
  // construction is.
  const uint64_t before = allocations.load();
  for (auto _ : state) {
    // A new sampler each iteration makes every sample a first one, with construction inside the
    // timing.
    ProcessSampler sampler(true, true, 10, ProcessSamplerPlatform{table, coalitions, accounts}, std::nullopt);
    benchmark::DoNotOptimize(sampler.sample());
  }
  report(state, 2000, before);
}
BENCHMARK(BM_FirstSample2000Fake)->Arg(0)->Arg(501)->Unit(benchmark::kMillisecond);

void BM_SteadySample2000Fake(benchmark::State& state) {
  const uint32_t euid = static_cast<uint32_t>(state.range(0));
  ScriptedTable table(2000, euid == 0 ? 0 : 200, euid);
  NoCoalitions coalitions;
  NoAccounts accounts;
  ProcessSampler sampler(true, true, 10, ProcessSamplerPlatform{table, coalitions, accounts}, std::nullopt);
  // A warm-up sample outside the loop leaves only steady-state samples timed and counted.
  sampler.sample();
  const uint64_t before = allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(sampler.sample());
  }
  report(state, 2000, before);
}
BENCHMARK(BM_SteadySample2000Fake)->Arg(0)->Arg(501)->Unit(benchmark::kMicrosecond);

void BM_FirstSampleThisMachine(benchmark::State& state) {
  size_t processes = 0;
  const uint64_t before = allocations.load();
  for (auto _ : state) {
    // The default sampler reads this machine's processes; the count reported is from the last
    // iteration's snapshot.
    ProcessSampler sampler;
    const Snapshot snapshot = sampler.sample();
    processes = snapshot.processes.size();
  }
  report(state, processes, before);
}
BENCHMARK(BM_FirstSampleThisMachine)->Unit(benchmark::kMillisecond);

void BM_SteadySampleThisMachine(benchmark::State& state) {
  ProcessSampler sampler;
  // The warm-up also gives the count, and the loop refreshes it so report uses the latest.
  size_t processes = sampler.sample().processes.size();
  const uint64_t before = allocations.load();
  for (auto _ : state) {
    processes = sampler.sample().processes.size();
  }
  report(state, processes, before);
}
BENCHMARK(BM_SteadySampleThisMachine)->Unit(benchmark::kMillisecond);

}  // namespace
