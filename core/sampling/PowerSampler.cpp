/*
 * Reads one PowerSnapshot from three injected platform sources: power management supplies the
 * clocks and the assertion map, the service registry supplies display controllers and input idle
 * time, and the process table supplies process names. read() calls each reader in turn, and each
 * reader returns none instead of failing, so a snapshot can have any mix of absent parts. The
 * static helpers displayController, displayState and assertions decode values without touching the
 * machine. The private readers fetch raw values and pass them to those helpers. Assertions are
 * parsed and sorted first, and names are filled in afterwards.
 */
#include "core/sampling/PowerSampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/UnicodeText.h"
#include "platform/ServiceProperties.h"

namespace Keys = platform::ServiceProperties;

using platform::PropertyValue;

// Binds to the machine's own instances; only references are stored, so those instances must
// outlive the sampler.
PowerSampler::PowerSampler()
    : PowerSampler(platform::machinePowerManagement(), platform::machineServiceRegistry(),
                   platform::machineProcessTable()) {}

// The sampler owns none of the three sources; each one must outlive it.
PowerSampler::PowerSampler(platform::PowerManagement& power, platform::ServiceRegistry& registry,
                           platform::ProcessTable& processes)
    : power_(power), registry_(registry), processes_(processes) {}

PowerSnapshot PowerSampler::read() {
  PowerSnapshot snapshot;
  snapshot.uptimeNs = power_.uptimeNs();
  snapshot.continuousNs = power_.continuousNs();
  // Nanoseconds to seconds as a double, e.g. 2'500'000'000 ns gives 2.5 s.
  snapshot.wallClockSeconds = static_cast<double>(power_.wallClockNs()) / 1'000'000'000.0;
  // The three readers are independent: one coming back absent does not stop the others.
  snapshot.display = readDisplayState();
  snapshot.userIdleNs = readUserIdleNs();
  snapshot.assertions = readAssertions();
  return snapshot;
}

std::optional<std::string> PowerSampler::processName(int32_t pid) {
  // Pid 0 and negative pids are rejected before any process-table lookup.
  if (pid < 1) {
    return std::nullopt;
  }
  const auto info = processes_.bsdInfo(pid);
  if (!info) {
    return std::nullopt;
  }
  const auto& comm = info->comm;
  // comm is a fixed-size buffer that need not end in NUL; strnlen stops at the first NUL or at the
  // buffer's end, so a full buffer is read whole without running past it.
  const size_t length = strnlen(comm.data(), comm.size());
  // Invalid UTF-8 bytes are replaced rather than rejected, so a mangled name still yields text.
  std::string name = UnicodeText::replacingInvalidUtf8(std::string_view(comm.data(), length));
  // A buffer that starts with NUL gives length 0 and is reported as no name.
  if (name.empty()) {
    return std::nullopt;
  }
  return name;
}

DisplayController PowerSampler::displayController(const PropertyValue::Dictionary& properties) {
  DisplayController controller;
  // A role that is present but not text leaves role absent, and displayState then skips the
  // controller.
  if (const auto* role = findProperty(properties, Keys::role); role && role->text()) {
    controller.role = *role->text();
  }
  if (const auto* state = findProperty(properties, Keys::dcpPowerState)) {
    // integer() can itself be none for a non-integer value, which leaves powerState absent in the
    // same way.
    controller.powerState = state->integer();
  }
  return controller;
}

// Built-in on is the OR over all "DCP" controllers; the external count counts "DCPEXT…"
// controllers whose state is at least 1. Example: {DCP,0}, {DCP,2}, {DCPEXT0,1}, {DCPEXT1,0},
// {other,5} give builtInOn true and externalOnCount 1. A list holding only {DCPEXT0,0} gives
// builtInOn absent and count 0, not none.
std::optional<DisplayState> PowerSampler::displayState(const std::vector<DisplayController>& controllers) {
  std::optional<bool> builtInOn;
  int64_t externalOnCount = 0;
  bool sawDisplay = false;
  for (const auto& controller : controllers) {
    // A controller that lacks either field counts as no reading at all, not as off.
    if (!controller.role || !controller.powerState) {
      continue;
    }
    if (*controller.role == "DCP") {
      // value_or(false) keeps an earlier on: once any DCP controller reports a positive state, a
      // later one at 0 cannot turn it off.
      builtInOn = *controller.powerState > 0 || builtInOn.value_or(false);
      sawDisplay = true;
    } else if (controller.role->starts_with("DCPEXT")) {
      if (*controller.powerState >= 1) {
        externalOnCount += 1;
      }
      sawDisplay = true;
    }
  }
  // The state is absent only when no DCP or DCPEXT controller had both fields; an all-off reading
  // is still returned.
  if (!sawDisplay) {
    return std::nullopt;
  }
  return DisplayState{builtInOn, externalOnCount};
}

std::optional<DisplayState> PowerSampler::readDisplayState() {
  // None from the registry means the display class could not be listed; an empty list reaches
  // displayState and also gives none.
  const auto services = registry_.services(Keys::displayClass);
  if (!services) {
    return std::nullopt;
  }
  std::vector<DisplayController> controllers;
  controllers.reserve(services->size());
  for (const auto& properties : *services) {
    controllers.push_back(displayController(properties));
  }
  return displayState(controllers);
}

std::optional<uint64_t> PowerSampler::readUserIdleNs() {
  const auto services = registry_.services(Keys::inputClass);
  if (!services || services->empty()) {
    return std::nullopt;
  }
  // Only the first input service is read; any others are ignored.
  const auto* idle = findProperty(services->front(), Keys::hidIdleTime);
  const auto nanoseconds = idle ? idle->integer() : std::nullopt;
  // A negative or non-integer idle time counts as unreadable, so the cast below never sees a
  // negative value.
  if (!nanoseconds || *nanoseconds < 0) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(*nanoseconds);
}

