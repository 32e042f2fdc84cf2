#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

// The JSON forms of findings, reports, the configuration and user state: one
// member per field, named like the field and written in field order; an
// absent optional is left out. Reading is strict: every other key is
// required, a value of the wrong type fails, an integer field takes no
// fractional number, unknown keys are ignored, and nothing is partly read.
namespace JsonCoding {

using Json = nlohmann::ordered_json;

// Reading failed; `key` is the path of the member at fault, such as
// "findings[2].subject.kind".
class DecodingError : public std::runtime_error {
 public:
  DecodingError(std::string key, const std::string& problem);
  const std::string& key() const { return key_; }
  const std::string& problem() const { return problem_; }
  // The same error seen from the object that holds `outer`.
  DecodingError within(std::string_view outer) const;

 private:
  std::string key_;
  std::string problem_;
};

// Writing failed: a number that JSON text cannot hold.
class EncodingError : public std::runtime_error {
 public:
  explicit EncodingError(const std::string& key);
};

// A finite number for the member `key`; throws EncodingError otherwise.
// Writers build their object in a local value and assign it at the end: a
// throw while nlohmann::json constructs itself from a value would leak what
// it had built so far.
Json number(double value, std::string_view key);

// Reading one value of a member; the key is named by the caller on failure.
void decode(const Json& json, int64_t& out);
void decode(const Json& json, double& out);
void decode(const Json& json, bool& out);
void decode(const Json& json, std::string& out);

template <typename T>
void decode(const Json& json, std::vector<T>& out);

// Value types and enumerations decode through their from_json beside the type.
template <typename T>
  requires std::is_class_v<T> || std::is_enum_v<T>
void decode(const Json& json, T& out) {
  from_json(json, out);
}

template <typename T>
void decode(const Json& json, std::vector<T>& out) {
  if (!json.is_array()) {
    throw DecodingError("", "must be an array");
  }
  std::vector<T> values;
  values.reserve(json.size());
  for (size_t index = 0; index < json.size(); ++index) {
    T value{};
    try {
      decode(json[index], value);
    } catch (const DecodingError& error) {
      throw error.within("[" + std::to_string(index) + "]");
    }
    values.push_back(std::move(value));
  }
  out = std::move(values);
}

// The object itself; anything else fails.
const Json& object(const Json& json);

// The member `key` of an object, which must be there and not null.
template <typename T>
T required(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) {
    throw DecodingError(std::string(key), "is missing");
  }
  T value{};
  try {
    decode(*found, value);
  } catch (const DecodingError& error) {
    throw error.within(key);
  }
  return value;
}

// The member `key`, absent when it is missing or null.
template <typename T>
std::optional<T> optional(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) {
    return std::nullopt;
  }
  return required<T>(object, key);
}

// An enumeration written as its raw text, read back with `parse`, which
// gives none for a text that names no case.
template <typename Enum, typename Parse>
void decodeEnum(const Json& json, Enum& out, Parse parse) {
  std::string text;
  decode(json, text);
  const std::optional<Enum> value = parse(text);
  if (!value) {
    throw DecodingError("", "has the unknown value \"" + text + "\"");
  }
  out = *value;
}

}  // namespace JsonCoding
