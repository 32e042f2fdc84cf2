/*
 * Compares two JSON trees recursively, allowing a relative tolerance where either side is a
 * floating number. On the first mismatch it writes a slash-separated path, the kind of difference
 * and both values into `where`, and returns false.
 */
#include "tests/support/JsonNear.h"

#include <algorithm>
#include <cmath>

namespace testing_support {

bool jsonNear(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b, double relative, std::string& where,
              const std::string& path) {
  const auto differs = [&](const std::string& what) {
    where = (path.empty() ? "/" : path) + ": " + what + " (" + a.dump() + " vs " + b.dump() + ")";
    return false;
  };
  // When either side is floating, both are compared as doubles, so 2 and 2.0 match. Two integers
  // fall through to exact equality.
  if (a.is_number_float() || b.is_number_float()) {
    if (!a.is_number() || !b.is_number()) {
      return differs("types");
    }
    const double x = a.get<double>();
    const double y = b.get<double>();
    // With x = 100, y = 100.5 and relative = 0.01: 0.5 ≤ 1.005, so they match. x == y covers equal
    // values whose tolerance would be zero, such as two zeros.
    if (x == y || std::fabs(x - y) <= relative * std::max(std::fabs(x), std::fabs(y))) {
      return true;
    }
    return differs("numbers");
  }
  if (a.type() != b.type()) {
    return differs("types");
  }
  if (a.is_object()) {
    if (a.size() != b.size()) {
      return differs("member counts");
    }
    // Equal sizes plus every key of `a` being found in `b` means both have the same keys, in any
    // order.
    for (auto item = a.begin(); item != a.end(); ++item) {
      if (!b.contains(item.key())) {
        return differs("missing " + item.key());
      }
      if (!jsonNear(item.value(), b.at(item.key()), relative, where, path + "/" + item.key())) {
        return false;
      }
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) {
      return differs("lengths");
    }
    for (size_t index = 0; index < a.size(); ++index) {
      if (!jsonNear(a[index], b[index], relative, where, path + "/" + std::to_string(index))) {
        return false;
      }
    }
    return true;
  }
  return a == b ? true : differs("values");
}

}  // namespace testing_support
