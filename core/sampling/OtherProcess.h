#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/sampling/AppBundle.h"
#include "core/sampling/ProcessGroup.h"

// A process of another account (root, a system service account, another
// logged-in user) as a snapshot carries it: listed and attributed to an app,
// without counters.
struct OtherProcess {
  int32_t pid = 0;
  std::string name;
  uint32_t uid = 0;
  // Start time in microseconds since the Unix epoch.
  int64_t startMicroseconds = 0;
  std::optional<uint64_t> coalitionID;
  ProcessGroup group;

  OtherProcess() = default;
  OtherProcess(int32_t pid, std::string name, uint32_t uid, int64_t startMicroseconds,
               std::optional<uint64_t> coalitionID, ProcessGroup group)
      : pid(pid),
        name(std::move(name)),
        uid(uid),
        startMicroseconds(startMicroseconds),
        coalitionID(coalitionID),
        group(std::move(group)) {}

  // Field by field; groups compare by their identity key.
  friend bool operator==(const OtherProcess&, const OtherProcess&) = default;
};

// What the process sampler knows of a process of another account.
struct OtherProcessFacts {
  int32_t pid = 0;
  std::string name;
  // The effective uid from the kernel's process table.
  uint32_t uid = 0;
  // Microseconds since the Unix epoch.
  int64_t startMicroseconds = 0;
  std::optional<uint64_t> coalitionID;
  // The app bundle that holds its executable.
  std::optional<AppBundle> app;
  bool isSystemAccount = false;

  OtherProcessFacts() = default;
  OtherProcessFacts(int32_t pid, std::string name, uint32_t uid, int64_t startMicroseconds,
                    std::optional<uint64_t> coalitionID, std::optional<AppBundle> app, bool isSystemAccount)
      : pid(pid),
        name(std::move(name)),
        uid(uid),
        startMicroseconds(startMicroseconds),
        coalitionID(coalitionID),
        app(std::move(app)),
        isSystemAccount(isSystemAccount) {}

  friend bool operator==(const OtherProcessFacts&, const OtherProcessFacts&) = default;
};
