// PopoverNowPresentation::content over a busy machine's five minutes (see
// BusyNowInputs.h). The popover rebuilds its content on every live reading
// (every 2 s); the goal is under 5 ms per build.
#include <benchmark/benchmark.h>

#include "BusyNowInputs.h"
#include "ui/features/popover/PopoverNowPresentation.h"

namespace {

void popoverNowContent(benchmark::State& state) {
  const PopoverNowPresentation::Inputs inputs = BusyNowInputs::busyInputs();
  for (auto _ : state) {
    PopoverNowContent content = PopoverNowPresentation::content(inputs);
    benchmark::DoNotOptimize(content);
  }
}
BENCHMARK(popoverNowContent)->Unit(benchmark::kMillisecond);

}  // namespace
