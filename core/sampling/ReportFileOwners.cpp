/*
 * Decides whether a diagnostic report file counts for a user's history. apport files go to their
 * own rules; the rest are tested first by owner, then by whether a kernel panic is root's.
 */
#include "core/sampling/ReportFileOwners.h"

#include "core/sampling/ApportReports.h"

namespace ReportFileOwners {

std::optional<Refusal> refusal(std::string_view name, DiagnosticReportFiles::Format format, uint32_t owner,
                               std::optional<DiagnosticReportKind> kind, const CrashOwners& owners) {
  if (format == DiagnosticReportFiles::Format::apport) {
    return ApportReports::refusal(name, owner, kind, owners);
  }
  if (!owners.counts(owner)) {
    return Refusal{true, "belongs to uid " + std::to_string(owner) + ", another user; " + owners.ruleWords("reports")};
  }
  // Runs after the owner test, so a panic report of another user is refused as another user's,
  // while a counted non-root account's panic report gets anotherUser false.
  if (kind == DiagnosticReportKind::kernelPanic && owner != 0) {
    return Refusal{false, "is a kernel panic report that belongs to uid " + std::to_string(owner) +
                              ", which could not have written it; only root's kernel panic reports count, so it is "
                              "ignored"};
  }
  return std::nullopt;
}

}  // namespace ReportFileOwners
