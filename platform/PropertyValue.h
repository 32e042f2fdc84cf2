#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

// One value of a system property as the platform hands it over: a Boolean, a
// number (integer or floating point), a text, a date, a list or a dictionary
// of named values. Readers ask for the kind they expect and get nothing when
// the value is of another kind, so a property of the wrong kind counts as
// missing.
class PropertyValue {
 public:
  // A point in time as seconds since 1970-01-01 UTC.
  struct Date {
    double secondsSince1970 = 0;
    friend bool operator==(const Date&, const Date&) = default;
  };
  using List = std::vector<PropertyValue>;
  // Named values in the order the platform gave them; names are unique.
  using Dictionary = std::vector<std::pair<std::string, PropertyValue>>;

  PropertyValue(bool value) : value_(value) {}
  template <typename Integer,
            std::enable_if_t<std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>, int> = 0>
  PropertyValue(Integer value) : value_(integerValue(value)) {}
  PropertyValue(double value) : value_(value) {}
  PropertyValue(std::string value) : value_(std::move(value)) {}
  PropertyValue(const char* value) : value_(std::string(value)) {}
  PropertyValue(Date value) : value_(value) {}
  PropertyValue(List value) : value_(std::move(value)) {}
  PropertyValue(Dictionary value) : value_(std::move(value)) {}

  bool isNumber() const;
  // A number as a signed 64-bit integer: floating-point numbers are truncated
  // toward zero and clamped to the range (NaN gives 0). None for other kinds.
  std::optional<int64_t> integer() const;
  // A number as a double. None for other kinds.
  std::optional<double> real() const;
  // Only a Boolean.
  std::optional<bool> boolean() const;
  // Only a text.
  const std::string* text() const;
  // Only a date, as seconds since 1970.
  std::optional<double> date() const;
  const List* list() const;
  const Dictionary* dictionary() const;

  // The value under a name when this is a dictionary that has it.
  const PropertyValue* find(std::string_view name) const;

  friend bool operator==(const PropertyValue&, const PropertyValue&) = default;

 private:
  template <typename Integer>
  static std::variant<bool, int64_t, uint64_t, double, std::string, Date, List, Dictionary> integerValue(
      Integer value) {
    if constexpr (std::is_signed_v<Integer>) {
      return static_cast<int64_t>(value);
    } else {
      return static_cast<uint64_t>(value);
    }
  }

  // Unsigned numbers above the signed range stay exact until read.
  std::variant<bool, int64_t, uint64_t, double, std::string, Date, List, Dictionary> value_;
};

// The value under a name in a dictionary, or null.
const PropertyValue* findProperty(const PropertyValue::Dictionary& dictionary, std::string_view name);

}  // namespace platform
