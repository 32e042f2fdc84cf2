#include "platform/linux/Logind.h"

#include <systemd/sd-bus.h>

#include <memory>
#include <set>

namespace platform {

namespace {

constexpr const char* service = "org.freedesktop.login1";
constexpr const char* objectPath = "/org/freedesktop/login1";
constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
// A call that takes longer than this is given up: the sampler must not hang.
constexpr uint64_t callTimeoutMicroseconds = 2'000'000;

struct BusCloser {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusPointer = std::unique_ptr<sd_bus, BusCloser>;

struct MessageReleaser {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using MessagePointer = std::unique_ptr<sd_bus_message, MessageReleaser>;

struct ErrorHolder {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ~ErrorHolder() { sd_bus_error_free(&error); }
};

BusPointer connect(const std::optional<std::string>& address) {
  sd_bus* bus = nullptr;
  if (!address) {
    if (sd_bus_open_system(&bus) < 0) {
      return nullptr;
    }
  } else {
    if (sd_bus_new(&bus) < 0) {
      return nullptr;
    }
    BusPointer owned(bus);
    if (sd_bus_set_address(bus, address->c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0) {
      return nullptr;
    }
    bus = owned.release();
  }
  BusPointer owned(bus);
  sd_bus_set_method_call_timeout(bus, callTimeoutMicroseconds);
  return owned;
}

std::vector<std::string> splitKinds(const std::string& what) {
  std::vector<std::string> kinds;
  size_t start = 0;
  while (start <= what.size()) {
    const size_t end = std::min(what.find(':', start), what.size());
    kinds.push_back(what.substr(start, end - start));
    start = end + 1;
  }
  return kinds;
}

}  // namespace

Logind::Logind(std::optional<std::string> busAddress) : busAddress_(std::move(busAddress)) {}

std::optional<uint64_t> Logind::idleNs(uint64_t monotonicNowNs) {
  const BusPointer bus = connect(busAddress_);
  if (!bus) {
    return std::nullopt;
  }
  ErrorHolder error;
  int hint = 0;
  if (sd_bus_get_property_trivial(bus.get(), service, objectPath, managerInterface, "IdleHint", &error.error, 'b',
                                  &hint) < 0) {
    return std::nullopt;
  }
  if (!hint) {
    return 0;
  }
  uint64_t sinceMicroseconds = 0;
  if (sd_bus_get_property_trivial(bus.get(), service, objectPath, managerInterface, "IdleSinceHintMonotonic",
                                  &error.error, 't', &sinceMicroseconds) < 0 ||
      sinceMicroseconds == 0) {
    return std::nullopt;
  }
  uint64_t sinceNs = 0;
  if (__builtin_mul_overflow(sinceMicroseconds, uint64_t{1000}, &sinceNs)) {
    return std::nullopt;
  }
  return monotonicNowNs > sinceNs ? monotonicNowNs - sinceNs : 0;
}

AssertionsByProcess Logind::assertionsByProcess(double wallNowSeconds) {
  AssertionsByProcess result;
  const BusPointer bus = connect(busAddress_);
  if (!bus) {
    return result;
  }
  ErrorHolder error;
  sd_bus_message* rawReply = nullptr;
  if (sd_bus_call_method(bus.get(), service, objectPath, managerInterface, "ListInhibitors", &error.error,
                         &rawReply, "") < 0) {
    return result;
  }
  const MessagePointer reply(rawReply);

  std::vector<InhibitorKey> listed;
  if (sd_bus_message_enter_container(reply.get(), 'a', "(ssssuu)") < 0) {
    return result;
  }
  for (;;) {
    const char* what = nullptr;
    const char* who = nullptr;
    const char* why = nullptr;
    const char* mode = nullptr;
    uint32_t uid = 0;
    uint32_t pid = 0;
    const int read = sd_bus_message_read(reply.get(), "(ssssuu)", &what, &who, &why, &mode, &uid, &pid);
    if (read < 0) {
      return result;
    }
    if (read == 0) {
      break;
    }
    listed.emplace_back(what, who, why, mode, uid, pid);
  }

  std::map<uint32_t, PropertyValue::List> byPid;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::map<InhibitorKey, double> stillListed;
    for (const auto& key : listed) {
      const auto known = firstSeen_.find(key);
      const double createdAt = known != firstSeen_.end() ? known->second : wallNowSeconds;
      stillListed.emplace(key, createdAt);
      const auto& [what, who, why, mode, uid, pid] = key;
      if (mode != "block") {
        continue;
      }
      std::set<std::string> types;
      for (const auto& kind : splitKinds(what)) {
        if (kind == "sleep") {
          types.insert("PreventUserIdleSystemSleep");
        } else if (kind == "idle") {
          types.insert("PreventUserIdleDisplaySleep");
        }
      }
      for (const auto& type : types) {
        byPid[pid].push_back(PropertyValue::Dictionary{{"AssertPID", pid},
                                                       {"AssertType", type},
                                                       {"AssertStartWhen", PropertyValue::Date{createdAt}},
                                                       {"AssertLevel", 255}});
      }
    }
    // Inhibitors that are gone are forgotten: taken again, they are new.
    firstSeen_ = std::move(stillListed);
  }

  result.succeeded = true;
  result.entries.emplace();
  for (auto& [pid, assertions] : byPid) {
    result.entries->emplace_back(PropertyValue(pid), PropertyValue(std::move(assertions)));
  }
  return result;
}

}  // namespace platform
