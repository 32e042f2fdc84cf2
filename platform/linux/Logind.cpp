/*
 * Reads logind's idle hint and its block-mode inhibitors over one sd-bus connection that is opened
 * on first use and then kept. connection() opens the bus lazily, first checking with a stat that
 * the socket file exists when the address names one. onBus runs a call on that connection; when
 * the call fails because the connection broke, it drops the connection and tries once more only if
 * the connection was an old one. idleNs and assertionsByProcess hold mutex_ around their bus call.
 * assertionsByProcess parses the reply without the lock, then takes the lock again to update
 * firstSeen_, which keeps each inhibitor's first-listed wall time across calls.
 */
#include "platform/linux/Logind.h"

#include <systemd/sd-bus.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <set>
#include <string_view>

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

// Opens the system bus when no address is given, else a client connection to that address; returns
// null if any step fails. The half-built custom bus is owned by a BusPointer, so every early
// return closes it, and it is released only once started.
sd_bus* connect(const std::optional<std::string>& address) {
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
  sd_bus_set_method_call_timeout(bus, callTimeoutMicroseconds);
  return bus;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// The socket file of an address that names exactly one, "unix:path=<file>"
// (with any further keys); none for other addresses, which are simply tried.
std::optional<std::string> socketPathOf(const std::string& address) {
  constexpr std::string_view prefix = "unix:";
  // An address with several alternatives (';') or a non-unix transport gives no path, so
  // connection() skips the stat and just tries to connect.
  if (address.find(';') != std::string::npos || address.rfind(prefix, 0) != 0) {
    return std::nullopt;
  }
  std::optional<std::string> path;
  size_t start = prefix.size();
  // Walks the comma-separated key=value pairs until start passes the end; a later path= overrides
  // an earlier one. Example: "unix:path=/run/bus,guid=ab" yields the pairs "path=/run/bus" and
  // "guid=ab".
  while (start <= address.size()) {
    const size_t end = std::min(address.find(',', start), address.size());
    const std::string_view pair(address.data() + start, end - start);
    if (pair.rfind("path=", 0) == 0) {
      // Values escape bytes as %XX.
      std::string value;
      for (size_t i = 5; i < pair.size(); ++i) {
        if (pair[i] != '%') {
          value.push_back(pair[i]);
          continue;
        }
        // An escape needs two more characters after '%'. A truncated or non-hex escape rejects the
        // whole address. Example: "%2F" → 2×16+15 = 47.
        const int high = i + 2 < pair.size() ? hexDigit(pair[i + 1]) : -1;
        const int low = i + 2 < pair.size() ? hexDigit(pair[i + 2]) : -1;
        if (high < 0 || low < 0) {
          return std::nullopt;
        }
        value.push_back(static_cast<char>(high * 16 + low));
        i += 2;
      }
      path = std::move(value);
    }
    start = end + 1;
  }
  return path && !path->empty() ? path : std::nullopt;
}

// The address sd_bus_open_system connects to.
std::string systemBusAddress() {
  const char* address = ::secure_getenv("DBUS_SYSTEM_BUS_ADDRESS");
  return address ? address : "unix:path=/run/dbus/system_bus_socket";
}

// Whether a failed call left its connection unusable.
bool broken(sd_bus* bus, int error) {
  // Connection-level errnos, or a bus that no longer reports itself open, count as broken. Other
  // negative results, such as an error reply, keep the connection.
  return error == -ECONNRESET || error == -ENOTCONN || error == -EPIPE || error == -ESHUTDOWN || error == -ECHILD ||
         sd_bus_is_open(bus) <= 0;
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

Logind::Logind(std::optional<std::string> busAddress)
    : busAddress_(std::move(busAddress)), socketPath_(socketPathOf(busAddress_.value_or(systemBusAddress()))) {}

Logind::~Logind() { disconnect(); }

uint64_t Logind::connectionsOpened() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return connectionsOpened_;
}

void Logind::disconnect() {
  if (bus_ != nullptr) {
    sd_bus_flush_close_unref(bus_);
    bus_ = nullptr;
  }
}

sd_bus* Logind::connection() {
  if (bus_ != nullptr) {
    return bus_;
  }
  // Without the socket file a connection can only fail, after a socket, its
  // options and a connect: one stat is all the absent bus costs.
  struct stat file {};
  // With socketPath_ none, no stat is made and connecting is simply tried each time.
  if (socketPath_ && (::stat(socketPath_->c_str(), &file) != 0 || !S_ISSOCK(file.st_mode))) {
    return nullptr;
  }
  bus_ = connect(busAddress_);
  if (bus_ != nullptr) {
    ++connectionsOpened_;
  }
  return bus_;
}

template <typename Call>
int Logind::onBus(Call&& call) {
  // A kept connection may have broken since its last call; a new one is
  // tried once. A call on a new connection that fails is not repeated.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool kept = bus_ != nullptr;
    sd_bus* bus = connection();
    if (bus == nullptr) {
      return -ENOTCONN;
    }
    const int result = call(bus);
    if (result >= 0) {
      // Messages that arrived meanwhile (the bus's own signals to this
      // connection) are handled so that none pile up.
      while (sd_bus_process(bus, nullptr) > 0) {
      }
      return result;
    }
    if (!broken(bus, result)) {
      return result;
    }
    disconnect();
    // A fresh connection that fails at once is not retried, so a single call opens at most one new
    // connection.
    if (!kept) {
      return result;
    }
  }
  return -ENOTCONN;
}

