/*
 * Maps report kinds and origins to and from their raw texts through two lookup tables, and encodes
 * them as JSON strings; decoding throws on anything else.
 */
#include "core/sampling/DiagnosticReport.h"

#include <stdexcept>

#include "base/EnumText.h"

namespace {

// Seven entries, one per kind; toString and the parser both go through this table.
constexpr EnumText::Table<DiagnosticReportKind, 7> kindTexts{{
    {DiagnosticReportKind::crash, "crash"},
    {DiagnosticReportKind::hang, "hang"},
    {DiagnosticReportKind::kernelPanic, "kernel-panic"},
    {DiagnosticReportKind::jetsam, "jetsam"},
    {DiagnosticReportKind::cpuUsage, "cpu-usage"},
    {DiagnosticReportKind::wakeups, "wakeups"},
    {DiagnosticReportKind::diskWrites, "disk-writes"},
}};

constexpr EnumText::Table<DiagnosticReportOrigin, 2> originTexts{{
    {DiagnosticReportOrigin::mac, "mac"},
    {DiagnosticReportOrigin::simulator, "simulator"},
}};

// Throws std::invalid_argument when the value is not a JSON string or names no known text, so a
// stored value like "Crash" fails rather than mapping to a default.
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
  // crash is handed to EnumText::text as the fallback for a value missing from the table.
  return EnumText::text(kindTexts, kind, DiagnosticReportKind::crash);
}

std::optional<DiagnosticReportKind> parseDiagnosticReportKind(std::string_view text) {
  return EnumText::value(kindTexts, text);
}

// Only these three kinds are resource reports; crash, hang, kernel panic and jetsam are not.
bool isResourceReport(DiagnosticReportKind kind) {
  return kind == DiagnosticReportKind::cpuUsage || kind == DiagnosticReportKind::wakeups ||
         kind == DiagnosticReportKind::diskWrites;
}

// Both JSON flavors write the same raw text.
void to_json(nlohmann::json& json, DiagnosticReportKind kind) { json = std::string(toString(kind)); }
void to_json(nlohmann::ordered_json& json, DiagnosticReportKind kind) { json = std::string(toString(kind)); }
void from_json(const nlohmann::json& json, DiagnosticReportKind& kind) {
  decodeRaw(json, kind, parseDiagnosticReportKind, "kind");
}

std::string_view toString(DiagnosticReportOrigin origin) {
  return EnumText::text(originTexts, origin, DiagnosticReportOrigin::mac);
}

std::optional<DiagnosticReportOrigin> parseDiagnosticReportOrigin(std::string_view text) {
  return EnumText::value(originTexts, text);
}

void to_json(nlohmann::json& json, DiagnosticReportOrigin origin) { json = std::string(toString(origin)); }
void to_json(nlohmann::ordered_json& json, DiagnosticReportOrigin origin) { json = std::string(toString(origin)); }
// Decoding throws on any string other than "mac" or "simulator".
void from_json(const nlohmann::json& json, DiagnosticReportOrigin& origin) {
  decodeRaw(json, origin, parseDiagnosticReportOrigin, "origin");
}
