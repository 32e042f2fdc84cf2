/*
 * Turns text written in tests into raw bytes: hex pairs for any data, and getfacl's short ACL form
 * into the binary value of the POSIX ACL extended attributes. setAccessAcl and setDefaultAcl then
 * write that value with setxattr. aclBytes parses each word into a tag, an id and permission bits,
 * sorts the entries, and lays them out after a four-byte header. The setters return false on a
 * file system without ACL support and throw on any other failure.
 */
#include "tests/support/AccessAcl.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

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
      // stoi reads the pair in base 16, so "0a |ff" gives the bytes 0x0a and 0xff; a pair that is
      // not hex makes it throw.
      bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
      pair.clear();
    }
  }
  if (!pair.empty()) {
    throw std::invalid_argument("an odd number of hex digits");
  }
  return bytes;
}

std::string aclBytes(std::string_view entries) {
  struct Entry {
    uint16_t tag;
    uint32_t id;
    uint16_t permission;
  };
  std::vector<Entry> parsed;
  std::istringstream words{std::string(entries)};
  for (std::string word; words >> word;) {
    const size_t first = word.find(':');
    const size_t second = word.find(':', first + 1);
    // The kind must be a single character and the permission exactly three characters after the
    // second colon: "u:65533:r-x" has colons at 1 and 7 and a size of 7 + 4 = 11.
    if (first != 1 || second == std::string::npos || word.size() != second + 4) {
      throw std::invalid_argument("not an ACL entry: " + word);
    }
    const std::string id = word.substr(first + 1, second - first - 1);
    const std::string permission = word.substr(second + 1);
    uint16_t bits = 0;
    for (size_t index = 0; index < 3; ++index) {
      if (permission[index] == "rwx"[index]) {
        // Each letter in its place sets 4, 2 or 1 in turn, so "r-x" gives 4 | 1 = 5.
        bits |= static_cast<uint16_t>(4 >> index);
      } else if (permission[index] != '-') {
        throw std::invalid_argument("not a permission: " + permission);
      }
    }
    // The tags: the owner, a named user, the owning group, a named group,
    // the mask, the rest.
    const char kind = word[0];
    const uint16_t tag = kind == 'u'   ? (id.empty() ? 0x01 : 0x02)
                         : kind == 'g' ? (id.empty() ? 0x04 : 0x08)
                         : kind == 'm' ? 0x10
                         : kind == 'o' ? 0x20
                                       : throw std::invalid_argument("not an ACL entry: " + word);
    // Entries written without an id store all ones in the id field.
    parsed.push_back({tag, id.empty() ? 0xffffffffu : static_cast<uint32_t>(std::stoul(id)), bits});
  }
  // Sorting by tag, then by id, puts the entries in the order the system keeps them; duplicates
  // are kept as written.
  std::sort(parsed.begin(), parsed.end(),
            [](const Entry& a, const Entry& b) { return std::pair(a.tag, a.id) < std::pair(b.tag, b.id); });
  // The header is the value 2 as four little-endian bytes.
  std::string bytes = {2, 0, 0, 0};
  const auto append = [&bytes](uint32_t value, size_t size) {
    for (size_t index = 0; index < size; ++index) {
      bytes += static_cast<char>((value >> (8 * index)) & 0xff);
    }
  };
  // Each entry takes eight bytes, every field little-endian, so "u::rwx" becomes 01 00 07 00 ff ff
  // ff ff.
  for (const Entry& entry : parsed) {
    append(entry.tag, 2);
    append(entry.permission, 2);
    append(entry.id, 4);
  }
  return bytes;
}

namespace {

bool setAcl(const std::filesystem::path& path, const char* attribute, const std::string& bytes) {
  if (::setxattr(path.c_str(), attribute, bytes.data(), bytes.size(), 0) == 0) {
    return true;
  }
  if (errno == ENOTSUP || errno == EOPNOTSUPP) {
    return false;
  }
  // Any other failure, such as a missing file, throws with errno, the attribute and the path.
  throw std::system_error(errno, std::generic_category(), std::string("setxattr ") + attribute + " " + path.string());
}

}  // namespace

bool setAccessAcl(const std::filesystem::path& path, const std::string& bytes) {
  return setAcl(path, "system.posix_acl_access", bytes);
}

bool setDefaultAcl(const std::filesystem::path& folder, const std::string& bytes) {
  return setAcl(folder, "system.posix_acl_default", bytes);
}

}  // namespace testing_support
