#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/sampling/DiagnosticReport.h"
#include "platform/JournalEntries.h"

// The journal's records of crashes and out-of-memory kills, read as
// diagnostic reports. Pure functions.
namespace JournalReports {

// systemd-coredump's MESSAGE_ID of a process's core dump.
inline constexpr std::string_view coredumpMessageID = "fc2e22bc6ee647b6b90729ab34a250b1";

// The account systemd-oomd runs as.
inline constexpr std::string_view oomdAccount = "systemd-oom";

// The report one entry stands for, or none. An entry counts only by the
// fields the journal sets itself about its sender (those beginning with "_"),
// which no sender can forge:
// - a core dump (the coredump MESSAGE_ID) from systemd-coredump's process
//   (_COMM "systemd-coredum", the kernel's 15 characters of its name) in an
//   instance of systemd-coredump@.service: a `crash` of COREDUMP_COMM (else
//   the file name of COREDUMP_EXE) at COREDUMP_TIMESTAMP (else the entry's
//   time). Its _UID is not asked: systemd-coredump writes as the owner of the
//   crashed process;
// - a message of the kernel (_TRANSPORT "kernel") "…Killed process <pid>
//   (<name>)…": a `jetsam` of "kernel" with the killed process's name as its
//   coalition, at the entry's time;
// - systemd-oomd's "Killed <cgroup> due to …" from its process (_COMM
//   "systemd-oomd") in systemd-oomd.service, written as root or as
//   `oomdUser` (the uid of oomdAccount, where there is one): a `jetsam` of
//   "kernel" with the killed cgroup as its coalition, at the entry's time.
std::optional<DiagnosticReport> reportOf(const platform::JournalEntry& entry, std::optional<uint32_t> oomdUser);

}  // namespace JournalReports
