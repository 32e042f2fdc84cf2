/*
 * Builds a device-and-inode identity from stat of a path or fstat of a descriptor, and hashes it
 * so identities can key unordered containers; a failed call gives none.
 */
#include "core/storage/FileIdentity.h"

#include <sys/stat.h>

namespace {

FileIdentity identityOf(const struct stat& status) {
  return FileIdentity{static_cast<int64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

}  // namespace

std::optional<FileIdentity> FileIdentity::ofPath(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return identityOf(status);
}

std::optional<FileIdentity> FileIdentity::ofDescriptor(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    return std::nullopt;
  }
  return identityOf(status);
}

size_t std::hash<FileIdentity>::operator()(const FileIdentity& identity) const noexcept {
  size_t seed = std::hash<int64_t>{}(identity.device);
  // Mixes the inode's hash into the device's with a fixed constant and shifts of the seed, so the
  // same inode on two devices hashes apart.
  seed ^= std::hash<uint64_t>{}(identity.inode) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  return seed;
}
