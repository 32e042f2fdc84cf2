#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/PowerManagement.h"

namespace platform {

// The login manager (org.freedesktop.login1) over D-Bus: the idle hint and the
// sleep inhibitors. Each call opens its own connection, so a bus or manager
// that comes or goes later is simply found or missed. Nothing here throws or
// logs; safe from several threads.
class Logind {
 public:
  // The bus to talk to: an address such as "unix:path=/run/bus", or none for
  // the system bus.
  explicit Logind(std::optional<std::string> busAddress = std::nullopt);
  Logind(const Logind&) = delete;
  Logind& operator=(const Logind&) = delete;

  // Nanoseconds the user has been idle, given CLOCK_MONOTONIC now: 0 while
  // the idle hint is off, now − IdleSinceHintMonotonic while it is on; none
  // without the manager or without a time for the hint.
  std::optional<uint64_t> idleNs(uint64_t monotonicNowNs);

  // The inhibitors of mode "block" as power assertions by pid: one assertion
  // per kind an inhibitor blocks ("sleep": "PreventUserIdleSystemSleep",
  // "idle": "PreventUserIdleDisplaySleep"). The creation time of each is the
  // wall-clock time (`wallNowSeconds`) at which this object first listed the
  // inhibitor. The call fails without the manager.
  AssertionsByProcess assertionsByProcess(double wallNowSeconds);

 private:
  // what, who, why, mode, uid, pid.
  using InhibitorKey = std::tuple<std::string, std::string, std::string, std::string, uint32_t, uint32_t>;

  std::optional<std::string> busAddress_;
  std::mutex mutex_;
  std::map<InhibitorKey, double> firstSeen_;
};

}  // namespace platform
