#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/sampling/CrashOwners.h"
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
//   time), where its COREDUMP_UID (the crashed process's user, which
//   systemd-coredump sets) is one whose crashes `owners` counts: the user's
//   or a system account's. Another user's core dump, or one without that
//   uid, is read no further. Its _UID is not asked: systemd-coredump writes
//   as the owner of the crashed process;
// - the kernel's out-of-memory killer's line (_TRANSPORT "kernel"), told by
//   how it begins: "Out of memory: ", "Memory cgroup out of memory: " or
//   "Out of memory (oom_kill_allocating_task): " (Linux 5.1 and later), or
//   nothing (earlier kernels), then "Killed process <pid> (<name>)
//   total-vm:…": a `jetsam` of "kernel" with the killed process's name as
//   its coalition, at the entry's time. Those words anywhere else in a
//   kernel line (a segfault line quoting a program's file name) are no
//   kill, and neither is the reaper's line that follows a kill;
// - systemd-oomd's "Killed <cgroup> due to …" from its process (_COMM
//   "systemd-oomd") in systemd-oomd.service, written as root or as
//   `oomdUser` (the uid of oomdAccount, where there is one): a `jetsam` of
//   "kernel" with the killed cgroup as its coalition, at the entry's time.
std::optional<DiagnosticReport> reportOf(const platform::JournalEntry& entry, std::optional<uint32_t> oomdUser,
                                         const CrashOwners& owners);

// The uid of another user where the entry is systemd-coredump's core dump of
// that user's process (one whose crashes `owners` does not count); else none.
std::optional<uint32_t> anotherUsersCoreDump(const platform::JournalEntry& entry, const CrashOwners& owners);

}  // namespace JournalReports
