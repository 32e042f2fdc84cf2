#pragma once

#include <optional>
#include <string_view>

#include "core/sampling/DiagnosticReport.h"
#include "platform/JournalEntries.h"

// The journal's records of crashes and out-of-memory kills, read as
// diagnostic reports. Pure functions.
namespace JournalReports {

// systemd-coredump's MESSAGE_ID of a process's core dump.
inline constexpr std::string_view coredumpMessageID = "fc2e22bc6ee647b6b90729ab34a250b1";

// The report one entry stands for, or none:
// - a core dump (the coredump MESSAGE_ID): a `crash` of COREDUMP_COMM (else
//   the file name of COREDUMP_EXE) at COREDUMP_TIMESTAMP (else the entry's time);
// - a kernel message "…Killed process <pid> (<name>)…": a `jetsam` of "kernel"
//   with the killed process's name as its coalition, at the entry's time;
// - systemd-oomd's "Killed <cgroup> due to …": a `jetsam` of "kernel" with the
//   killed cgroup as its coalition, at the entry's time.
std::optional<DiagnosticReport> reportOf(const platform::JournalEntry& entry);

}  // namespace JournalReports
