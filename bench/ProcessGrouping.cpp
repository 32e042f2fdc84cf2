// A regroup runs over every process of the user: measures the grouping of a
// machine-sized set of processes and the path rules applied to each new one.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/sampling/ProcessGrouping.h"

namespace {

// Facts built from the index alone, so the same count always gives the same set.
std::vector<ProcessFacts> machineFacts(int count) {
  std::vector<ProcessFacts> facts;
  facts.reserve(static_cast<size_t>(count));
  for (int index = 0; index < count; ++index) {
    ProcessFacts entry;
    entry.pid = 100 + index;
    // Every fourth process has pid 1 as parent; the others name an earlier entry as parent, index
    // 5 giving pid 102.
    entry.parentPid = index % 4 == 0 ? 1 : 100 + index / 2;
    entry.name = "process-" + std::to_string(index);
    entry.startTime = static_cast<uint64_t>(index) * 1000;
    // Two thirds of the processes carry one of 50 coalition ids.
    if (index % 3 != 0) {
      entry.coalitionID = static_cast<uint64_t>(index % 50);
    }
    if (index % 5 == 0) {
      // Every fifth names a process seven places on, wrapping by count: with 500, index 495 names
      // 100 + 502 % 500 = 102.
      entry.responsiblePid = 100 + (index + 7) % count;
    }
    if (index % 2 == 0) {
      // Every even process belongs to one of 50 apps.
      entry.app = AppBundle{"App " + std::to_string(index % 50), "com.example.app" + std::to_string(index % 50)};
    }
    facts.push_back(std::move(entry));
  }
  return facts;
}

void BM_GroupsOfAllProcesses(benchmark::State& state) {
  const auto facts = machineFacts(static_cast<int>(state.range(0)));
  // Declared once outside the loop and passed to every call.
  std::unordered_map<uint64_t, ProcessGroup> coalitionGroups;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ProcessGrouping::groups(facts, coalitionGroups, {}));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GroupsOfAllProcesses)->Arg(500)->Arg(2000);

void BM_BundlePathAndTrust(benchmark::State& state) {
  const std::vector<std::string> paths = {
      "/Applications/Outer.app/Contents/Library/LoginItems/Helper.app/Contents/MacOS/Helper",
      "/System/Library/PrivateFrameworks/Some.framework/Versions/A/XPCServices/Service.xpc/Contents/MacOS/Service",
      "/Users/me/Applications/Caf\xC3\xA9 Bar.app/Contents/MacOS/Caf\xC3\xA9",
      "/usr/libexec/some-daemon",
  };
  // The home folder the trust check compares the paths against.
  const std::optional<std::string> home = "/Users/me";
  for (auto _ : state) {
    for (const auto& path : paths) {
      // The trust check runs only when bundlePath returns a bundle.
      const auto bundle = ProcessGrouping::bundlePath(path);
      benchmark::DoNotOptimize(bundle && ProcessGrouping::isTrustedBundleLocation(*bundle, home));
    }
  }
  // Four paths per iteration.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}
BENCHMARK(BM_BundlePathAndTrust);

}  // namespace
