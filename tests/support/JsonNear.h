#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace testing_support {

// Whether two JSON values are equal, numbers within `relative` of each other
// (relative to the larger magnitude; integers exactly). On a difference,
// `where` tells the path of the first one.
bool jsonNear(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b, double relative, std::string& where,
              const std::string& path = "");

}  // namespace testing_support
