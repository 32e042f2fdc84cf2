/*
 * Test doubles for the platform interfaces, each with public fields that a test sets and overrides
 * that hand those fields back, so sampling code can be driven with chosen readings. Registry
 * answers service look-ups by class name and Power answers clocks and assertions. Host answers
 * host statistics and also counts the statistic calls made while no reading bracket is open, so a
 * test can check that readings are bracketed. Processes answers short names by pid and gives empty
 * or fixed answers to everything else. The classes share no state.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/HostStatistics.h"
#include "platform/PowerManagement.h"
#include "platform/ProcessTable.h"
#include "platform/ServiceRegistry.h"

// Stand-ins for the platform that serve what a Mac would: services by class
// with their registry properties, host statistics, assertions by process.
namespace fakes {

class Registry final : public platform::ServiceRegistry {
 public:
  // Classes without an entry have no services; a class mapped to none fails
  // its look-up.
  std::map<std::string, std::optional<std::vector<platform::PropertyValue::Dictionary>>> classes;

  std::optional<std::vector<platform::PropertyValue::Dictionary>> services(std::string_view className) override {
    // The map's key is std::string with no transparent comparator, so the view is copied into a
    // string for find.
    const auto found = classes.find(std::string(className));
    if (found == classes.end()) {
      // Success with an empty list, which differs from the nullopt a mapped-to-none class gives.
      return std::vector<platform::PropertyValue::Dictionary>{};
    }
    return found->second;
  }
};

class Host final : public platform::HostStatistics {
 public:
  std::optional<std::array<uint32_t, 4>> load;
  // Starts at eight unless a test sets it; this getter is not routed through called, so it never
  // adds to callsOutsideReadings.
  int64_t processors = 8;
  std::optional<platform::VMStatistics> vm;
  std::optional<uint64_t> page;
  // Counts every pageSize call, inside a reading or not; pageSize bypasses called, so it never
  // adds to callsOutsideReadings.
  int pageSizeCalls = 0;
  std::optional<uint64_t> swap;
  std::optional<uint64_t> swapTotal;
  std::optional<int32_t> pressure;
  int64_t thermal = 0;
  // Readings open now, and calls made outside any.
  int openReadings = 0;
  int callsOutsideReadings = 0;

  // Readings nest by count, so a call counts as inside while any begin is still unmatched by its
  // end.
  void beginReading() override { ++openReadings; }
  void endReading() override { --openReadings; }
  std::optional<std::array<uint32_t, 4>> cpuLoad() override { return called(load); }
  int64_t activeProcessorCount() override { return processors; }
  std::optional<platform::VMStatistics> vmStatistics() override { return called(vm); }
  std::optional<uint64_t> pageSize() override {
    ++pageSizeCalls;
    return page;
  }
  std::optional<uint64_t> swapUsedBytes() override { return called(swap); }
  std::optional<uint64_t> swapTotalBytes() override { return called(swapTotal); }
  std::optional<int32_t> memoryPressureLevel() override { return called(pressure); }
  int64_t thermalState() override { return called(thermal); }

 private:
  // Passes the stored field back by reference and adds one to callsOutsideReadings only when
  // openReadings is exactly zero; each getter then returns a copy.
  template <typename T>
  const T& called(const T& value) {
    callsOutsideReadings += openReadings == 0 ? 1 : 0;
    return value;
  }
};

class Power final : public platform::PowerManagement {
 public:
  uint64_t uptime = 0;
  uint64_t continuous = 0;
  uint64_t wall = 0;
  platform::AssertionsByProcess byProcess;

  uint64_t uptimeNs() override { return uptime; }
  uint64_t continuousNs() override { return continuous; }
  uint64_t wallClockNs() override { return wall; }
  platform::AssertionsByProcess assertionsByProcess() override { return byProcess; }
};

// Only the BSD information (the short name) is served.
class Processes final : public platform::ProcessTable {
 public:
  std::map<int32_t, std::string> comms;

  std::optional<platform::BsdInfo> bsdInfo(int32_t pid) override {
    const auto found = comms.find(pid);
    if (found == comms.end()) {
      return std::nullopt;
    }
    platform::BsdInfo info;
    // Copies the name byte by byte up to the shorter of its length and comm's capacity, so a
    // longer name is cut at comm's size.
    for (size_t i = 0; i < found->second.size() && i < info.comm.size(); ++i) {
      info.comm[i] = found->second[i];
    }
    return info;
  }

  // The rest answer as an empty table: no pids, usage, path or kernel entries, no responsibility
  // function, uid 0, own pid 1, zero uptime and a 1/1 timebase.
  std::vector<int32_t> allProcessIDs() override { return {}; }
  std::vector<int32_t> processIDs(uint32_t) override { return {}; }
  std::optional<platform::UsageRecord> usage(int32_t) override { return std::nullopt; }
  std::optional<std::string> path(int32_t) override { return std::nullopt; }
  std::vector<platform::KernelProcessEntry> kernelProcesses() override { return {}; }
  std::optional<platform::KernelProcessEntry> kernelProcess(int32_t) override { return std::nullopt; }
  platform::ResponsibilityFunction responsibilityFunction() override { return nullptr; }
  uint32_t effectiveUID() override { return 0; }
  int32_t ownPID() override { return 1; }
  uint64_t uptimeNs() override { return 0; }
  platform::MachTimebase timebase() override { return {1, 1}; }
};

}  // namespace fakes
