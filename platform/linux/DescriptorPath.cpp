/*
 * Resolves an open descriptor to its file path through its /proc/self/fd link; targets that are
 * not absolute paths, and links that fill the buffer, give none.
 */
#include "platform/DescriptorPath.h"

#include <unistd.h>

namespace platform {

std::optional<std::string> pathOfDescriptor(int descriptor) {
  if (descriptor < 0) {
    return std::nullopt;
  }
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  char buffer[4096];
  const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer || buffer[0] != '/') {
    return std::nullopt;
  }
  return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace platform
