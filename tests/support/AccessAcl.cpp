#include "tests/support/AccessAcl.h"

#include <sys/xattr.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace testing_support {

std::string hexBytes(std::string_view hex) {
  std::string bytes;
  std::string pair;
  for (const char digit : hex) {
    if (digit == ' ' || digit == '|') {
      continue;
    }
    pair += digit;
    if (pair.size() == 2) {
      bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
      pair.clear();
    }
  }
  if (!pair.empty()) {
    throw std::invalid_argument("an odd number of hex digits");
  }
  return bytes;
}

std::string sharedWithTwoUsers(char mask) {
  return hexBytes(std::string("02000000 | 0100 0700 ffffffff | 0200 0700 fdff0000 | 0200 0700 feff0000 | ") +
                  "0400 0700 ffffffff | 1000 0" + mask + "00 ffffffff | 2000 0500 ffffffff");
}

bool setAccessAcl(const std::filesystem::path& path, const std::string& bytes) {
  if (::setxattr(path.c_str(), "system.posix_acl_access", bytes.data(), bytes.size(), 0) == 0) {
    return true;
  }
  if (errno == ENOTSUP || errno == EOPNOTSUPP) {
    return false;
  }
  throw std::system_error(errno, std::generic_category(), "setxattr " + path.string());
}

}  // namespace testing_support
