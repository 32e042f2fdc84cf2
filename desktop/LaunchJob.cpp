/*
 * Reads the text the service tool prints for one job into a LaunchJob, and answers questions about
 * that job. parse keeps only the job's own "key = value" lines and needs a "state". Pid, runs and
 * the exit code are read as numbers, and each stays empty when its text does not parse.
 */
#include "desktop/LaunchJob.h"

#include <charconv>
#include <map>

#include "base/UnicodeText.h"

namespace {

constexpr std::string_view codeSigningReason = "OS_REASON_CODESIGNING";

// A whole decimal number: an optional "+" or "-", then ASCII digits only, no
// blanks, within the type's range.
template <typename Integer>
std::optional<Integer> wholeNumber(std::string_view text) {
  // from_chars takes a leading "-" but not "+", so a "+" is stripped here, and "+-5" is refused.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) {
      return std::nullopt;
    }
  }
  Integer value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Empty text, a value out of range, and trailing characters (as in "12 ") all give nothing.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// The leading run of "-" and numeric characters, read as a whole number: the
// exit code line carries a description after the code.
std::optional<int32_t> leadingCode(std::string_view text) {
  const std::u32string scalars = UnicodeText::scalars(text);
  size_t length = 0;
  // For example, "78: some text" stops at the colon and gives 78.
  while (length < scalars.size() && (scalars[length] == U'-' || UnicodeText::isNumeric(scalars[length]))) {
    ++length;
  }
  if (length == 0) {
    return std::nullopt;
  }
  return wholeNumber<int32_t>(UnicodeText::fromScalars(std::u32string_view(scalars).substr(0, length)));
}

std::optional<std::string> value(const std::map<std::string_view, std::string_view>& fields, std::string_view key) {
  const auto found = fields.find(key);
  if (found == fields.end()) {
    return std::nullopt;
  }
  return std::string(found->second);
}

}  // namespace

std::optional<LaunchJob> LaunchJob::parse(std::string_view text) {
  std::map<std::string_view, std::string_view> fields;
  size_t start = 0;
  // The "<=" also visits the text after the last newline, even when it is empty.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Only the job's own lines: nested blocks are indented further.
    if (!line.starts_with('\t') || line.starts_with("\t\t")) {
      continue;
    }
    const size_t separator = line.find(" = ");
    if (separator == std::string_view::npos) {
      continue;
    }
    // emplace keeps a key's first value, and substr(1, ...) drops the tab. The views point into
    // `text`, and value() copies them out before parse returns.
    fields.emplace(line.substr(1, separator - 1), line.substr(separator + 3));
  }
  const auto state = value(fields, "state");
  if (!state) {
    return std::nullopt;
  }
  LaunchJob job;
  job.state = *state;
  if (const auto pid = value(fields, "pid")) {
    job.pid = wholeNumber<int32_t>(*pid);
  }
  if (const auto runs = value(fields, "runs")) {
    job.runs = wholeNumber<int64_t>(*runs);
  }
  if (const auto code = value(fields, "last exit code")) {
    job.lastExitCode = leadingCode(*code);
  }
  job.lastExitReason = value(fields, "last exit reason");
  job.jobState = value(fields, "job state");
  return job;
}

bool LaunchJob::isRunning() const { return pid && state == "running"; }

bool LaunchJob::refusedByCodeSigning() const { return !isRunning() && lastExitReason == codeSigningReason; }

// A running job never counts as failed, whatever its last exit details say.
bool LaunchJob::failed() const {
  return !isRunning() && (lastExitReason == codeSigningReason || jobState == "spawn failed" ||
                          lastExitCode == spawnFailureExitCode);
}

bool LaunchJob::isSpawnScheduled() const { return state == "spawn scheduled"; }
