#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/TimeZone.h"
#include "core/sampling/CrashOwners.h"
#include "core/sampling/DiagnosticReport.h"
#include "core/sampling/DiagnosticReportFiles.h"
#include "core/sampling/ReportFileOwners.h"

// apport's crash files ("/var/crash/_usr_bin_gedit.1000.crash"): a header of
// "Key: value" lines, ProblemType first.
namespace ApportReports {

inline constexpr std::string_view suffix = ".crash";

// The program named by a crash file's name: the last "_"-separated part of
// the name without ".crash" and its ".<uid>" ("_usr_bin_gedit.1000.crash"
// gives "gedit"); empty when nothing is left.
std::string nameStem(std::string_view name);

// The uid a crash file's name carries after the program
// ("_usr_bin_gedit.1000.crash" carries 1000); none when it carries none.
std::optional<uint32_t> nameUser(std::string_view name);

using ReportFileOwners::Refusal;

// Why a crash file of this name that belongs to `owner` does not count in
// the history of the user `owners` counts for, or none where it counts. A
// crash file counts only where it is a crash of someone whose crashes count
// (the user or a system account: its owner, and for root's file the uid its
// name carries) and where its owner could have made it: a program's crash
// file where it is root's or belongs to the uid its name carries, a kernel
// crash file (`kind` kernelPanic) only where it is root's. With no kind (the
// file not read yet) only the name and the owner are judged, so that a file
// refused by them is never read.
std::optional<Refusal> refusal(std::string_view name, uint32_t owner, std::optional<DiagnosticReportKind> kind,
                               const CrashOwners& owners);

// "Mon Dec 14 12:00:00 2026" (apport's Date, local time) as unix seconds.
std::optional<int64_t> parseDate(std::string_view text, const TimeZone& zone);

// ProblemType "Crash" is a `crash` of ExecutablePath's file name (else the
// name's stem), "KernelCrash" a `kernelPanic` of "kernel"; any other type is
// ignored. A header without ProblemType that may still grow is incomplete.
// The time is Date when plausible, else the file time.
DiagnosticReportFiles::Parsed parseHeader(std::string_view header, std::string_view processName, int64_t fileTime,
                                          const TimeZone& zone);

}  // namespace ApportReports
