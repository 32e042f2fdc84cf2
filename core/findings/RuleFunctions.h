#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/TimeZone.h"
#include "core/findings/Finding.h"

// The plain functions that every rule shares: the conditions of evidence
// queries, calendar arithmetic and the texts of figures in summaries and
// advice.
namespace RuleFunctions {

// An SQL expression of exactly the text, on one line: the text with every
// "'" doubled, in single quotes; a scalar that would take a terminal off the
// line, reorder it or show as nothing (DisplayText::escapes: a line break, a
// tab, another control character, an invisible format character such as a
// bidirectional control) is written as a char() call
// with its code point, joined to the quoted runs with "||" and the whole in
// parentheses: "a<LF>b" is "('a' || char(10) || 'b')". Invalid UTF-8 is read
// as U+FFFD, as the stored texts it is compared with are read.
std::string sqlLiteral(std::string_view text);

// "ts > <after> AND ts <= <through>".
std::string timeCondition(int64_t after, int64_t through);

// Selects the subject's app by the group columns of the views that have them
// all (`app_usage`, `app_history`, `sleep_blocker_usage`): by device id for
// an app of a simulator device, else by name and bundle id, and by
// `group_owner` when the subject has an owner.
std::string subjectCondition(const FindingSubject& subject);

// The same condition for the `usage` view, which has no `group_owner`: a
// subject with an owner is selected by name and bundle id, and its rows are
// narrowed to those of a process group with that owner through
// `process_usage` and `process_group`, which record it. Without an owner (or
// with a device) it is `subjectCondition` itself.
std::string usageSubjectCondition(const FindingSubject& subject);

// The same local clock time `days` calendar days later (or earlier) in the
// zone; across a daylight-saving change the time of day stays.
int64_t addingDays(int64_t days, int64_t time, const TimeZone& timeZone);

// The smallest time, or none for an empty list.
std::optional<int64_t> earliest(const std::vector<int64_t>& times);

// Figures in texts: byte counts rounded to whole bytes with negatives as 0,
// in file (decimal) or memory (binary) style; counts rounded half away from
// zero ("12,345"); local times without seconds.
std::string fileBytes(double bytes);
std::string memoryBytes(double bytes);
std::string count(double value);
std::string localTime(int64_t time, const TimeZone& timeZone);

}  // namespace RuleFunctions
