#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/TimeZone.h"
#include "core/sampling/DiagnosticReport.h"

// The rules that turn a report file's name and the first bytes of its content
// into one DiagnosticReport. Pure functions: nothing here reads a file.
namespace DiagnosticReportFiles {

// No more than this many bytes of a report file are ever read.
inline constexpr size_t headerBytes = 8192;

// How the rest of a report is read: a JSON object on its first line, lines of
// "key: value", not at all, or as apport's crash file.
enum class Format { ips, text, panic, apport };

// The year, month, day, hour, minute and second written in a file name.
using LocalTime = std::array<int, 6>;

// What a file name tells.
struct NameInfo {
  Format format = Format::text;
  // Taken from the name, or "kernel" for panic and jetsam names.
  std::string processName;
  // None when only the header can tell.
  std::optional<DiagnosticReportKind> kind;
  std::optional<LocalTime> localTime;

  friend bool operator==(const NameInfo&, const NameInfo&) = default;
};

// The outcome of reading one header.
struct Parsed {
  enum class Outcome {
    report,
    // Not a report that is counted, or not understood: never read again.
    ignored,
    // Not all there yet: read again later.
    incomplete,
  };
  Outcome outcome = Outcome::ignored;
  std::optional<DiagnosticReport> report;

  static Parsed of(DiagnosticReport report) { return Parsed{Outcome::report, std::move(report)}; }
  static Parsed ignored() { return Parsed{Outcome::ignored, std::nullopt}; }
  static Parsed incomplete() { return Parsed{Outcome::incomplete, std::nullopt}; }

  friend bool operator==(const Parsed&, const Parsed&) = default;
};

// The local time in a name and the stem before it.
struct SplitName {
  std::string stem;
  LocalTime localTime{};

  friend bool operator==(const SplitName&, const SplitName&) = default;
};

// How a file of this name is read, or none where the name is not that of a
// counted report. Allocates nothing, so that any number of names can be
// judged at each listing of a folder.
std::optional<Format> nameFormat(std::string_view name);

// Whether a file name is that of a counted report, and how to read it; none
// exactly where nameFormat gives none.
std::optional<NameInfo> nameInfo(std::string_view name);

// The first "dddd-dd-dd-dddddd" in the name that starts it or follows "_" or
// "-", with the stem before that separator.
std::optional<SplitName> splitLocalTime(std::string_view name);

// Unix seconds of a local time in the zone; none when a field is out of range.
std::optional<int64_t> utcSeconds(const LocalTime& localTime, const TimeZone& zone);

// "YYYY-MM-DD hh:mm:ss[.fff] +hhmm" at the start of the text, as unix seconds.
std::optional<int64_t> parseTimestamp(std::string_view text);

// The first plausible candidate of the header time and the name time, else
// the file time.
int64_t reportTime(std::optional<int64_t> headerTime, std::optional<int64_t> nameTime, int64_t fileTime);

// The whole text as a decimal number of the type, or none (a sign, a blank
// or a value out of range included).
template <typename Number>
std::optional<Number> wholeNumber(std::string_view text) {
  Number value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Control characters removed, surrounding blanks trimmed, at most 255
// user-perceived characters; none when nothing is left.
std::optional<std::string> cleanName(std::string_view text);

// The UDID (upper case) of a "com.apple.CoreSimulator.SimDevice." coalition.
std::optional<std::string> simulatorDevice(std::string_view coalition);

// Mach-O platform numbers of the iOS, tvOS, watchOS and visionOS simulators.
bool isSimulatorPlatform(double platform);

// The JSON string value that follows the first occurrence of "key": in the text.
std::optional<std::string> jsonStringValue(std::string_view key, std::string_view text);

Parsed parseIPSHeader(std::string_view header, std::string_view processName, std::optional<int64_t> nameTime,
                      int64_t fileTime);

Parsed parseTextHeader(std::string_view header, std::string_view processName,
                       std::optional<DiagnosticReportKind> kind, std::optional<int64_t> nameTime, int64_t fileTime);

// One file: its name, its first bytes (at most headerBytes, possibly none), its
// birth or modification time, and the zone its name's time is written in.
Parsed parse(std::string_view name, std::string_view header, int64_t fileTime, const TimeZone& zone);

}  // namespace DiagnosticReportFiles
