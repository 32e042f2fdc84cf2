/*
 * Looks up the Description property of systemd units over sd-bus. It uses either the system bus or
 * a direct connection to a manager's private address, and remembers every answer, including none,
 * per unit name. description() holds the mutex, answers from known_ first, and only then opens the
 * connection through connection(). A failed connection is not tried again for a minute. A
 * connection found closed after a call is dropped without remembering the unit, so the next
 * question reconnects.
 */
#include "platform/linux/UnitDescriptions.h"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <ctime>

namespace platform {

namespace {

constexpr const char* managerService = "org.freedesktop.systemd1";
constexpr const char* unitPrefix = "/org/freedesktop/systemd1/unit";
constexpr const char* unitInterface = "org.freedesktop.systemd1.Unit";
// Half a second for each property call.
constexpr uint64_t callTimeoutMicroseconds = 500'000;
// After a failed connection attempt, a minute passes before the next one.
constexpr uint64_t retryAfterNs = 60'000'000'000ULL;
// Units are remembered up to this many; then the memory starts again.
constexpr size_t knownLimit = 4096;

// A monotonic clock, so a change of the wall clock cannot shorten or stretch the wait for a retry.
uint64_t monotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000ULL + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace

UnitDescriptions::UnitDescriptions(std::optional<std::string> privateAddress) : address_(std::move(privateAddress)) {}

UnitDescriptions::~UnitDescriptions() { disconnect(); }

std::optional<std::string> UnitDescriptions::userManagerAddress() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An unset or relative runtime folder gives no address.
  if (runtime == nullptr || runtime[0] != '/') {
    return std::nullopt;
  }
  // A D-Bus address escapes bytes other than these as %XX.
  std::string address = "unix:path=";
  // Each byte outside the plain set becomes '%' with its two lowercase hex digits, high half
  // first; for example a space becomes "%20".
  for (const char* c = runtime; *c != '\0'; ++c) {
    const unsigned char byte = static_cast<unsigned char>(*c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                       byte == '-' || byte == '_' || byte == '/' || byte == '.' || byte == '\\';
    if (plain) {
      address += *c;
    } else {
      static constexpr char hex[] = "0123456789abcdef";
      address += '%';
      address += hex[byte >> 4];
      address += hex[byte & 15];
    }
  }
  return address + "/systemd/private";
}

void UnitDescriptions::disconnect() {
  if (bus_ != nullptr) {
    // Flushes anything pending, closes, and drops the reference, leaving bus_ null for
    // connection() to open again.
    sd_bus_flush_close_unref(bus_);
    bus_ = nullptr;
  }
}

sd_bus* UnitDescriptions::connection() {
  if (bus_ != nullptr) {
    return bus_;
  }
  const uint64_t now = monotonicNs();
  // During the wait after a failure, asking costs nothing and gets none.
  if (now < retryAtNs_) {
    return nullptr;
  }
  sd_bus* bus = nullptr;
  bool started = false;
  if (!address_) {
    started = sd_bus_open_system(&bus) >= 0;
  } else if (sd_bus_new(&bus) >= 0) {
    // For a private address: a new bus object is given the address and then started. A failure at
    // either step leaves started false.
    started = sd_bus_set_address(bus, address_->c_str()) >= 0 && sd_bus_start(bus) >= 0;
  }
  if (!started) {
    // A bus object made before a failed step is freed here.
    if (bus != nullptr) sd_bus_flush_close_unref(bus);
    retryAtNs_ = now + retryAfterNs;
    return nullptr;
  }
  // The timeout holds for every call made later on this connection.
  sd_bus_set_method_call_timeout(bus, callTimeoutMicroseconds);
  bus_ = bus;
  return bus_;
}

std::optional<std::string> UnitDescriptions::description(const std::string& unit) {
  std::lock_guard lock(mutex_);
  if (const auto found = known_.find(unit); found != known_.end()) {
    return found->second;
  }
  sd_bus* bus = connection();
  if (bus == nullptr) {
    return std::nullopt;  // asked again once the manager answers
  }
  char* path = nullptr;
  // The unit name is escaped into one label of the object path below unitPrefix.
  if (sd_bus_path_encode(unitPrefix, unit.c_str(), &path) < 0) {
    return std::nullopt;
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  char* text = nullptr;
  // A direct connection to a manager has no bus names to address.
  const int result =
      sd_bus_get_property_string(bus, address_ ? nullptr : managerService, path, unitInterface, "Description", &error,
                                 &text);
  std::free(path);
  const bool answered = result >= 0;
  // A failed call on a connection still open counts as an answer of none and is remembered. Only a
  // closed connection leaves the unit to be asked again.
  const bool connectionFailed = !answered && sd_bus_is_open(bus) <= 0;
  sd_bus_error_free(&error);
  std::optional<std::string> found;
  // An empty description, or one that merely repeats the unit name, is kept as none.
  if (answered && text != nullptr && text[0] != '\0' && unit != text) {
    found = std::string(text);
  }
  std::free(text);
  if (connectionFailed) {
    disconnect();
    return std::nullopt;
  }
  // Once the memory is full it is cleared whole, rather than losing one unit at a time.
  if (known_.size() >= knownLimit) {
    known_.clear();
  }
  known_.emplace(unit, found);
  return found;
}

}  // namespace platform
