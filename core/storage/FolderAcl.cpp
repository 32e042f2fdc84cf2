/*
 * Reads a folder's POSIX access ACL from its extended attribute and reduces it to who, besides the
 * owner and everyone else, may add names there. of fetches the raw value, asking again when it
 * grows between size and read, and hands it to parse. parse checks the header and entry layout,
 * then applies the mask to the owning-group and named entries.
 */
#include "core/storage/FolderAcl.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace FolderAcl {

namespace {

constexpr const char* attributeName = "system.posix_acl_access";
constexpr uint32_t version = 2;
constexpr size_t headerSize = 4;
constexpr size_t entrySize = 8;

// The entries' tags.
constexpr uint16_t ownerTag = 0x01;
constexpr uint16_t userTag = 0x02;
constexpr uint16_t owningGroupTag = 0x04;
constexpr uint16_t groupTag = 0x08;
constexpr uint16_t maskTag = 0x10;
constexpr uint16_t otherTag = 0x20;
// Write and search (execute): both are needed to add a name to a folder.
constexpr uint16_t writeAndSearch = 0x03;

// For example permission 7 under mask 5 gives 7 & 5 & 3 = 1, so write is masked off and the entry
// adds no names.
bool addsNames(uint16_t permission, uint16_t mask) { return (permission & mask & writeAndSearch) == writeAndSearch; }

// Reads `size` bytes from `at`, the last byte first, so bytes 02 00 00 00 give 2; parse checks the
// lengths before calling it.
uint32_t littleEndian(std::string_view bytes, size_t at, size_t size) {
  uint32_t value = 0;
  for (size_t index = size; index > 0; --index) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + index - 1]);
  }
  return value;
}

}  // namespace

std::optional<Writers> parse(std::string_view value) {
  // A 12-byte value (header plus one entry) passes the length test; 10 bytes or fewer than 4 do
  // not.
  if (value.size() < headerSize || (value.size() - headerSize) % entrySize != 0 ||
      littleEndian(value, 0, 4) != version) {
    return std::nullopt;
  }
  struct Named {
    uint16_t tag;
    uint16_t permission;
    uint32_t id;
  };
  // Named entries are held back until every entry is read, because the mask may come after them.
  std::vector<Named> named;
  // Without a mask (the system makes one wherever there are named entries)
  // nothing is masked.
  uint16_t mask = 0x07;
  std::optional<uint16_t> owningGroup;
  for (size_t at = headerSize; at < value.size(); at += entrySize) {
    const auto tag = static_cast<uint16_t>(littleEndian(value, at, 2));
    const auto permission = static_cast<uint16_t>(littleEndian(value, at + 2, 2));
    const uint32_t id = littleEndian(value, at + 4, 4);
    switch (tag) {
      case userTag:
      case groupTag:
        named.push_back({tag, permission, id});
        break;
      case maskTag:
        // A repeated mask or owning-group entry keeps the last one.
        mask = permission;
        break;
      case owningGroupTag:
        owningGroup = permission;
        break;
      case ownerTag:
      // The owner and other entries are left to the mode's owner and other bits, which the caller
      // reads.
      case otherTag:
        break;
      default:
        return std::nullopt;
    }
  }
  if (!owningGroup) {
    return std::nullopt;
  }
  Writers writers;
  writers.owningGroup = addsNames(*owningGroup, mask);
  for (const Named& entry : named) {
    if (!addsNames(entry.permission, mask)) {
      continue;
    }
    if (entry.tag == userTag) {
      writers.users.push_back(static_cast<uid_t>(entry.id));
    } else {
      writers.groups.push_back(static_cast<gid_t>(entry.id));
    }
  }
  return writers;
}

std::optional<Writers> of(const std::string& path, bool followLinks) {
  const auto get = [&path, followLinks](void* buffer, size_t size) {
    return followLinks ? ::getxattr(path.c_str(), attributeName, buffer, size)
                       : ::lgetxattr(path.c_str(), attributeName, buffer, size);
  };
  // The ACL may grow between asking its size and reading it: asked again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const ssize_t size = get(nullptr, 0);
    // A negative size covers every error, such as no attribute or no ACL support; an empty value
    // is treated the same as no ACL.
    if (size <= 0) {
      return std::nullopt;
    }
    std::string value(static_cast<size_t>(size), '\0');
    const ssize_t read = get(value.data(), value.size());
    if (read >= 0) {
      // The read may return fewer bytes than asked, so the value is cut to what came back.
      value.resize(static_cast<size_t>(read));
      return parse(value);
    }
    // ERANGE means the buffer was too small because the attribute grew; any other error ends the
    // attempt.
    if (errno != ERANGE) {
      return std::nullopt;
    }
  }
  // Three ERANGE results in a row give none.
  return std::nullopt;
}

}  // namespace FolderAcl
