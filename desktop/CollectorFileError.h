#pragma once

#include <stdexcept>
#include <string>

// A failure that collector control makes itself, with the complete English
// sentence shown to the user. Two errors are equal when their sentences are.
class CollectorFileError : public std::runtime_error {
 public:
  explicit CollectorFileError(const std::string& description) : std::runtime_error(description) {}

  std::string description() const { return what(); }

  friend bool operator==(const CollectorFileError& a, const CollectorFileError& b) {
    return a.description() == b.description();
  }
};