namespace {

// A number that fits in 32 bits.
std::optional<int32_t> int32Number(const PropertyValue* value) {
  if (!value) {
    return std::nullopt;
  }
  const auto number = value->integer();
  // The range is checked before narrowing, so 4'294'967'297 gives none instead of wrapping to 1.
  if (!number || *number < std::numeric_limits<int32_t>::min() || *number > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(*number);
}

// Empty text counts as missing, so a caller can fall back to another key with one null test.
const std::string* nonEmptyText(const PropertyValue* value) {
  const std::string* text = value ? value->text() : nullptr;
  return text && !text->empty() ? text : nullptr;
}

// The pid and type are required and the result is none without them; every other field is optional
// and is dropped when missing or out of range.
std::optional<PowerAssertion> parseAssertion(const PropertyValue::Dictionary& dictionary,
                                             std::optional<int32_t> keyPid) {
  PowerAssertion assertion;
  // The dictionary's own AssertPID wins; the pid from the map key is used only when AssertPID is
  // missing or outside the int32 range.
  std::optional<int32_t> pid = int32Number(findProperty(dictionary, "AssertPID"));
  if (!pid) {
    pid = keyPid;
  }
  // Pid 0 is accepted here; only negatives are rejected.
  if (!pid || *pid < 0) {
    return std::nullopt;
  }
  assertion.pid = *pid;

  // AssertionTrueType is preferred, and AssertType is consulted only when it is missing or empty.
  const std::string* type = nonEmptyText(findProperty(dictionary, "AssertionTrueType"));
  if (!type) {
    type = nonEmptyText(findProperty(dictionary, "AssertType"));
  }
  if (!type) {
    return std::nullopt;
  }
  assertion.type = *type;

  // An on-behalf pid below 1 or equal to the holder is dropped, so ownerPid() falls back to pid in
  // those cases.
  if (const auto onBehalf = int32Number(findProperty(dictionary, "AssertionOnBehalfOfPID"));
      onBehalf && *onBehalf >= 1 && *onBehalf != assertion.pid) {
    assertion.onBehalfOfPid = onBehalf;
  }
  if (const auto* start = findProperty(dictionary, "AssertStartWhen")) {
    // The date must be present and finite; NaN or infinity leaves createdAt absent.
    if (const auto seconds = start->date(); seconds && std::isfinite(*seconds)) {
      assertion.createdAt = seconds;
    }
  }
  if (const auto* timeout = findProperty(dictionary, "TimeoutSeconds")) {
    // A zero, negative or non-finite timeout is left out.
    if (const auto seconds = timeout->real(); seconds && std::isfinite(*seconds) && *seconds > 0) {
      assertion.timeoutSeconds = seconds;
    }
  }
  // The name from the dictionary is kept only when no on-behalf pid was accepted, so it then
  // belongs to the owner; otherwise readAssertions looks up the owner's name.
  if (!assertion.onBehalfOfPid) {
    if (const std::string* name = nonEmptyText(findProperty(dictionary, "Process Name"))) {
      assertion.processName = *name;
    }
  }
  if (const auto* level = findProperty(dictionary, "AssertLevel")) {
    // An AssertLevel that is present but not an integer also gives 255, the same as a missing one.
    assertion.level = level->integer().value_or(255);
  }
  return assertion;
}

}  // namespace

std::optional<std::vector<PowerAssertion>> PowerSampler::assertions(const platform::AssertionsByProcess& byProcess) {
  // A failed call gives none, while a successful call with no entries gives an empty list, so the
  // snapshot can tell the two apart.
  if (!byProcess.succeeded) {
    return std::nullopt;
  }
  std::vector<PowerAssertion> result;
  if (!byProcess.entries) {
    return result;
  }
  for (const auto& [key, value] : *byProcess.entries) {
    // A key is used as a pid only when it is an integer in range; otherwise keyPid is none and
    // each assertion must carry its own AssertPID.
    const std::optional<int32_t> keyPid = int32Number(&key);
    const auto* list = value.list();
    // An entry whose value is not a list is skipped whole; within a list, non-dictionary elements
    // and assertions that parseAssertion rejects are skipped one at a time.
    if (!list) {
      continue;
    }
    for (const auto& element : *list) {
      if (const auto* dictionary = element.dictionary()) {
        if (auto assertion = parseAssertion(*dictionary, keyPid)) {
          result.push_back(std::move(*assertion));
        }
      }
    }
  }
  // stable_sort keeps map order among assertions that are equal on all three keys, and a missing
  // createdAt sorts as 0. Example: (5,"B"), (3,"Z"), (5,"A",10), (5,"A",absent) sort to (3,"Z"),
  // (5,"A",absent), (5,"A",10), (5,"B").
  std::stable_sort(result.begin(), result.end(), [](const PowerAssertion& a, const PowerAssertion& b) {
    if (a.pid != b.pid) {
      return a.pid < b.pid;
    }
    if (a.type != b.type) {
      return a.type < b.type;
    }
    return a.createdAt.value_or(0) < b.createdAt.value_or(0);
  });
  return result;
}

std::optional<std::vector<PowerAssertion>> PowerSampler::readAssertions() {
  // Sorting finishes before any name lookup, so the lookups never affect order.
  auto result = assertions(power_.assertionsByProcess());
  if (!result) {
    return result;
  }
  for (auto& assertion : *result) {
    // The name is looked up for the owner, which is the on-behalf pid when there is one; owners
    // below 1 are skipped, and a failed lookup leaves the name absent.
    if (!assertion.processName && assertion.ownerPid() >= 1) {
      assertion.processName = processName(assertion.ownerPid());
    }
  }
  return result;
}
