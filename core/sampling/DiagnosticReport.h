#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// What a diagnostic report file tells about. The enumerator values follow the
// order of the raw texts ("cpu-usage" < "crash" < … < "wakeups"), so `<` on
// kinds is the raw-value order that stored rows and findings sort by, while
// `DiagnosticReportKinds::all` keeps the declaration order.
enum class DiagnosticReportKind : uint8_t {
  crash = 1,
  hang = 3,
  kernelPanic = 5,
  jetsam = 4,
  cpuUsage = 0,
  wakeups = 6,
  diskWrites = 2,
};

namespace DiagnosticReportKinds {
// All cases in declaration order.
inline constexpr std::array<DiagnosticReportKind, 7> all{
    DiagnosticReportKind::crash,    DiagnosticReportKind::hang,    DiagnosticReportKind::kernelPanic,
    DiagnosticReportKind::jetsam,   DiagnosticReportKind::cpuUsage, DiagnosticReportKind::wakeups,
    DiagnosticReportKind::diskWrites};
}  // namespace DiagnosticReportKinds

// "crash", "hang", "kernel-panic", "jetsam", "cpu-usage", "wakeups", "disk-writes".
std::string_view toString(DiagnosticReportKind kind);
// The kind of exactly one of the raw texts (case-sensitive), else none.
std::optional<DiagnosticReportKind> parseDiagnosticReportKind(std::string_view text);
// CPU-usage, wake-ups and disk-writes reports.
bool isResourceReport(DiagnosticReportKind kind);

void to_json(nlohmann::json& json, DiagnosticReportKind kind);
void to_json(nlohmann::ordered_json& json, DiagnosticReportKind kind);
void from_json(const nlohmann::json& json, DiagnosticReportKind& kind);

// Where the reported process ran; "mac" orders before "simulator".
enum class DiagnosticReportOrigin : uint8_t { mac = 0, simulator = 1 };

namespace DiagnosticReportOrigins {
inline constexpr std::array<DiagnosticReportOrigin, 2> all{DiagnosticReportOrigin::mac,
                                                           DiagnosticReportOrigin::simulator};
}  // namespace DiagnosticReportOrigins

// "mac", "simulator".
std::string_view toString(DiagnosticReportOrigin origin);
std::optional<DiagnosticReportOrigin> parseDiagnosticReportOrigin(std::string_view text);

void to_json(nlohmann::json& json, DiagnosticReportOrigin origin);
void to_json(nlohmann::ordered_json& json, DiagnosticReportOrigin origin);
void from_json(const nlohmann::json& json, DiagnosticReportOrigin& origin);

// One diagnostic report file, reduced to what is counted. Nothing of the
// report's content is kept.
struct DiagnosticReport {
  // "kernel" for kernel panics and jetsam events; cleaned of control
  // characters and surrounding blanks, at most 255 characters.
  std::string processName;
  DiagnosticReportKind kind = DiagnosticReportKind::crash;
  DiagnosticReportOrigin origin = DiagnosticReportOrigin::mac;
  // The simulator device's UDID in upper case, when the report names one.
  std::optional<std::string> simulatorDevice;
  // The resource coalition the report names, cleaned like the process name.
  std::optional<std::string> coalition;
  // Unix seconds (UTC) of the event.
  int64_t reportedAt = 0;

  friend bool operator==(const DiagnosticReport&, const DiagnosticReport&) = default;
};
