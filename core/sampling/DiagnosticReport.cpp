#include "core/sampling/DiagnosticReport.h"

#include <stdexcept>

namespace {

template <typename Enum, size_t N>
std::optional<Enum> parseRaw(const std::array<Enum, N>& all, std::string_view text) {
  for (const Enum value : all) {
    if (toString(value) == text) {
      return value;
    }
  }
  return std::nullopt;
}

template <typename Enum, typename Parse>
void decodeRaw(const nlohmann::json& json, Enum& value, Parse parse, const char* what) {
  if (!json.is_string()) {
    throw std::invalid_argument(std::string("a diagnostic report ") + what + " must be a text");
  }
  const auto parsed = parse(json.get<std::string>());
  if (!parsed) {
    throw std::invalid_argument(std::string("unknown diagnostic report ") + what + " \"" + json.get<std::string>() +
                                "\"");
  }
  value = *parsed;
}

}  // namespace

std::string_view toString(DiagnosticReportKind kind) {
  switch (kind) {
    case DiagnosticReportKind::crash:
      return "crash";
    case DiagnosticReportKind::hang:
      return "hang";
    case DiagnosticReportKind::kernelPanic:
      return "kernel-panic";
    case DiagnosticReportKind::jetsam:
      return "jetsam";
    case DiagnosticReportKind::cpuUsage:
      return "cpu-usage";
    case DiagnosticReportKind::wakeups:
      return "wakeups";
    case DiagnosticReportKind::diskWrites:
      return "disk-writes";
  }
  return "crash";
}

std::optional<DiagnosticReportKind> parseDiagnosticReportKind(std::string_view text) {
  return parseRaw(DiagnosticReportKinds::all, text);
}

bool isResourceReport(DiagnosticReportKind kind) {
  return kind == DiagnosticReportKind::cpuUsage || kind == DiagnosticReportKind::wakeups ||
         kind == DiagnosticReportKind::diskWrites;
}

void to_json(nlohmann::json& json, DiagnosticReportKind kind) { json = std::string(toString(kind)); }
void to_json(nlohmann::ordered_json& json, DiagnosticReportKind kind) { json = std::string(toString(kind)); }
void from_json(const nlohmann::json& json, DiagnosticReportKind& kind) {
  decodeRaw(json, kind, parseDiagnosticReportKind, "kind");
}

std::string_view toString(DiagnosticReportOrigin origin) {
  return origin == DiagnosticReportOrigin::simulator ? "simulator" : "mac";
}

std::optional<DiagnosticReportOrigin> parseDiagnosticReportOrigin(std::string_view text) {
  return parseRaw(DiagnosticReportOrigins::all, text);
}

void to_json(nlohmann::json& json, DiagnosticReportOrigin origin) { json = std::string(toString(origin)); }
void to_json(nlohmann::ordered_json& json, DiagnosticReportOrigin origin) { json = std::string(toString(origin)); }
void from_json(const nlohmann::json& json, DiagnosticReportOrigin& origin) {
  decodeRaw(json, origin, parseDiagnosticReportOrigin, "origin");
}
