#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

// Bytes written as pairs of hex digits; spaces and "|" between them are
// ignored.
std::string hexBytes(std::string_view hex);

// An ACL written as getfacl's short form, "u::rwx u:65533:rwx g::r-x m::rwx
// o::---", as the "system.posix_acl_access" (or "…_default") attribute holds
// it: its entries in the order the system keeps them.
std::string aclBytes(std::string_view entries);

// Sets the file's access ACL (the attribute's bytes). False, with nothing
// set, where its file system keeps no ACLs.
bool setAccessAcl(const std::filesystem::path& path, const std::string& bytes);

// Sets the folder's default ACL, which the files and folders made in it
// inherit. False, with nothing set, where its file system keeps no ACLs.
bool setDefaultAcl(const std::filesystem::path& folder, const std::string& bytes);

}  // namespace testing_support
