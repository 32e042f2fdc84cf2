/*
 * Strict readers of single JSON values and the two error types. Each reader throws DecodingError
 * with an empty key, and the header's callers attach the member path through within as the error
 * passes outward.
 */
#include "core/findings/JsonCoding.h"

#include <cmath>
#include <limits>

namespace JsonCoding {

namespace {

// An empty key means the error is still at the bare value, before any caller has named its member.
std::string describe(const std::string& key, const std::string& problem) {
  return key.empty() ? "the value " + problem : "\"" + key + "\" " + problem;
}

}  // namespace

DecodingError::DecodingError(std::string key, const std::string& problem)
    : std::runtime_error(describe(key, problem)), key_(std::move(key)), problem_(problem) {}

DecodingError DecodingError::within(std::string_view outer) const {
  std::string path(outer);
  if (!key_.empty()) {
    // Array indices join without a dot: key "[2]" within "findings" gives "findings[2]", and key
    // "kind" within "subject" gives "subject.kind".
    if (key_.front() != '[') {
      path += '.';
    }
    path += key_;
  }
  return DecodingError(std::move(path), problem_);
}

EncodingError::EncodingError(const std::string& key)
    : std::runtime_error("\"" + key + "\" is not a finite number and cannot be written as JSON") {}

Json number(double value, std::string_view key) {
  if (!std::isfinite(value)) {
    throw EncodingError(std::string(key));
  }
  return Json(value);
}

void decode(const Json& json, int64_t& out) {
  // nlohmann::json stores non-negative integers parsed from text as unsigned, so this branch takes
  // only negative ones; unsigned values are range-checked below.
  if (json.is_number_integer() && !json.is_number_unsigned()) {
    out = json.get<int64_t>();
    return;
  }
  if (json.is_number_unsigned()) {
    const uint64_t value = json.get<uint64_t>();
    if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      throw DecodingError("", "is too large for a 64-bit integer");
    }
    out = static_cast<int64_t>(value);
    return;
  }
  if (json.is_number_float()) {
    // A whole number written with a fraction part ("3.0") is still an integer.
    const double value = json.get<double>();
    constexpr double limit = 9223372036854775808.0;  // 2^63
    if (std::trunc(value) != value) {
      throw DecodingError("", "must be an integer");
    }
    // 2^63 is exact as a double, so comparing with >= rejects every value the cast would overflow,
    // while -2^63 itself still converts.
    if (value < -limit || value >= limit) {
      throw DecodingError("", "is too large for a 64-bit integer");
    }
    out = static_cast<int64_t>(value);
    return;
  }
  throw DecodingError("", "must be an integer");
}

// Any JSON number is accepted, integer or not; integers beyond 2^53 are rounded by the conversion
// to double.
void decode(const Json& json, double& out) {
  if (!json.is_number()) {
    throw DecodingError("", "must be a number");
  }
  out = json.get<double>();
}

void decode(const Json& json, bool& out) {
  if (!json.is_boolean()) {
    throw DecodingError("", "must be true or false");
  }
  out = json.get<bool>();
}

void decode(const Json& json, std::string& out) {
  if (!json.is_string()) {
    throw DecodingError("", "must be a text");
  }
  out = json.get<std::string>();
}

const Json& object(const Json& json) {
  if (!json.is_object()) {
    throw DecodingError("", "must be an object");
  }
  return json;
}

}  // namespace JsonCoding
