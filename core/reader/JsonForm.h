#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The encoding rules shared by the JSON forms of the reader's results. Every
// result is written as an object whose members are its fields, named exactly
// like them and in field order; an absent optional is left out, never written
// as null; a present empty list is an empty array. Integers stay JSON
// integers (unsigned ones never negative), doubles are JSON numbers passed to
// the writer unchanged, enumerations are their raw texts (through their own
// to_json). The forms are encode-only.
namespace JsonForm {

// An order-keeping writer: members appear in the order they are put.
using Json = nlohmann::ordered_json;

// An empty object to fill member by member and then hand to the caller's
// writer in one assignment, so nothing half-written reaches it.
inline Json object() { return Json::object(); }

// One member. Nested records and lists go through their own to_json.
template <typename T>
void put(Json& object, std::string_view key, const T& value) {
  object[std::string(key)] = value;
}

// An optional member: left out when absent.
template <typename T>
void put(Json& object, std::string_view key, const std::optional<T>& value) {
  if (value) {
    object[std::string(key)] = *value;
  }
}

// A type's key set maps a text back to its key: an exact match of a field
// name, nothing for any other text.
template <size_t N>
std::optional<std::string_view> key(const std::array<std::string_view, N>& keys, std::string_view text) {
  for (const std::string_view candidate : keys) {
    if (candidate == text) {
      return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace JsonForm
