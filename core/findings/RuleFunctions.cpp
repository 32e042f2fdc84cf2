#include "core/findings/RuleFunctions.h"

#include <algorithm>
#include <cmath>

#include "base/Numeric.h"
#include "base/UnicodeText.h"
#include "core/reader/DisplayText.h"
#include "core/reader/Format.h"

namespace RuleFunctions {

std::string sqlLiteral(std::string_view text) {
  // Quoted runs of the text and char() calls for its runs of scalars that
  // would take the line off its place, in order.
  std::vector<std::string> pieces;
  bool inCall = false;
  for (const char32_t scalar : UnicodeText::scalars(text)) {
    const bool escaped = DisplayText::escapes(scalar);
    if (pieces.empty() || escaped != inCall) {
      pieces.push_back(escaped ? "char(" : "'");
      inCall = escaped;
    } else if (escaped) {
      pieces.back() += ", ";
    }
    if (escaped) {
      pieces.back() += std::to_string(static_cast<uint32_t>(scalar));
    } else {
      const std::string character = UnicodeText::fromScalars(std::u32string_view(&scalar, 1));
      pieces.back() += character == "'" ? "''" : character;
    }
  }
  if (pieces.empty()) {
    return "''";
  }
  std::string literal;
  for (std::string& piece : pieces) {
    piece += piece.starts_with("char(") ? ")" : "'";
    literal += (literal.empty() ? "" : " || ") + piece;
  }
  return pieces.size() == 1 ? literal : "(" + literal + ")";
}

std::string timeCondition(int64_t after, int64_t through) {
  return "ts > " + std::to_string(after) + " AND ts <= " + std::to_string(through);
}

namespace {

// The name and bundle id part of a subject's condition.
std::string nameCondition(const FindingSubject& subject) {
  return "group_name = " + sqlLiteral(subject.name.value_or("")) + " AND group_bundle_id IS " +
         (subject.bundleID ? sqlLiteral(*subject.bundleID) : std::string("NULL"));
}

}  // namespace

std::string subjectCondition(const FindingSubject& subject) {
  if (subject.deviceID) {
    return "group_device_id = " + sqlLiteral(*subject.deviceID);
  }
  std::string condition = nameCondition(subject);
  if (subject.owner) {
    condition += " AND group_owner = " + sqlLiteral(toString(*subject.owner));
  }
  return condition;
}

std::string usageSubjectCondition(const FindingSubject& subject) {
  if (subject.deviceID || !subject.owner) {
    return subjectCondition(subject);
  }
  // A process row is one (ts, pid); its group, and so its owner, is in
  // process_usage and process_group, where the user's own groups have no owner.
  return nameCondition(subject) +
         " AND (ts, pid) IN (SELECT u.ts, u.pid FROM process_usage AS u JOIN process_group AS g ON g.id = u.group_id "
         "WHERE ifnull(g.owner, 'user') = " +
         sqlLiteral(toString(*subject.owner)) + ")";
}

int64_t addingDays(int64_t days, int64_t time, const TimeZone& timeZone) {
  return timeZone.addingLocalDays(time, days);
}

std::optional<int64_t> earliest(const std::vector<int64_t>& times) {
  if (times.empty()) {
    return std::nullopt;
  }
  return *std::min_element(times.begin(), times.end());
}

namespace {

uint64_t wholeBytes(double bytes) { return Numeric::clampToUInt64(std::round(std::fmax(bytes, 0.0))); }

}  // namespace

std::string fileBytes(double bytes) { return Format::fileBytes(wholeBytes(bytes)); }

std::string memoryBytes(double bytes) { return Format::memoryBytes(wholeBytes(bytes)); }

std::string count(double value) { return Format::count(Numeric::roundToInt64(value)); }

std::string localTime(int64_t time, const TimeZone& timeZone) { return Format::localTime(time, timeZone, false); }

}  // namespace RuleFunctions
