#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/sampling/CrashOwners.h"
#include "core/sampling/DiagnosticReport.h"
#include "core/sampling/DiagnosticReportFiles.h"

// Whose report files count: another user can write into a folder open to all
// (a /var/crash of mode 1777), so a report file counts only where its owner
// could have made it for the user's history.
namespace ReportFileOwners {

// Why a report file does not count, in words that follow its path.
struct Refusal {
  // The file is another person's: it belongs to another user, or it is
  // root's and its name carries another user's uid.
  bool anotherUser = false;
  std::string words;

  friend bool operator==(const Refusal&, const Refusal&) = default;
};

// Why a report file of this name, read as `format`, that belongs to `owner`
// does not count in the history of the user `owners` counts for, or none
// where it counts. apport's crash files go by ApportReports::refusal. A file
// of any other format counts only where it belongs to the user or a system
// account (`owners`), and a kernel panic (`kind` kernelPanic) only where it
// is root's. `kind` is what the file's name tells before it is read, and what
// its header tells after.
std::optional<Refusal> refusal(std::string_view name, DiagnosticReportFiles::Format format, uint32_t owner,
                               std::optional<DiagnosticReportKind> kind, const CrashOwners& owners);

}  // namespace ReportFileOwners