// Both properties are read inside one onBus call, so a retry repeats both. Example: since
// 5,000,000 µs and now 8,000,000,000 ns → 5e9 ns since, 3e9 ns idle.
std::optional<uint64_t> Logind::idleNs(uint64_t monotonicNowNs) {
  int hint = 0;
  uint64_t sinceMicroseconds = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const int result = onBus([&](sd_bus* bus) {
      ErrorHolder error;
      int read = sd_bus_get_property_trivial(bus, service, objectPath, managerInterface, "IdleHint", &error.error,
                                             'b', &hint);
      // With the hint off the second read is skipped and sinceMicroseconds stays 0.
      if (read < 0 || !hint) {
        return read;
      }
      ErrorHolder sinceError;
      return sd_bus_get_property_trivial(bus, service, objectPath, managerInterface, "IdleSinceHintMonotonic",
                                         &sinceError.error, 't', &sinceMicroseconds);
    });
    if (result < 0) {
      return std::nullopt;
    }
  }
  if (!hint) {
    return 0;
  }
  if (sinceMicroseconds == 0) {
    return std::nullopt;
  }
  uint64_t sinceNs = 0;
  if (__builtin_mul_overflow(sinceMicroseconds, uint64_t{1000}, &sinceNs)) {
    return std::nullopt;
  }
  // A hint time later than now gives 0 instead of wrapping around.
  return monotonicNowNs > sinceNs ? monotonicNowNs - sinceNs : 0;
}

// Every failed read returns result before succeeded is set. The string pointers read from the
// reply are copied into the InhibitorKey strings by emplace_back.
AssertionsByProcess Logind::assertionsByProcess(double wallNowSeconds) {
  AssertionsByProcess result;
  MessagePointer reply;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const int called = onBus([&](sd_bus* bus) {
      ErrorHolder error;
      sd_bus_message* rawReply = nullptr;
      const int outcome = sd_bus_call_method(bus, service, objectPath, managerInterface, "ListInhibitors",
                                             &error.error, &rawReply, "");
      reply.reset(rawReply);
      return outcome;
    });
    if (called < 0 || !reply) {
      return result;
    }
  }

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
    // Inhibitors of every mode keep their first-seen time, not only "block" ones.
    std::map<InhibitorKey, double> stillListed;
    for (const auto& key : listed) {
      const auto known = firstSeen_.find(key);
      const double createdAt = known != firstSeen_.end() ? known->second : wallNowSeconds;
      stillListed.emplace(key, createdAt);
      const auto& [what, who, why, mode, uid, pid] = key;
      if (mode != "block") {
        continue;
      }
      // Using a set means "sleep:sleep" gives one assertion. Kinds such as "shutdown" give none.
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

  // Reached only after the whole array was read. entries is set even when nothing blocks, which
  // tells an empty answer apart from a failed call.
  result.succeeded = true;
  result.entries.emplace();
  for (auto& [pid, assertions] : byPid) {
    result.entries->emplace_back(PropertyValue(pid), PropertyValue(std::move(assertions)));
  }
  return result;
}

}  // namespace platform
