#pragma once

#include <iterator>
#include <optional>
#include <string_view>
#include <type_traits>

// Enumerations shown or stored by their raw texts: each has a `toString` and a
// list of all its cases.
namespace RawValues {

// The case whose raw text is exactly `text`, or none.
template <typename Cases>
auto parse(const Cases& cases, std::string_view text) -> std::optional<std::decay_t<decltype(*std::begin(cases))>> {
  for (const auto& value : cases) {
    if (toString(value) == text) {
      return value;
    }
  }
  return std::nullopt;
}

}  // namespace RawValues
