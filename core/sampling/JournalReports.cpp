#include "core/sampling/JournalReports.h"

#include <array>
#include <string>

#include "core/sampling/DiagnosticReportFiles.h"

namespace JournalReports {

namespace {

constexpr int64_t microsecondsPerSecond = 1'000'000;

std::string_view field(const platform::JournalEntry& entry, const char* name) {
  const auto found = entry.fields.find(name);
  return found == entry.fields.end() ? std::string_view() : std::string_view(found->second);
}

std::optional<int64_t> microseconds(std::string_view text) {
  const auto value = DiagnosticReportFiles::wholeNumber<int64_t>(text);
  return value && *value > 0 ? value : std::nullopt;
}

bool fromCoredump(const platform::JournalEntry& entry) {
  const std::string_view unit = field(entry, "_SYSTEMD_UNIT");
  return field(entry, "_COMM") == "systemd-coredum" && unit.starts_with("systemd-coredump@") &&
         unit.ends_with(".service");
}

bool fromOomd(const platform::JournalEntry& entry, std::optional<uint32_t> oomdUser) {
  const auto uid = DiagnosticReportFiles::wholeNumber<uint32_t>(field(entry, "_UID"));
  return field(entry, "_COMM") == "systemd-oomd" && field(entry, "_SYSTEMD_UNIT") == "systemd-oomd.service" && uid &&
         (*uid == 0 || uid == oomdUser);
}

// The user of the process a core dump was made of.
std::optional<uint32_t> dumpedUser(const platform::JournalEntry& entry) {
  return DiagnosticReportFiles::wholeNumber<uint32_t>(field(entry, "COREDUMP_UID"));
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

// What the kernel's out-of-memory killer begins its kill line with: since
// Linux 5.1 why it killed, then "Killed process …"; before that the line
// begins with "Killed process …" itself (the "Kill process … or sacrifice
// child" line before it names the choice, not the kill).
constexpr std::array<std::string_view, 3> killReasons{"Out of memory: ", "Memory cgroup out of memory: ",
                                                      "Out of memory (oom_kill_allocating_task): "};

// "[<reason>: ]Killed process 1234 (name) total-vm:…" as the whole start of a
// kernel message: the name. Only the start counts: a user's words reach a
// kernel line further on (a segfaulting program's file name), and at its
// start only as a process's name, which the kernel cuts to 15 characters and
// follows with its own text ("name[pid]: segfault at …"). No name can hold
// more than "Killed process " before its pid, nor any reason before it, and
// the line must go on to the figures that only the killer prints.
std::optional<std::string_view> kernelKill(std::string_view message) {
  constexpr std::string_view marker = "Killed process ";
  constexpr std::string_view figures = ") total-vm:";
  for (const std::string_view reason : killReasons) {
    if (message.starts_with(reason)) {
      message.remove_prefix(reason.size());
      break;
    }
  }
  if (!message.starts_with(marker)) {
    return std::nullopt;
  }
  std::string_view rest = message.substr(marker.size());
  const size_t digits = rest.find_first_not_of("0123456789");
  if (digits == 0 || digits == std::string_view::npos || rest.substr(digits, 2) != " (") {
    return std::nullopt;
  }
  rest = rest.substr(digits + 2);
  // The name is the kernel's comm, which may hold ")" and even ") total-vm:"
  // itself: up to the last of those, as only figures follow it.
  const size_t close = rest.rfind(figures);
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

std::optional<DiagnosticReport> reportOf(const platform::JournalEntry& entry, std::optional<uint32_t> oomdUser,
                                         const CrashOwners& owners) {
  if (field(entry, "MESSAGE_ID") == coredumpMessageID) {
    if (!fromCoredump(entry)) {
      return std::nullopt;
    }
    const std::optional<uint32_t> user = dumpedUser(entry);
    return user && owners.counts(*user) ? coreDump(entry) : std::nullopt;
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

std::optional<uint32_t> anotherUsersCoreDump(const platform::JournalEntry& entry, const CrashOwners& owners) {
  if (field(entry, "MESSAGE_ID") != coredumpMessageID || !fromCoredump(entry)) {
    return std::nullopt;
  }
  const std::optional<uint32_t> user = dumpedUser(entry);
  return user && !owners.counts(*user) ? user : std::nullopt;
}

}  // namespace JournalReports
