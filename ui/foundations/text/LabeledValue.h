#pragma once

#include <optional>
#include <string>

// One labelled line of a list of facts: "Path", "File", "Last sample", …
struct LabeledValue {
  std::string label;
  std::string value;
  // A second line under the value, such as the error behind it.
  std::optional<std::string> note;

  friend bool operator==(const LabeledValue&, const LabeledValue&) = default;
};
