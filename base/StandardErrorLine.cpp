#include "base/StandardErrorLine.h"

#include <unistd.h>

namespace StandardErrorLine {

void write(const std::string& message) noexcept {
  try {
    const std::string line = message + "\n";
    size_t written = 0;
    while (written < line.size()) {
      const ssize_t n = ::write(2, line.data() + written, line.size() - written);
      if (n <= 0) {
        return;
      }
      written += static_cast<size_t>(n);
    }
  } catch (...) {
    // Out of memory for the line: it is dropped.
  }
}

void writeThrough(const std::function<void(const std::string&)>& writer, const std::string& message) noexcept {
  if (!writer) {
    write(message);
    return;
  }
  try {
    writer(message);
  } catch (...) {
    // The line is dropped.
  }
}

}  // namespace StandardErrorLine
