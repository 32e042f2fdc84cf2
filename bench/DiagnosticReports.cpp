// Cost of one report poll: an unchanged folder should cost one stat, and a
// burst of new files is read at most a poll's limit at a time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/sampling/DiagnosticReportFiles.h"
#include "core/sampling/DiagnosticReportSampler.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed afterwards.
struct Folder {
  fs::path path;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "quillmere-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

void writeHang(const fs::path& folder, int index) {
  std::ofstream(folder / ("Proc" + std::to_string(index) + "_2024-03-05-140709_Mac.hang"))
      << "Date/Time: 2024-03-05 14:07:09 +0100\nCommand: Proc" << index << "\nEvent: hang\n";
}

void BM_PollUnchangedFolder(benchmark::State& state) {
  Folder folder;
  for (int i = 0; i < state.range(0); ++i) writeHang(folder.path, i);
  DiagnosticReportSampler sampler({folder.path.string()}, DiagnosticReportSampler::defaultMaxHeaderReadsPerPoll);
  const TimeZone zone = TimeZone::utc();
  sampler.poll(0, zone);
  for (auto _ : state) {
    benchmark::DoNotOptimize(sampler.poll(0, zone));
  }
}
BENCHMARK(BM_PollUnchangedFolder)->Arg(500);

void BM_PollBurstOfNewFiles(benchmark::State& state) {
  const TimeZone zone = TimeZone::utc();
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<Folder> folder(std::in_place);
    DiagnosticReportSampler sampler({folder->path.string()}, DiagnosticReportSampler::defaultMaxHeaderReadsPerPoll);
    sampler.poll(0, zone);
    for (int i = 0; i < state.range(0); ++i) writeHang(folder->path, i);
    state.ResumeTiming();
    benchmark::DoNotOptimize(sampler.poll(0, zone));
    state.PauseTiming();
    folder.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PollBurstOfNewFiles)->Arg(256);

void BM_ParseJsonHeader(benchmark::State& state) {
  std::string header =
      R"({"app_name":"Safari","timestamp":"2024-03-05 14:07:09.51 +0100","bug_type":"309","name":"Safari"})"
      "\n{\n";
  while (header.size() < DiagnosticReportFiles::headerBytes - 64) header += "  \"field\" : \"value\",\n";
  header += "  \"coalitionName\" : \"com.apple.Safari\"\n}";
  const TimeZone zone = TimeZone::utc();
  for (auto _ : state) {
    benchmark::DoNotOptimize(DiagnosticReportFiles::parse("Safari-2024-03-05-140709.ips", header, 0, zone));
  }
}
BENCHMARK(BM_ParseJsonHeader);

}  // namespace
