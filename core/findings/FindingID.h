#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/findings/Finding.h"
#include "core/findings/FindingRule.h"

// Stable finding ids: the rule's id family, "-" and 10 lowercase hexadecimal
// digits, such as "drain-296fc09e84". An id is a pure function of the rule,
// the subject, an anchor time and (for the diagnostic-report rules) a
// discriminator, so the same problem found again keeps its id and the user's
// statuses and notes stay attached to it.
namespace FindingID {

inline constexpr size_t digitCount = 10;

// The top 40 bits of the 64-bit FNV-1a hash of
// rule id | subject key [| discriminator] | anchor.
std::string derive(FindingRule rule, const FindingSubject& subject, int64_t anchor,
                   const std::optional<std::string>& discriminator = std::nullopt);

// The latest of the anchors `through`, `through` − `step`, … down to `from`
// whose id (made without discriminator) is one of `ids`; none when no
// anchor of them gives one, or `step` is not above 0. Each anchor costs a
// few operations, so a span of days is searched second by second.
std::optional<int64_t> latestAnchor(FindingRule rule, const FindingSubject& subject,
                                    const std::vector<std::string>& ids, int64_t from, int64_t through,
                                    int64_t step = 1);

// Whether the text, exactly as given, is an id with a known family.
bool isValid(std::string_view text);

// Typed input without white space at its ends and lower-cased, when that is an id.
std::optional<std::string> normalized(std::string_view text);

// The rule whose family is the text before the first "-"; the digits are not checked.
std::optional<FindingRule> rule(std::string_view id);

}  // namespace FindingID
