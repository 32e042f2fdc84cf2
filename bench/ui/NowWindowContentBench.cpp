// NowWindowPresentation::content over a busy machine's five minutes (see
// BusyNowInputs.h), each app of the frame with six processes, and a selected
// stored moment of 200 apps with their processes. The Now section rebuilds
// its content on every live reading (every 2 s); the goal is under 5 ms per
// build.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BusyNowInputs.h"
#include "ui/features/now/NowWindowPresentation.h"

namespace {

using namespace BusyNowInputs;

PopoverNowPresentation::Inputs windowInputs() {
  PopoverNowPresentation::Inputs inputs = busyInputs();
  for (LiveApp& app : inputs.frame->apps) {
    for (int32_t pid = 0; pid < 6; ++pid) {
      app.processes.push_back(LiveProcess{1000 + pid, "helper " + std::to_string(pid), 0.5, 0.01 * pid, 0, 0});
    }
  }
  inputs.frame->unreadableProcessCount = 12;

  NowMoment moment;
  moment.date = moment.start = at(now - 1800);
  moment.end = at(now - 1500);
  moment.source = NowMoment::Source::stored;
  moment.macWatts = 16;
  for (int index = 0; index < appCount; ++index) {
    const ProcessGroup group = groupNumber(index);
    moment.wattsByApp.emplace(group, 0.02 + 0.001 * index);
    if (group.isUser()) {
      std::vector<ProcessWatts>& processes = moment.processes[group.name];
      for (int process = 0; process < 8; ++process) {
        processes.push_back(ProcessWatts{"process " + std::to_string(process), 0.01 / (process + 1)});
      }
      moment.processCounts[group.name] = 10;
    }
  }
  inputs.moment = std::move(moment);
  inputs.timeZone = TimeZone::utc();
  inputs.locale = "en_US";
  inputs.chartMetric = NowChartMetric::power;
  return inputs;
}

void nowWindowContent(benchmark::State& state) {
  const PopoverNowPresentation::Inputs inputs = windowInputs();
  const Date date = at(now + 1);
  for (auto _ : state) {
    NowWindowContent content = NowWindowPresentation::content(inputs, date);
    benchmark::DoNotOptimize(content);
  }
}
BENCHMARK(nowWindowContent)->Unit(benchmark::kMillisecond);

}  // namespace
