/*
 * Implements the typed readers of PropertyValue. Each checks which alternative the variant holds
 * and returns nothing for any other kind, except that integer and real convert among the three
 * numeric alternatives.
 */
#include "platform/PropertyValue.h"

#include <cmath>
#include <limits>

namespace platform {

// A bool is not a number here, even though it is stored in the same variant.
bool PropertyValue::isNumber() const {
  return std::holds_alternative<int64_t>(value_) || std::holds_alternative<uint64_t>(value_) ||
         std::holds_alternative<double>(value_);
}

std::optional<int64_t> PropertyValue::integer() const {
  if (const auto* value = std::get_if<int64_t>(&value_)) {
    return *value;
  }
  if (const auto* value = std::get_if<uint64_t>(&value_)) {
    constexpr auto maximum = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // Unsigned values above INT64_MAX clamp instead of wrapping: 2^64−1 gives 9223372036854775807.
    return static_cast<int64_t>(*value > maximum ? maximum : *value);
  }
  if (const auto* value = std::get_if<double>(&value_)) {
    if (std::isnan(*value)) {
      return 0;
    }
    // 2^63 is exactly representable; anything at or above it is out of range.
    if (*value >= 9223372036854775808.0) {
      return std::numeric_limits<int64_t>::max();
    }
    // −2^63 itself passes and converts exactly, and negative infinity clamps here. The cast below
    // truncates toward zero, so −2.7 gives −2.
    if (*value < -9223372036854775808.0) {
      return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(*value);
  }
  return std::nullopt;
}

std::optional<double> PropertyValue::real() const {
  if (const auto* value = std::get_if<int64_t>(&value_)) {
    // Integers above 2^53 may lose precision: 2^53+1 comes back as 2^53.
    return static_cast<double>(*value);
  }
  if (const auto* value = std::get_if<uint64_t>(&value_)) {
    return static_cast<double>(*value);
  }
  if (const auto* value = std::get_if<double>(&value_)) {
    return *value;
  }
  return std::nullopt;
}

std::optional<bool> PropertyValue::boolean() const {
  if (const auto* value = std::get_if<bool>(&value_)) {
    return *value;
  }
  return std::nullopt;
}

const std::string* PropertyValue::text() const { return std::get_if<std::string>(&value_); }

std::optional<double> PropertyValue::date() const {
  if (const auto* value = std::get_if<Date>(&value_)) {
    return value->secondsSince1970;
  }
  return std::nullopt;
}

const PropertyValue::List* PropertyValue::list() const { return std::get_if<List>(&value_); }

const PropertyValue::Dictionary* PropertyValue::dictionary() const { return std::get_if<Dictionary>(&value_); }

const PropertyValue* PropertyValue::find(std::string_view name) const {
  const auto* entries = dictionary();
  return entries ? findProperty(*entries, name) : nullptr;
}

// Linear search that returns the first matching name. PropertyValue::find calls it after checking
// that the value is a dictionary.
const PropertyValue* findProperty(const PropertyValue::Dictionary& dictionary, std::string_view name) {
  for (const auto& [key, value] : dictionary) {
    if (key == name) {
      return &value;
    }
  }
  return nullptr;
}

}  // namespace platform
