#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>

// The arrow-key rule of every keyboard list: the id `step` places after the
// current one (before it for a negative step), held at the list's ends; with
// no current id, or one no longer in the list, the first id (the last for a
// negative step). None for an empty list, and the key then stays unhandled.
// With repeated ids the first occurrence of the current one counts.
template <typename Id>
std::optional<Id> movedSelection(const std::optional<Id>& from, int step, std::span<const Id> ids) {
  if (ids.empty()) {
    return std::nullopt;
  }
  if (from) {
    const auto found = std::find(ids.begin(), ids.end(), *from);
    if (found != ids.end()) {
      const std::ptrdiff_t last = std::ptrdiff_t(ids.size()) - 1;
      const std::ptrdiff_t index = std::clamp<std::ptrdiff_t>((found - ids.begin()) + step, 0, last);
      return ids[size_t(index)];
    }
  }
  return step < 0 ? ids.back() : ids.front();
}
