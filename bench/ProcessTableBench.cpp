// Cost of what a sample reads of each process: one listing and one usage
// record per process, the steady-state work of the process sampler, on this
// machine's /proc and on a generated tree of 2,000 processes (which do not
// run, so only their stat is read again).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/LinuxProcessTable.h"

namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

// A /proc-like tree of `count` processes with the files a usage read opens.
struct FakeProcTree {
  fs::path root;
  explicit FakeProcTree(int count) {
    std::string pattern = (fs::temp_directory_path() / "quillmere-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    writeText(root / "stat", "cpu 1 2 3 4\nbtime 1700000000\n");
    for (int pid = 1; pid <= count; ++pid) {
      const fs::path folder = root / std::to_string(pid);
      fs::create_directory(folder);
      writeText(folder / "stat", std::to_string(pid) +
                                     " (worker) S 1 1 1 0 -1 4194304 10 0 0 0 7 3 0 0 20 0 1 0 250 1000 10 0 0 0 0 0 0 "
                                     "0 0 0 0 0 0 17 0 0 0 0 0 0\n");
      writeText(folder / "status",
                "Name:\tworker\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t1\nPid:\t1\nPPid:\t1\n"
                "Uid:\t1000\t1000\t1000\t1000\nGid:\t1000\t1000\t1000\t1000\nVmPeak:\t1000 kB\nVmSize:\t1000 kB\n"
                "VmRSS:\t9000 kB\nRssAnon:\t1000 kB\nRssFile:\t7000 kB\nRssShmem:\t24 kB\nVmSwap:\t8 kB\nThreads:\t1\n");
      writeText(folder / "io", "rchar: 1\nwchar: 2\nsyscr: 1\nsyscw: 2\nread_bytes: 0\nwrite_bytes: 8192\n"
                               "cancelled_write_bytes: 0\n");
    }
  }
  ~FakeProcTree() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

void readAll(benchmark::State& state, platform::ProcessTable& table) {
  std::vector<int32_t> pids = table.allProcessIDs();
  int64_t read = 0;
  for (auto _ : state) {
    pids = table.allProcessIDs();
    for (const int32_t pid : pids) {
      auto record = table.usage(pid);
      read += record.has_value();
      benchmark::DoNotOptimize(record);
    }
  }
  state.counters["processes"] = static_cast<double>(pids.size());
  state.counters["read"] = static_cast<double>(read) / static_cast<double>(state.iterations());
  state.counters["per_process"] = benchmark::Counter(static_cast<double>(pids.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_ListingAndUsageThisMachine(benchmark::State& state) { readAll(state, platform::machineProcessTable()); }
BENCHMARK(BM_ListingAndUsageThisMachine)->Unit(benchmark::kMicrosecond);

void BM_ListingAndUsage2000Fake(benchmark::State& state) {
  static FakeProcTree tree(2000);
  platform::LinuxProcessTable table(tree.root.string());
  readAll(state, table);
}
BENCHMARK(BM_ListingAndUsage2000Fake)->Unit(benchmark::kMillisecond);

}  // namespace
