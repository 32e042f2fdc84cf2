// Cost of one report poll: an unchanged folder should cost one stat, a
// burst of new files is read at most a poll's limit at a time, and a folder
// of any number of files keeps the sampler small.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "ScratchFolder.h"
#include "core/sampling/DiagnosticReportFiles.h"
#include "core/sampling/DiagnosticReportSampler.h"

namespace {

namespace fs = std::filesystem;


void writeHang(const fs::path& folder, int index) {
  std::ofstream(folder / ("Proc" + std::to_string(index) + "_2024-03-05-140709_Mac.hang"))
      << "Date/Time: 2024-03-05 14:07:09 +0100\nCommand: Proc" << index << "\nEvent: hang\n";
}

void BM_PollUnchangedFolder(benchmark::State& state) {
  ScratchFolder folder;
  for (int i = 0; i < state.range(0); ++i) writeHang(folder.path(), i);
  DiagnosticReportSampler sampler({folder.path().string()}, DiagnosticReportSampler::defaultMaxHeaderReadsPerPoll);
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
    std::optional<ScratchFolder> folder(std::in_place);
    DiagnosticReportSampler sampler({folder->path().string()}, DiagnosticReportSampler::defaultMaxHeaderReadsPerPoll);
    sampler.poll(0, zone);
    for (int i = 0; i < state.range(0); ++i) writeHang(folder->path(), i);
    state.ResumeTiming();
    benchmark::DoNotOptimize(sampler.poll(0, zone));
    state.PauseTiming();
    folder.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PollBurstOfNewFiles)->Arg(256);

// The process's resident memory in kB.
long residentKilobytes() {
  long pages = 0;
  long resident = 0;
  if (FILE* file = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(file);
  }
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// A folder that another user filled with empty files of long names (150,000
// of them in the collector's measurement), names that are no report (first
// argument 0) or that may be ("….crash", 1), changed before each poll, as a
// neighbour touching it would: each poll lists it again. The counter
// rss_growth_kB is the memory the process holds after the polls beyond what
// it held before the sampler was made.
void BM_PollChangedCrowdedFolder(benchmark::State& state) {
  ScratchFolder folder;
  const bool reportNames = state.range(1) != 0;
  const std::string filler(170, 'x');
  for (int64_t i = 0; i < state.range(0); ++i) {
    const std::string name = "junk-" + std::to_string(i) + "-" + filler + (reportNames ? ".crash" : "");
    const int descriptor = ::open((folder.path() / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (descriptor < 0) {
      state.SkipWithError("cannot make the folder's files");
      return;
    }
    ::close(descriptor);
  }
  const fs::path touched = folder.path() / "touched";
  const long before = residentKilobytes();
  DiagnosticReportSampler sampler({folder.path().string()}, DiagnosticReportSampler::defaultMaxHeaderReadsPerPoll);
  const TimeZone zone = TimeZone::utc();
  sampler.poll(0, zone);
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream{touched}.close();
    fs::remove(touched);
    state.ResumeTiming();
    benchmark::DoNotOptimize(sampler.poll(0, zone));
  }
  state.counters["rss_growth_kB"] = static_cast<double>(residentKilobytes() - before);
  state.counters["listings"] = static_cast<double>(sampler.statistics().directoryListings);
}
BENCHMARK(BM_PollChangedCrowdedFolder)->Args({150000, 0})->Args({150000, 1})->Unit(benchmark::kMillisecond);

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
