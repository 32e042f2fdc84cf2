#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/reader/FootprintSource.h"
#include "core/reader/JsonForm.h"
#include "core/sampling/ProcessGroup.h"

// One app of a usage report: its figures over the period, with every stored
// group of the same identity merged in.
struct GroupTotal {
  // The name of the one entry that stands for rows without a known app.
  static constexpr std::string_view ungroupedName = "(recorded before app grouping)";

  std::string name;
  GroupOwner owner = GroupOwner::user;
  std::optional<std::string> bundleID{};
  // Kernel totals where the sample had them, else the recorded processes.
  double cpuSeconds = 0;
  double energyJoules = 0;
  // energyJoules over the report's total energy; 0 when that is not positive.
  double energyShare = 0;
  // The largest footprint in one sample.
  uint64_t maxFootprintBytes = 0;
  FootprintSource maxFootprintSource = FootprintSource::processes;
  // Samples whose footprint came from the kernel.
  int64_t samplesWithAppFootprint = 0;
  uint64_t diskWrittenBytes = 0;
  // Distinct processes (pid and name) recorded one by one in minute samples.
  int64_t processCount = 0;
  // Samples with kernel totals or a recorded process.
  int64_t sampleCount = 0;
  bool ungrouped = false;
  // CPU of its processes not recorded one by one, in samples with kernel totals.
  double unlistedCpuSeconds = 0;
  std::optional<double> gpuSeconds{};
  std::optional<double> gpuEnergyJoules{};
  // Rounded half away from zero; absent when samplesWithTotals is 0.
  std::optional<int64_t> tasksStarted{};
  // Samples with kernel totals.
  int64_t samplesWithTotals = 0;
  // Sampled footprints over the number of footprint samples.
  std::optional<uint64_t> averageFootprintBytes{};

  // `figures` with its footprint source derived from samplesWithAppFootprint
  // and sampleCount, and no average footprint: callers name every other
  // field (designated initialisers) and leave those two out.
  static GroupTotal derived(GroupTotal figures);

  static constexpr std::array<std::string_view, 19> jsonKeys{
      "name",          "owner",          "bundleID",        "cpuSeconds",         "energyJoules",
      "energyShare",   "maxFootprintBytes", "maxFootprintSource", "samplesWithAppFootprint", "diskWrittenBytes",
      "processCount",  "sampleCount",    "ungrouped",       "unlistedCpuSeconds", "gpuSeconds",
      "gpuEnergyJoules", "tasksStarted", "samplesWithTotals", "averageFootprintBytes"};

  friend bool operator==(const GroupTotal& a, const GroupTotal& b);
};

void to_json(JsonForm::Json& json, const GroupTotal& total);
