#pragma once

#include <string>

namespace testing_support {

// Sets the C library's locale of the whole process (setlocale with LC_ALL)
// while it lives and restores the earlier one afterwards, as a GUI program
// that takes the user's locale would run. Not for tests that run threads of
// their own while the locale changes.
class ProcessLocale {
 public:
  explicit ProcessLocale(const char* name);
  ~ProcessLocale();
  ProcessLocale(const ProcessLocale&) = delete;
  ProcessLocale& operator=(const ProcessLocale&) = delete;

  // Whether the locale exists on this machine and is now in effect.
  bool active() const { return active_; }

 private:
  std::string previous_;
  bool active_ = false;
};

// The comma-decimal locale that scripts/setup generates.
inline constexpr const char* commaDecimalLocale = "de_DE.UTF-8";

}  // namespace testing_support
