#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>

// When a relative time ("35s ago", "2h 5m ago", "3d 2h ago") next reads
// differently, so that a screen can draw it again just then instead of
// leaving it as it was when the data came: every second while it counts
// seconds, at the turn of a minute while it counts hours and minutes, at the
// turn of an hour while it counts days and hours.
namespace AgoRefresh {

// Seconds from `now` (at least 1) until `Format::ago(moment, now)` changes.
int64_t secondsUntilChange(int64_t moment, int64_t now);

// The unix second at which the first of these relative times changes; none
// without any.
std::optional<int64_t> nextChange(std::initializer_list<std::optional<int64_t>> moments, int64_t now);

}  // namespace AgoRefresh
