#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>
#include <type_traits>

// Enumerations stored or shown by fixed texts. One table of {value, text}
// pairs gives both directions, so a value's text and the parse of that text
// cannot drift apart.
namespace EnumText {

template <typename Enum>
struct Entry {
  Enum value;
  std::string_view text;
};

template <typename Enum, size_t N>
using Table = std::array<Entry<Enum>, N>;

// The text of `value`; the text of `fallback` when the table lacks `value`
// (a value cast from a number outside the enumeration).
template <typename Enum, size_t N>
constexpr std::string_view text(const Table<Enum, N>& table, Enum value, Enum fallback) {
  std::string_view fallbackText;
  for (const Entry<Enum>& entry : table) {
    if (entry.value == value) {
      return entry.text;
    }
    if (entry.value == fallback) {
      fallbackText = entry.text;
    }
  }
  return fallbackText;
}

// The value whose text is exactly `text` (case and spaces count), or none.
template <typename Enum, size_t N>
constexpr std::optional<Enum> value(const Table<Enum, N>& table, std::string_view text) {
  for (const Entry<Enum>& entry : table) {
    if (entry.text == text) {
      return entry.value;
    }
  }
  return std::nullopt;
}

// The case of `cases` whose `toString` is exactly `text`, or none: for an
// enumeration whose texts sit in a table of its own with more columns.
template <typename Cases>
constexpr auto parse(const Cases& cases, std::string_view text)
    -> std::optional<std::decay_t<decltype(*std::begin(cases))>> {
  for (const auto& value : cases) {
    if (toString(value) == text) {
      return value;
    }
  }
  return std::nullopt;
}

}  // namespace EnumText
