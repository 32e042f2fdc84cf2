/*
 * Reads apport crash files. It splits a file's name into a program part and a uid, and judges from
 * the name, the file's owner and the report kind whether the file counts for the recorded user. It
 * also turns a header's ProblemType, ExecutablePath and Date lines into a report. refusal builds
 * on nameUser and nameParts, and parseHeader calls parseDate.
 */
#include "core/sampling/ApportReports.h"

#include <array>

#include "base/UnicodeText.h"

namespace ApportReports {

namespace {

// A header shorter than this may be a file still being written.
constexpr size_t shortHeader = 64;

// A crash file's name without ".crash", split into the program's part and
// the ".<uid>" digits after it (empty when there are none).
struct NameParts {
  std::string_view program;
  std::string_view uid;
};

// The uid is taken only when everything after the last dot is digits: "_usr_bin_gedit.1000.crash"
// gives "_usr_bin_gedit" and "1000", while "a.b.crash" keeps "a.b" whole with no uid.
NameParts nameParts(std::string_view name) {
  if (name.ends_with(suffix)) {
    name.remove_suffix(suffix.size());
  }
  if (const size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    const std::string_view uid = name.substr(dot + 1);
    if (!uid.empty() && uid.find_first_not_of("0123456789") == std::string_view::npos) {
      return {name.substr(0, dot), uid};
    }
  }
  return {name, {}};
}

}  // namespace

// With no underscore the whole program part is kept.
std::string nameStem(std::string_view name) {
  name = nameParts(name).program;
  if (const size_t separator = name.rfind('_'); separator != std::string_view::npos) {
    name = name.substr(separator + 1);
  }
  return UnicodeText::replacingInvalidUtf8(name);
}

std::optional<uint32_t> nameUser(std::string_view name) {
  return DiagnosticReportFiles::wholeNumber<uint32_t>(nameParts(name).uid);
}

// Checks run in order. A non-root owner who does not count is another user. A root file is refused
// only when its name carries a uid that does not count. Any other owner must equal the name's uid,
// and an absent uid never equals it. Last, a kernel crash is refused. With no kind the kernel test
// cannot match.
std::optional<Refusal> refusal(std::string_view name, uint32_t owner, std::optional<DiagnosticReportKind> kind,
                               const CrashOwners& owners) {
  const std::optional<uint32_t> named = nameUser(name);
  if (owner != 0 && !owners.counts(owner)) {
    // The flag is true only in the two another-user refusals.
    return Refusal{true, "belongs to uid " + std::to_string(owner) + ", another user; " + owners.ruleWords()};
  }
  if (owner == 0) {
    if (named && !owners.counts(*named)) {
      return Refusal{true, "is root's but carries uid " + std::to_string(*named) + " in its name, another user; " +
                               owners.ruleWords()};
    }
    return std::nullopt;
  }
  const std::string ownerWords = "belongs to uid " + std::to_string(owner) + ", which could not have written it; ";
  if (named != owner) {
    return Refusal{false, ownerWords +
                              "only the crash files of root and of the uid a file's name carries count, so it is "
                              "ignored"};
  }
  if (kind == DiagnosticReportKind::kernelPanic) {
    return Refusal{false, "is a kernel crash file that " + ownerWords +
                              "only root's kernel crash files count, so it is ignored"};
  }
  return std::nullopt;
}

std::optional<int64_t> parseDate(std::string_view text, const TimeZone& zone) {
  // "Www Mmm dd hh:mm:ss yyyy", the day possibly padded with a blank.
  constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string_view, 5> words;
  size_t count = 0;
  // Runs of blanks are skipped, so a blank-padded day still yields one word; the loop stops at
  // five words, and the weekday word is never checked.
  for (size_t start = 0; start < text.size() && count < words.size();) {
    const size_t begin = text.find_first_not_of(' ', start);
    if (begin == std::string_view::npos) break;
    const size_t end = std::min(text.find(' ', begin), text.size());
    words[count++] = text.substr(begin, end - begin);
    start = end;
  }
  if (count != words.size() || words[3].size() != 8 || words[3][2] != ':' || words[3][5] != ':') {
    return std::nullopt;
  }
  int month = 0;
  // An unknown month name leaves month at 0, which the check below rejects.
  for (size_t index = 0; index < months.size(); ++index) {
    if (months[index] == words[1]) month = static_cast<int>(index) + 1;
  }
  const auto day = DiagnosticReportFiles::wholeNumber<int>(words[2]);
  const auto hour = DiagnosticReportFiles::wholeNumber<int>(words[3].substr(0, 2));
  const auto minute = DiagnosticReportFiles::wholeNumber<int>(words[3].substr(3, 2));
  const auto second = DiagnosticReportFiles::wholeNumber<int>(words[3].substr(6, 2));
  const auto year = DiagnosticReportFiles::wholeNumber<int>(words[4]);
  if (month == 0 || !day || !hour || !minute || !second || !year) {
    return std::nullopt;
  }
  return DiagnosticReportFiles::utcSeconds({*year, month, *day, *hour, *minute, *second}, zone);
}

DiagnosticReportFiles::Parsed parseHeader(std::string_view header, std::string_view processName, int64_t fileTime,
                                          const TimeZone& zone) {
  using Parsed = DiagnosticReportFiles::Parsed;
  // The views below point into this repaired copy, while the raw header's size still decides
  // truncation and shortness.
  const std::string text = UnicodeText::replacingInvalidUtf8(header);
  std::optional<std::string_view> problemType;
  std::optional<std::string_view> executable;
  std::optional<std::string_view> date;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    // A final line with no newline is dropped once the header filled the read limit, since it may
    // be cut mid-value; a shorter header's last line is kept.
    if (end == text.size() && header.size() >= DiagnosticReportFiles::headerBytes) {
      break;  // cut off
    }
    const std::string_view line = std::string_view(text).substr(start, end - start);
    start = end + 1;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, colon);
    const std::string_view value = UnicodeText::trimmingBlanks(line.substr(colon + 1));
    // Only the first occurrence of each key counts.
    if (key == "ProblemType" && !problemType) problemType = value;
    else if (key == "ExecutablePath" && !executable) executable = value;
    else if (key == "Date" && !date) date = value;
  }
  if (!problemType) {
    // Without ProblemType, a header under 64 bytes may still be being written and is incomplete; a
    // longer one is ignored.
    return header.size() < shortHeader ? Parsed::incomplete() : Parsed::ignored();
  }
  const std::optional<int64_t> dateTime = date ? parseDate(*date, zone) : std::nullopt;
  const int64_t reportedAt = DiagnosticReportFiles::reportTime(dateTime, std::nullopt, fileTime);
  if (*problemType == "KernelCrash") {
    return Parsed::of(DiagnosticReport{"kernel", DiagnosticReportKind::kernelPanic, DiagnosticReportOrigin::mac,
                                       std::nullopt, std::nullopt, reportedAt});
  }
  if (*problemType != "Crash") {
    return Parsed::ignored();
  }
  std::optional<std::string> name;
  if (executable) {
    // rfind returns npos when there is no slash, and npos + 1 wraps to 0, so the whole value is
    // used.
    name = DiagnosticReportFiles::cleanName(executable->substr(executable->rfind('/') + 1));
  }
  if (!name) {
    name = DiagnosticReportFiles::cleanName(processName);
  }
  if (!name) {
    return Parsed::ignored();
  }
  return Parsed::of(DiagnosticReport{std::move(*name), DiagnosticReportKind::crash, DiagnosticReportOrigin::mac,
                                     std::nullopt, std::nullopt, reportedAt});
}

}  // namespace ApportReports
