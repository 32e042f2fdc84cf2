#include "base/CLocale.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cstdarg>
#include <cstdio>

namespace CLocale {

namespace {

// One "C" locale object for the whole process, made on first use and never
// freed (threads may hold it until the end).
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// Switches the calling thread to the "C" locale while it lives.
class ThreadLocale {
 public:
  ThreadLocale() : previous_(cLocale() != nullptr ? uselocale(cLocale()) : nullptr) {}
  ~ThreadLocale() {
    if (previous_ != nullptr) {
      uselocale(previous_);
    }
  }
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;

 private:
  locale_t previous_;
};

}  // namespace

std::string printed(const char* format, ...) {
  const ThreadLocale locale;
  char buffer[64];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  if (length < 0) {
    return {};
  }
  if (static_cast<size_t>(length) < sizeof buffer) {
    return std::string(buffer, static_cast<size_t>(length));
  }
  // Only "%f" of a huge double gets this long.
  std::string out(static_cast<size_t>(length) + 1, '\0');
  va_start(arguments, format);
  std::vsnprintf(out.data(), out.size(), format, arguments);
  va_end(arguments);
  out.resize(static_cast<size_t>(length));
  return out;
}

std::string decimal(int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

LeadingNumber leadingDouble(std::string_view text) {
  const std::string terminated(text);
  char* end = nullptr;
  // Without a locale object (no memory for one) the process's locale is the best left.
  const double value = cLocale() != nullptr ? strtod_l(terminated.c_str(), &end, cLocale())
                                            : std::strtod(terminated.c_str(), &end);
  return LeadingNumber{value, static_cast<size_t>(end - terminated.c_str())};
}

std::optional<double> parseDouble(std::string_view text) {
  if (text.empty() || text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r')) {
    return std::nullopt;
  }
  const LeadingNumber number = leadingDouble(text);
  if (number.length == 0 || number.length != text.size()) {
    return std::nullopt;
  }
  return number.value;
}

}  // namespace CLocale
