#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/PowerManagement.h"

struct sd_bus;

namespace platform {

// The login manager (org.freedesktop.login1) over D-Bus: the idle hint and the
// sleep inhibitors. Every reading asks, so one connection is opened at the
// first call and kept: a new one per call costs a socket, its options and,
// on a real bus, the whole handshake. A call that fails because the
// connection broke (the bus restarted) drops it and is made once more on a
// new one. While the bus's socket file is absent (machines without a system
// bus) no connection is tried at all, only the file looked for, so a bus
// that starts later is still found. Every call is bounded by a timeout.
// Nothing here throws or logs; safe from several threads (calls take turns).
class Logind {
 public:
  // The bus to talk to: an address such as "unix:path=/run/bus", or none for
  // the system bus.
  explicit Logind(std::optional<std::string> busAddress = std::nullopt);
  ~Logind();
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

  // How many connections this object has opened (for tests).
  uint64_t connectionsOpened();

 private:
  // what, who, why, mode, uid, pid.
  using InhibitorKey = std::tuple<std::string, std::string, std::string, std::string, uint32_t, uint32_t>;

  // Runs `call` on the kept connection (opened first where there is none);
  // its result, or a negative errno. Takes the lock's holder's turn.
  template <typename Call>
  int onBus(Call&& call);
  // The kept connection, opened now where there is none; null when the bus
  // cannot be reached.
  sd_bus* connection();
  void disconnect();

  std::optional<std::string> busAddress_;
  // The socket file of the bus's address, when it names exactly one.
  std::optional<std::string> socketPath_;
  std::mutex mutex_;
  sd_bus* bus_ = nullptr;
  uint64_t connectionsOpened_ = 0;
  std::map<InhibitorKey, double> firstSeen_;
};

}  // namespace platform
