#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

// Bytes written as pairs of hex digits; spaces and "|" between them are
// ignored.
std::string hexBytes(std::string_view hex);

// The access ACL "u::rwx u:65533:rwx u:65534:rwx g::rwx m::<mask> o::r-x"
// as the "system.posix_acl_access" attribute holds it; `mask` is "7" for
// rwx, "5" for r-x.
std::string sharedWithTwoUsers(char mask = '7');

// Sets the file's access ACL (the attribute's bytes). False, with nothing
// set, where its file system keeps no ACLs.
bool setAccessAcl(const std::filesystem::path& path, const std::string& bytes);

}  // namespace testing_support
