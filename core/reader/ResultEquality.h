#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/UnicodeText.h"

// The equality of the reader's results: texts compare by canonical
// equivalence, an absent text equals only an absent one. Numbers compare
// numerically with ==, so a field that is not a number makes two values
// unequal.
namespace ResultEquality {

inline bool sameText(std::string_view a, std::string_view b) { return UnicodeText::canonicallyEqual(a, b); }

inline bool sameOptionalText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) {
    return !a && !b;
  }
  return UnicodeText::canonicallyEqual(*a, *b);
}

}  // namespace ResultEquality
