#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/collector-support/CollectorOptions.h"

// A command line the collector cannot act on. The message is the whole
// description; two errors are equal when their messages are.
class CollectorUsageError : public std::runtime_error {
 public:
  explicit CollectorUsageError(const std::string& message) : std::runtime_error(message) {}

  std::string message() const { return what(); }

  friend bool operator==(const CollectorUsageError& a, const CollectorUsageError& b) {
    return std::string(a.what()) == b.what();
  }
};

// The collector's command line: a pure parser that reads no files and prints nothing.
namespace CollectorArguments {

struct Bounds {
  int64_t min = 0;
  int64_t max = 0;
};

inline constexpr Bounds intervalBounds{1, 3600};
inline constexpr Bounds flushEveryBounds{1, 60};
inline constexpr size_t maxReportDirectories = 8;

// Parses the arguments that follow the program name. Throws
// CollectorUsageError at the first argument it cannot accept.
CollectorCommand parse(const std::vector<std::string>& arguments);

// The text --help prints (without a final line break).
const std::string& usage();

}  // namespace CollectorArguments
