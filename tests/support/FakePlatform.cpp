/*
 * Implements the platform's process, coalition and account interfaces in memory for tests. Each
 * override first bumps its own call counter and then answers from the public maps and fields, so a
 * test both scripts the answers and counts the lookups. resetCounts zeroes the counters between
 * samples. A pid missing from `processes` gets an empty answer (nullopt or an empty vector), not
 * an error.
 */
#include "tests/support/FakePlatform.h"

#include <algorithm>
#include <cstring>

namespace testing_support {

platform::BsdInfo bsdInfo(int32_t parentPid, const std::string& name, const std::string& comm) {
  platform::BsdInfo info;
  info.parentPid = parentPid;
  // Copies at most the field's size and adds no terminator, so a longer name is cut to the field's
  // length.
  std::memcpy(info.name.data(), name.data(), std::min(name.size(), info.name.size()));
  std::memcpy(info.comm.data(), comm.data(), std::min(comm.size(), info.comm.size()));
  return info;
}

void FakeProcessTable::resetCounts() {
  allCalls = uidCalls = usageCalls = bsdCalls = pathCalls = commandLineCalls = tableCalls = rowCalls = 0;
}

FakeProcess& FakeProcessTable::add(int32_t pid, uint32_t uid, uint64_t startTime, const std::string& name) {
  FakeProcess process;
  process.uid = uid;
  process.usage->startTime = startTime;
  // The parent is always pid 1. For the name "VeryLongProcessName" (19 chars), comm gets
  // "VeryLongProcess" (15) and shortName gets "VeryLongProcessN" (16).
  process.bsd = testing_support::bsdInfo(1, name, name.substr(0, 15));
  process.shortName = name.substr(0, 16);
  process.startMicroseconds = static_cast<int64_t>(startTime);
  // insert_or_assign replaces any process already at that pid. The returned reference stays valid
  // while the entry is in the map, so the test can adjust it after adding.
  return processes.insert_or_assign(pid, process).first->second;
}

std::vector<int32_t> FakeProcessTable::allProcessIDs() {
  ++allCalls;
  return listed();
}

std::vector<int32_t> FakeProcessTable::listed() const {
  // `order` is handed out as is. It may hold pids absent from `processes`, or the same pid twice.
  if (order) {
    return *order;
  }
  std::vector<int32_t> pids;
  for (const auto& [pid, process] : processes) pids.push_back(pid);
  return pids;
}

std::vector<int32_t> FakeProcessTable::processIDs(uint32_t uid) {
  ++uidCalls;
  std::vector<int32_t> pids;
  for (const int32_t pid : listed()) {
    // Pids from `order` that are not in the map are dropped here, while allProcessIDs hands them
    // out.
    if (auto found = processes.find(pid); found != processes.end() && found->second.uid == uid) {
      pids.push_back(pid);
    }
  }
  return pids;
}

std::optional<platform::UsageRecord> FakeProcessTable::usage(int32_t pid) {
  ++usageCalls;
  const auto found = processes.find(pid);
  // The stored optional can itself be empty, so a listed process can still have an unreadable
  // usage record.
  return found == processes.end() ? std::nullopt : found->second.usage;
}

std::optional<platform::BsdInfo> FakeProcessTable::bsdInfo(int32_t pid) {
  ++bsdCalls;
  const auto found = processes.find(pid);
  return found == processes.end() ? std::nullopt : found->second.bsd;
}

std::optional<std::string> FakeProcessTable::path(int32_t pid) {
  ++pathCalls;
  const auto found = processes.find(pid);
  return found == processes.end() ? std::nullopt : found->second.path;
}

std::vector<std::string> FakeProcessTable::commandLine(int32_t pid) {
  ++commandLineCalls;
  const auto found = processes.find(pid);
  return found == processes.end() ? std::vector<std::string>{} : found->second.commandLine;
}

std::vector<platform::KernelProcessEntry> FakeProcessTable::kernelProcesses() {
  ++tableCalls;
  std::vector<platform::KernelProcessEntry> rows;
  // The counter was bumped before this check, so a failing call still counts.
  if (kernelTableFails) {
    return rows;
  }
  for (const auto& [pid, process] : processes) {
    if (process.inKernelTable) {
      // Rows follow the map's ascending pid order and ignore `order`.
      rows.push_back({pid, process.uid, process.shortName, process.startMicroseconds});
    }
  }
  return rows;
}

std::optional<platform::KernelProcessEntry> FakeProcessTable::kernelProcess(int32_t pid) {
  ++rowCalls;
  const auto found = processes.find(pid);
  // A process with inKernelTable false answers as if it were missing.
  if (found == processes.end() || !found->second.inKernelTable) {
    return std::nullopt;
  }
  return platform::KernelProcessEntry{pid, found->second.uid, found->second.shortName, found->second.startMicroseconds};
}

int FakeCoalitions::totalUsageCalls() const {
  int total = 0;
  for (const auto& [id, calls] : usageCalls) total += calls;
  return total;
}

void FakeCoalitions::resetCounts() {
  idCalls = 0;
  usageCalls.clear();
}

std::vector<uint64_t> FakeCoalitions::record(uint64_t cpu, uint64_t written, uint64_t started, uint64_t exited,
                                             size_t filled) {
  // Only `filled` words exist, so a short record leaves out later fields. For example, filled = 4
  // gives {started, exited, 0, cpu} and no written bytes.
  std::vector<uint64_t> words(filled, 0);
  if (filled > 3) words[3] = cpu;
  if (filled > 7) words[7] = written;
  if (filled > 0) words[0] = started;
  if (filled > 1) words[1] = exited;
  return words;
}

std::optional<uint64_t> FakeCoalitions::coalitionID(int32_t pid) {
  ++idCalls;
  const auto found = byPID.find(pid);
  return found == byPID.end() ? std::nullopt : std::optional<uint64_t>(found->second);
}

int32_t FakeCoalitions::resourceUsage(uint64_t coalitionID, uint64_t* words, size_t bytes) {
  // operator[] starts an unseen coalition's count at 0. The count goes up before the lookup, so
  // unreadable coalitions are counted too.
  ++usageCalls[coalitionID];
  const auto found = records.find(coalitionID);
  if (found == records.end()) {
    // Any nonzero result reports that the coalition cannot be read.
    return 3;
  }
  // Copies no more words than the record has or the buffer holds. With a 10-word record and 512
  // bytes, 10 words are copied and the rest of `words` keeps its old contents.
  const size_t count = std::min(found->second.size(), bytes / sizeof(uint64_t));
  std::copy_n(found->second.begin(), count, words);
  return 0;
}

std::optional<std::string> FakeAccounts::userName(uint32_t uid) {
  ++nameCalls;
  const auto found = names.find(uid);
  return found == names.end() ? std::nullopt : std::optional<std::string>(found->second);
}

}  // namespace testing_support
