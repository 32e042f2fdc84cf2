/*
 * Turns a report file's name and the first bytes of its content into one Parsed outcome. parse
 * first asks nameInfo, which checks the name with nameFormat and takes from it a process stem, a
 * kind where the name alone tells it, and the local time written in it; utcSeconds turns that time
 * into unix seconds. Panic names need no content, IPS headers are read as a JSON object on their
 * first line, text headers as "key: value" lines, and apport files go to ApportReports. Every path
 * settles the report time through reportTime and cleans names and coalitions through cleanName.
 */
#include "core/sampling/DiagnosticReportFiles.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include <nlohmann/json.hpp>
#include <utf8proc.h>

#include "base/Numeric.h"
#include "base/UnicodeText.h"
#include "core/sampling/ApportReports.h"

namespace DiagnosticReportFiles {

namespace {

constexpr size_t maxNameBytes = 1024;
constexpr size_t maxCleanCharacters = 255;
// parseTextHeader looks for keys only in this many lines from the start of the header.
constexpr size_t maxTextLines = 200;
// Below this many bytes a text header without the lines it needs may still be being written.
constexpr size_t shortTextHeader = 64;
// 2001-01-01 00:00:00 UTC: earlier header or name times are not believed.
constexpr int64_t earliestReportTime = 978307200;
constexpr int64_t secondsPerDay = 86400;
// A coalition with this prefix names a simulator device; simulatorDevice checks what follows it.
constexpr std::string_view simulatorCoalitionPrefix = "com.apple.CoreSimulator.SimDevice.";

// substr clamps to the text's size, so a prefix longer than the text just compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number of `count` ASCII digits at `offset`, or none.
std::optional<int> digitsAt(std::string_view text, size_t offset, size_t count) {
  // Checked first so that every index below is in range; a short text gives none instead of
  // reading past its end.
  if (offset + count > text.size()) {
    return std::nullopt;
  }
  // Every call in this file asks for 2 or 4 digits, so the value stays far inside int.
  int value = 0;
  for (size_t i = offset; i < offset + count; ++i) {
    if (!isDigit(text[i])) {
      return std::nullopt;
    }
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Where the first "dddd-dd-dd-dddddd" in the name starts that starts the
// name or follows "_" or "-".
std::optional<size_t> localTimeStart(std::string_view name) {
  // Each 'd' stands for one ASCII digit and every other character must match itself. Example: in
  // "Foo_2024-03-05-101112.ips" the match starts at 4, just after the "_".
  constexpr std::string_view pattern = "dddd-dd-dd-dddddd";
  for (size_t start = 0; start + pattern.size() <= name.size(); ++start) {
    // A candidate inside a word is skipped, so "x2024-03-05-101112" does not match at 1.
    if (start > 0 && name[start - 1] != '_' && name[start - 1] != '-') {
      continue;
    }
    bool matches = true;
    for (size_t i = 0; i < pattern.size() && matches; ++i) {
      matches = pattern[i] == 'd' ? isDigit(name[start + i]) : name[start + i] == pattern[i];
    }
    if (matches) {
      return start;
    }
  }
  return std::nullopt;
}

// Days since 1970-01-01 in the proleptic Gregorian calendar; a day past the
// month's end runs on into the next month.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
  // January and February count as months 11 and 12 of the year before, so a leap day ends the
  // counted year. Worked: 1970-01-01 gives year 1969, era 4, yearOfEra 369, dayOfYear 306,
  // dayOfEra 135080, and 4 × 146097 + 135080 − 719468 = 0.
  year -= month <= 2 ? 1 : 0;
  // Rounds toward minus infinity for negative years, so yearOfEra stays within 0 to 399.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

bool inNameTimeRange(const LocalTime& t) {
  // Day 31 passes in every month and second 60 passes too; daysFromCivil carries such a day on
  // into the next month.
  return t[0] >= 1970 && t[0] <= 9999 && t[1] >= 1 && t[1] <= 12 && t[2] >= 1 && t[2] <= 31 && t[3] >= 0 &&
         t[3] <= 23 && t[4] >= 0 && t[4] <= 59 && t[5] >= 0 && t[5] <= 60;
}

// The date and time counted as if it were UTC.
int64_t asIfUTC(const LocalTime& t) {
  return daysFromCivil(t[0], t[1], t[2]) * secondsPerDay + int64_t{t[3]} * 3600 + int64_t{t[4]} * 60 + t[5];
}

// The "bug_type" as text: a JSON text as it stands, an integer as its decimal text.
std::optional<std::string> bugType(const nlohmann::json& header) {
  const auto found = header.find("bug_type");
  if (found == header.end()) return std::nullopt;
  if (found->is_string()) return found->get<std::string>();
  // Unsigned is tested before integer because nlohmann counts an unsigned number as integer too;
  // either way 309 becomes "309".
  if (found->is_number_unsigned()) return std::to_string(found->get<uint64_t>());
  if (found->is_number_integer()) return std::to_string(found->get<int64_t>());
  if (found->is_number_float()) return found->dump();
  // Any other JSON type, like a missing key, leaves no type, and parseIPSHeader then ignores the
  // header.
  return std::nullopt;
}

std::optional<std::string> stringValue(const nlohmann::json& header, const char* key) {
  const auto found = header.find(key);
  // A value of another type counts as absent, like a missing key.
  if (found == header.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<double> numberValue(const nlohmann::json& header, const char* key) {
  const auto found = header.find(key);
  // Integers and floats alike come back as double.
  if (found == header.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

DiagnosticReport kernelReport(DiagnosticReportKind kind, int64_t reportedAt) {
  // Kernel reports carry no device or coalition and are always of mac origin.
  return DiagnosticReport{"kernel", kind, DiagnosticReportOrigin::mac, std::nullopt, std::nullopt, reportedAt};
}

// Origin and device of a report that names the given coalition.
std::pair<DiagnosticReportOrigin, std::optional<std::string>> originOf(const std::optional<std::string>& coalition) {
  // A coalition without the simulator prefix, or with a malformed device part, leaves the origin
  // mac.
  if (coalition) {
    if (auto device = simulatorDevice(*coalition)) {
      return {DiagnosticReportOrigin::simulator, std::move(device)};
    }
  }
  return {DiagnosticReportOrigin::mac, std::nullopt};
}

}  // namespace

std::optional<Format> nameFormat(std::string_view name) {
  if (name.empty() || name.front() == '.' || name.size() > maxNameBytes) {
    return std::nullopt;
  }
  // Names with these prefixes are refused even when their suffix would match.
  for (const std::string_view prefix :
       {"SFA-", "proactive_event_tracker", "Analytics-", "ExcUserFault_", "ExcUserFault-"}) {
    if (startsWith(name, prefix)) {
      return std::nullopt;
    }
  }
  // Suffixes are tested in this order and the first match sets the format.
  if (endsWith(name, ".ips")) return Format::ips;
  if (endsWith(name, ".panic")) return Format::panic;
  if (endsWith(name, ApportReports::suffix)) return Format::apport;
  if (endsWith(name, ".hang") || endsWith(name, ".spin")) return Format::text;
  // A ".diag" name without a time in it is not a report.
  if (endsWith(name, ".diag") && localTimeStart(name)) return Format::text;
  return std::nullopt;
}

std::optional<NameInfo> nameInfo(std::string_view name) {
  // nameInfo returns none only here, so it yields a value exactly where nameFormat does.
  const std::optional<Format> format = nameFormat(name);
  if (!format) {
    return std::nullopt;
  }
  std::string stem;
  std::optional<LocalTime> localTime;
  // With a time in the name the stem is what precedes its separator; otherwise it is everything
  // before the first '.'. Example: "Foo.hang" and "Foo_2024-03-05-101112.ips" both give "Foo".
  if (auto split = splitLocalTime(name)) {
    stem = std::move(split->stem);
    localTime = split->localTime;
  } else {
    stem = UnicodeText::replacingInvalidUtf8(name.substr(0, name.find('.')));
  }

  using Kind = DiagnosticReportKind;
  auto info = [&](std::optional<Kind> kind, std::string processName) {
    return NameInfo{*format, std::move(processName), kind, localTime};
  };
  switch (*format) {
    case Format::ips:
      // Jetsam and panic IPS names are counted as "kernel" whatever their stem.
      if (startsWith(name, "JetsamEvent-")) return info(Kind::jetsam, "kernel");
      if (startsWith(name, "panic-") || startsWith(name, "Kernel-")) return info(Kind::kernelPanic, "kernel");
      // Other IPS names leave the kind to the header's bug_type.
      return info(std::nullopt, stem);
    case Format::panic:
      return info(Kind::kernelPanic, "kernel");
    case Format::apport:
      // Apport names take their process name from ApportReports, not from the stem computed above.
      return info(Kind::crash, ApportReports::nameStem(name));
    case Format::text:
      break;
  }
  // A ".diag" name reaches here only with a time in it; the resource suffixes set the kind, and
  // any other text name leaves it to the header's Event line.
  if (endsWith(name, ".hang") || endsWith(name, ".spin")) return info(Kind::hang, stem);
  if (endsWith(name, ".cpu_resource.diag")) return info(Kind::cpuUsage, stem);
  if (endsWith(name, ".wakeups_resource.diag")) return info(Kind::wakeups, stem);
  if (endsWith(name, ".diskwrites_resource.diag")) return info(Kind::diskWrites, stem);
  return info(std::nullopt, stem);
}

std::optional<SplitName> splitLocalTime(std::string_view name) {
  const std::optional<size_t> start = localTimeStart(name);
  if (!start) {
    return std::nullopt;
  }
  SplitName split;
  // The separator before the time is left out of the stem; a time at the very start leaves the
  // stem empty.
  split.stem = *start == 0 ? std::string() : UnicodeText::replacingInvalidUtf8(name.substr(0, *start - 1));
  // None of these can be none, since localTimeStart matched digits at each offset: year at 0,
  // month at 5, day at 8, then hour, minute and second packed at 11, 13 and 15.
  split.localTime = {*digitsAt(name, *start, 4),      *digitsAt(name, *start + 5, 2), *digitsAt(name, *start + 8, 2),
                     *digitsAt(name, *start + 11, 2), *digitsAt(name, *start + 13, 2), *digitsAt(name, *start + 15, 2)};
  return split;
}

std::optional<int64_t> utcSeconds(const LocalTime& localTime, const TimeZone& zone) {
  if (!inNameTimeRange(localTime)) {
    return std::nullopt;
  }
  // The local reading is first taken as a UTC instant; the offset there gives a first guess of the
  // true instant, and the offset at that guess is the one used, which settles times near an offset
  // change. Example: a steady +3600 turns 12:00 local into 11:00 UTC.
  const int64_t t = asIfUTC(localTime);
  const int64_t o1 = zone.offset(t);
  const int64_t o2 = zone.offset(t - o1);
  return t - o2;
}

std::optional<int64_t> parseTimestamp(std::string_view text) {
  const auto year = digitsAt(text, 0, 4);
  const auto month = digitsAt(text, 5, 2);
  const auto day = digitsAt(text, 8, 2);
  const auto hour = digitsAt(text, 11, 2);
  const auto minute = digitsAt(text, 14, 2);
  const auto second = digitsAt(text, 17, 2);
  // The separator checks follow the digit checks: digitsAt at 17 succeeding means at least 19
  // bytes, so indexes 4 to 16 exist.
  if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' ||
      text[10] != ' ' || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  size_t position = 19;
  // Any number of fraction digits, none included, is skipped and does not change the result.
  if (position < text.size() && text[position] == '.') {
    ++position;
    while (position < text.size() && isDigit(text[position])) ++position;
  }
  // The zone needs a blank, a sign and four digits, six bytes in all. Example: "2024-03-05
  // 10:11:12.345 +0100" has the blank at 23 and the digits at 25 to 28.
  if (position + 6 > text.size() || text[position] != ' ' || (text[position + 1] != '+' && text[position + 1] != '-')) {
    return std::nullopt;
  }
  const auto zoneHours = digitsAt(text, position + 2, 2);
  const auto zoneMinutes = digitsAt(text, position + 4, 2);
  if (!zoneHours || !zoneMinutes) {
    return std::nullopt;
  }
  const LocalTime fields{*year, *month, *day, *hour, *minute, *second};
  if (!inNameTimeRange(fields)) {
    return std::nullopt;
  }
  const int64_t sign = text[position + 1] == '-' ? -1 : 1;
  // Subtracting the signed offset turns the written time into UTC: the example above gives
  // 09:11:12 UTC.
  return asIfUTC(fields) - sign * (int64_t{*zoneHours} * 3600 + int64_t{*zoneMinutes} * 60);
}

int64_t reportTime(std::optional<int64_t> headerTime, std::optional<int64_t> nameTime, int64_t fileTime) {
  // Saturating, so a file time near the top of int64_t does not wrap the bound; a candidate counts
  // from earliestReportTime up to one day after the file time.
  const int64_t latest = Numeric::saturatingAdd(fileTime, secondsPerDay);
  // The header time is tried before the name time; one out of range is skipped, not clamped.
  // Example: a header time before 2001 falls through to the name time, and if that is out too, the
  // file time is returned.
  for (const auto& candidate : {headerTime, nameTime}) {
    if (candidate && *candidate >= earliestReportTime && *candidate <= latest) {
      return *candidate;
    }
  }
  return fileTime;
}

std::optional<std::string> cleanName(std::string_view text) {
  // Control characters are removed anywhere in the text, not only at its ends, before trimming;
  // text that is only blanks and controls gives none.
  std::u32string scalars = UnicodeText::scalars(text);
  std::erase_if(scalars, [](char32_t scalar) {
    return utf8proc_category(static_cast<utf8proc_int32_t>(scalar)) == UTF8PROC_CATEGORY_CC;
  });
  const std::string visible = UnicodeText::fromScalars(scalars);
  const std::string_view trimmed = UnicodeText::trimmingBlanks(visible);
  if (trimmed.empty()) {
    return std::nullopt;
  }
  return std::string(UnicodeText::prefixCharacters(trimmed, maxCleanCharacters));
}

std::optional<std::string> simulatorDevice(std::string_view coalition) {
  // Example: "com.apple.CoreSimulator.SimDevice.ab12cd34-0000" gives "AB12CD34-0000".
  if (!startsWith(coalition, simulatorCoalitionPrefix)) {
    return std::nullopt;
  }
  std::string rest(coalition.substr(simulatorCoalitionPrefix.size()));
  if (rest.size() < 8 || rest.size() > 64) {
    return std::nullopt;
  }
  // Lower-case hex letters are raised in place; any character other than a hex digit or '-'
  // rejects the whole coalition.
  for (char& c : rest) {
    if (c >= 'a' && c <= 'f') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (!isDigit(c) && !(c >= 'A' && c <= 'F') && c != '-') {
      return std::nullopt;
    }
  }
  return rest;
}

bool isSimulatorPlatform(double platform) {
  return platform == 7 || platform == 8 || platform == 9 || platform == 12;
}

std::optional<std::string> jsonStringValue(std::string_view key, std::string_view text) {
  // The key is searched with its quotes, so "name" does not match inside "app_name".
  std::string quotedKey;
  quotedKey.reserve(key.size() + 2);
  quotedKey.append(1, '"').append(key).append(1, '"');
  // Only the first occurrence is tried; if it is not followed by ':' and a string, the result is
  // none even when a later one would fit.
  const size_t found = text.find(quotedKey);
  if (found == std::string_view::npos) {
    return std::nullopt;
  }
  size_t position = found + quotedKey.size();
  auto skipBlanks = [&] {
    while (position < text.size() && (text[position] == ' ' || text[position] == '\t')) ++position;
  };
  skipBlanks();
  if (position >= text.size() || text[position] != ':') {
    return std::nullopt;
  }
  ++position;
  skipBlanks();
  if (position >= text.size() || text[position] != '"') {
    return std::nullopt;
  }
  size_t end = position + 1;
  // A backslash skips the character after it, so an escaped quote does not end the value; stepping
  // by two may pass the end, which the next check catches.
  while (end < text.size() && text[end] != '"') {
    end += text[end] == '\\' ? 2 : 1;
  }
  if (end >= text.size()) {
    return std::nullopt;
  }
  // The span with its quotes goes to the JSON parser so escapes are decoded; a malformed one fails
  // without throwing and gives none.
  const nlohmann::json value =
      nlohmann::json::parse(text.substr(position, end - position + 1), nullptr, /*allow_exceptions=*/false);
  if (!value.is_string()) {
    return std::nullopt;
  }
  return value.get<std::string>();
}

Parsed parseIPSHeader(std::string_view header, std::string_view processName, std::optional<int64_t> nameTime,
                      int64_t fileTime) {
  const size_t newline = header.find('\n');
  if (newline == std::string_view::npos) {
    // Without a whole first line: a header shorter than headerBytes may still be growing, while
    // one of headerBytes or more has a first line too long to ever be read.
    return header.size() < headerBytes ? Parsed::incomplete() : Parsed::ignored();
  }
  const nlohmann::json first = nlohmann::json::parse(header.substr(0, newline), nullptr, /*allow_exceptions=*/false);
  if (!first.is_object()) {
    return Parsed::ignored();
  }
  const std::optional<std::string> type = bugType(first);
  if (!type) {
    return Parsed::ignored();
  }
  // A timestamp that is missing or does not parse leaves only the name and file times.
  const std::optional<int64_t> headerTime = [&]() -> std::optional<int64_t> {
    const auto timestamp = stringValue(first, "timestamp");
    return timestamp ? parseTimestamp(*timestamp) : std::nullopt;
  }();
  const int64_t reportedAt = reportTime(headerTime, nameTime, fileTime);

  // Only these two bug types become crash reports, the two below become kernel reports, and any
  // other type is ignored.
  if (*type == "309" || *type == "109") {
    const auto simulated = numberValue(first, "is_simulated");
    // Any nonzero is_simulated keeps the report from being counted.
    if (simulated && *simulated != 0) {
      return Parsed::ignored();
    }
    // The header's "name" wins over "app_name", and both over the name taken from the file name.
    const std::string chosen =
        stringValue(first, "name").value_or(stringValue(first, "app_name").value_or(std::string(processName)));
    // If the chosen text cleans to nothing, the file's name is tried before the report is ignored.
    std::optional<std::string> name = cleanName(chosen);
    if (!name) {
      name = cleanName(processName);
    }
    if (!name) {
      return Parsed::ignored();
    }
    // The rest is searched as text, not parsed as JSON, so a body cut off at headerBytes can still
    // yield its coalition.
    const std::string rest = UnicodeText::replacingInvalidUtf8(header.substr(newline + 1));
    const auto rawCoalition = jsonStringValue("coalitionName", rest);
    std::optional<std::string> coalition = rawCoalition ? cleanName(*rawCoalition) : std::nullopt;
    auto [origin, device] = originOf(coalition);
    // A device found in the coalition settles the origin; only without one does the platform
    // number count, making the report simulator with no device.
    if (!device) {
      const auto platform = numberValue(first, "platform");
      if (platform && isSimulatorPlatform(*platform)) {
        origin = DiagnosticReportOrigin::simulator;
      }
    }
    return Parsed::of(DiagnosticReport{std::move(*name), DiagnosticReportKind::crash, origin, std::move(device),
                                       std::move(coalition), reportedAt});
  }
  if (*type == "298") {
    return Parsed::of(kernelReport(DiagnosticReportKind::jetsam, reportedAt));
  }
  if (*type == "210") {
    return Parsed::of(kernelReport(DiagnosticReportKind::kernelPanic, reportedAt));
  }
  return Parsed::ignored();
}

Parsed parseTextHeader(std::string_view header, std::string_view processName,
                       std::optional<DiagnosticReportKind> kind, std::optional<int64_t> nameTime, int64_t fileTime) {
  const std::string text = UnicodeText::replacingInvalidUtf8(header);
  std::vector<std::string_view> lines;
  // Each newline ends a line; what follows the last newline, possibly empty, becomes the last
  // line.
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    lines.emplace_back(std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Reached with at least one line always present, so the pop below has something to remove.
  if (header.size() >= headerBytes) {
    // The last line may be cut off.
    lines.pop_back();
  }
  if (lines.size() > maxTextLines) {
    lines.resize(maxTextLines);
  }

  std::optional<std::string_view> candidate;
  std::optional<std::string_view> event;
  std::optional<std::string_view> rawCoalition;
  std::optional<int64_t> endTime;
  std::optional<int64_t> dateTime;
  // For each key only its first occurrence counts; lines without a colon are skipped, and the key
  // must match exactly, with no blanks around it.
  for (const std::string_view line : lines) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      continue;
    }
    const std::string_view key = line.substr(0, colon);
    const std::string_view value = UnicodeText::trimmingBlanks(line.substr(colon + 1));
    if (key == "Command") {
      // Command and Process share one candidate: whichever line comes first wins.
      if (!candidate) candidate = value;
    } else if (key == "Process") {
      // A bracketed id after the name is cut off: "Foo [123]" gives "Foo".
      if (!candidate) candidate = value.substr(0, value.find(" ["));
    } else if (key == "Event") {
      if (!event) event = value;
    } else if (key == "Resource Coalition") {
      // Only a quoted value counts, up to its next quote; an unclosed quote leaves the coalition
      // unset.
      if (!rawCoalition && !value.empty() && value.front() == '"') {
        const size_t closing = value.find('"', 1);
        if (closing != std::string_view::npos) rawCoalition = value.substr(1, closing - 1);
      }
    } else if (key == "End time") {
      // A timestamp that does not parse leaves the slot open for a later line with the same key.
      if (!endTime) endTime = parseTimestamp(value);
    } else if (key == "Date/Time") {
      if (!dateTime) dateTime = parseTimestamp(value);
    }
  }

  // In a header this short a missing kind or name asks for another read instead of ignoring the
  // file.
  const bool mayGrow = header.size() < shortTextHeader;
  using Kind = DiagnosticReportKind;
  std::optional<Kind> eventKind;
  if (event) {
    // Matched without regard to case: "CPU Usage" gives cpuUsage.
    const std::string lowered = UnicodeText::lowerCased(*event);
    if (lowered == "disk writes") eventKind = Kind::diskWrites;
    else if (lowered == "cpu usage") eventKind = Kind::cpuUsage;
    else if (lowered == "wakeups") eventKind = Kind::wakeups;
    else if (lowered == "hang" || lowered == "spin") eventKind = Kind::hang;
  }
  // The Event line overrides the kind from the file name; an event it does not know falls back to
  // the name's kind.
  const std::optional<Kind> reportKind = eventKind ? eventKind : kind;
  if (!reportKind) {
    // An Event line that names no known kind, with none from the file name, is final even in a
    // short header.
    if (event) return Parsed::ignored();
    return mayGrow ? Parsed::incomplete() : Parsed::ignored();
  }

  std::optional<std::string> name;
  // The file-name stem stands in only for hangs, and only without a Command or Process line; a
  // candidate that cleans to nothing gives no name.
  if (candidate) {
    name = cleanName(*candidate);
  } else if (*reportKind == Kind::hang) {
    name = cleanName(processName);
  }
  if (!name) {
    return mayGrow ? Parsed::incomplete() : Parsed::ignored();
  }
  std::optional<std::string> coalition = rawCoalition ? cleanName(*rawCoalition) : std::nullopt;
  auto [origin, device] = originOf(coalition);
  // End time is preferred to Date/Time as the header time.
  const int64_t reportedAt = reportTime(endTime ? endTime : dateTime, nameTime, fileTime);
  return Parsed::of(
      DiagnosticReport{std::move(*name), *reportKind, origin, std::move(device), std::move(coalition), reportedAt});
}

Parsed parse(std::string_view name, std::string_view header, int64_t fileTime, const TimeZone& zone) {
  const std::optional<NameInfo> info = nameInfo(name);
  if (!info) {
    return Parsed::ignored();
  }
  // A name without a time, or with one out of range, leaves the header and file times.
  const std::optional<int64_t> nameTime = info->localTime ? utcSeconds(*info->localTime, zone) : std::nullopt;
  switch (info->format) {
    case Format::panic:
      // Panic files are counted from the name alone, without their header.
      return Parsed::of(kernelReport(DiagnosticReportKind::kernelPanic, reportTime(std::nullopt, nameTime, fileTime)));
    case Format::ips:
      return parseIPSHeader(header, info->processName, nameTime, fileTime);
    case Format::text:
      return parseTextHeader(header, info->processName, info->kind, nameTime, fileTime);
    case Format::apport:
      // Apport gets the zone itself rather than a name time computed here.
      return ApportReports::parseHeader(header, info->processName, fileTime, zone);
  }
  // Reached only for a format value outside the four enumerators.
  return Parsed::ignored();
}

}  // namespace DiagnosticReportFiles
