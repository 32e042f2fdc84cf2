#include "core/sampling/JournalReports.h"

#include <charconv>
#include <string>

#include "core/sampling/DiagnosticReportFiles.h"

namespace JournalReports {

namespace {

constexpr int64_t microsecondsPerSecond = 1'000'000;

std::string_view field(const platform::JournalEntry& entry, const char* name) {
  const auto found = entry.fields.find(name);
  return found == entry.fields.end() ? std::string_view() : std::string_view(found->second);
}

// The whole text as a number, or none.
template <typename Number>
std::optional<Number> number(std::string_view text) {
  Number value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<int64_t> microseconds(std::string_view text) {
  const auto value = number<int64_t>(text);
  return value && *value > 0 ? value : std::nullopt;
}

bool fromCoredump(const platform::JournalEntry& entry) {
  const std::string_view unit = field(entry, "_SYSTEMD_UNIT");
  return field(entry, "_COMM") == "systemd-coredum" && unit.starts_with("systemd-coredump@") &&
         unit.ends_with(".service");
}

bool fromOomd(const platform::JournalEntry& entry, std::optional<uint32_t> oomdUser) {
  const auto uid = number<uint32_t>(field(entry, "_UID"));
  return field(entry, "_COMM") == "systemd-oomd" && field(entry, "_SYSTEMD_UNIT") == "systemd-oomd.service" && uid &&
         (*uid == 0 || uid == oomdUser);
}

int64_t entrySeconds(const platform::JournalEntry& entry) {
  return entry.realtimeMicroseconds / microsecondsPerSecond;
}

DiagnosticReport jetsam(const platform::JournalEntry& entry, std::string_view killed) {
  DiagnosticReport report;
  report.processName = "kernel";
  report.kind = DiagnosticReportKind::jetsam;
  report.coalition = DiagnosticReportFiles::cleanName(killed);
  report.reportedAt = entrySeconds(entry);
  return report;
}

std::optional<DiagnosticReport> coreDump(const platform::JournalEntry& entry) {
  std::optional<std::string> name = DiagnosticReportFiles::cleanName(field(entry, "COREDUMP_COMM"));
  if (!name) {
    const std::string_view executable = field(entry, "COREDUMP_EXE");
    name = DiagnosticReportFiles::cleanName(executable.substr(executable.rfind('/') + 1));
  }
  if (!name) {
    return std::nullopt;
  }
  DiagnosticReport report;
  report.processName = std::move(*name);
  report.kind = DiagnosticReportKind::crash;
  const auto dumped = microseconds(field(entry, "COREDUMP_TIMESTAMP"));
  report.reportedAt = dumped ? *dumped / microsecondsPerSecond : entrySeconds(entry);
  return report;
}

// "Killed process 1234 (name)" anywhere in a kernel message: the name.
std::optional<std::string_view> kernelKill(std::string_view message) {
  constexpr std::string_view marker = "Killed process ";
  const size_t at = message.find(marker);
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view rest = message.substr(at + marker.size());
  const size_t digits = rest.find_first_not_of("0123456789");
  if (digits == 0 || digits == std::string_view::npos || rest.substr(digits, 2) != " (") {
    return std::nullopt;
  }
  rest = rest.substr(digits + 2);
  // The name is the kernel's comm, which may hold ")" itself: up to the last
  // ")" before the figures that follow.
  size_t close = rest.find(") total-vm:");
  if (close == std::string_view::npos) {
    close = rest.rfind(')');
  }
  if (close == std::string_view::npos) {
    return std::nullopt;
  }
  return rest.substr(0, close);
}

// "Killed /user.slice/… due to …": the cgroup.
std::optional<std::string_view> oomdKill(std::string_view message) {
  constexpr std::string_view marker = "Killed ";
  constexpr std::string_view reason = " due to ";
  if (!message.starts_with(marker)) {
    return std::nullopt;
  }
  const size_t end = message.find(reason);
  if (end == std::string_view::npos || end <= marker.size()) {
    return std::nullopt;
  }
  return message.substr(marker.size(), end - marker.size());
}

}  // namespace

std::optional<DiagnosticReport> reportOf(const platform::JournalEntry& entry, std::optional<uint32_t> oomdUser) {
  if (field(entry, "MESSAGE_ID") == coredumpMessageID) {
    return fromCoredump(entry) ? coreDump(entry) : std::nullopt;
  }
  const std::string_view message = field(entry, "MESSAGE");
  if (field(entry, "_TRANSPORT") == "kernel") {
    if (const auto killed = kernelKill(message)) {
      return jetsam(entry, *killed);
    }
    return std::nullopt;
  }
  if (fromOomd(entry, oomdUser)) {
    if (const auto killed = oomdKill(message)) {
      return jetsam(entry, *killed);
    }
  }
  return std::nullopt;
}

}  // namespace JournalReports
