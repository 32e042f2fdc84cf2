#pragma once

#include <string>
#include <string_view>

// The words for where a finding stands, so that every section, its chips,
// lines and buttons say the same thing. A finding's user status is open,
// resolved or ignored (the tool `quillmere` prints the same words); an open
// finding whose problem is over has ended, which is a fact of time and not a
// status of its own.
namespace FindingStatusWords {

inline constexpr std::string_view open = "Open";
inline constexpr std::string_view ended = "Ended";
inline constexpr std::string_view resolved = "Resolved";
inline constexpr std::string_view ignored = "Ignored";
inline constexpr std::string_view openAgain = "Open again";

// The actions that set a status.
inline constexpr std::string_view resolve = "Resolve";
inline constexpr std::string_view ignore = "Ignore";
inline constexpr std::string_view reopen = "Reopen";

// A resolved finding, with what it does now: "Resolved", or
// "Resolved · still going" while the problem goes on.
inline std::string resolvedNow(bool ongoing) {
  return ongoing ? std::string(resolved) + " \u00B7 still going" : std::string(resolved);
}

}  // namespace FindingStatusWords
