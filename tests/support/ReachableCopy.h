#pragma once

#include <filesystem>

namespace testing_support {

// A copy of a program or folder of the build tree (the app bundle, the
// collector) that every user can reach and run, for tests that run it as
// another user: the checkout may lie in a folder no one else may enter,
// such as root's home or a "mktemp -d" folder.
//
// As root the copy lives in a folder of its own below
// /var/lib/quillmere-tests, a place the app accepts for its bundle (unlike
// the temporary folders), with folders others may enter and files they may
// read and run; symbolic links are followed, files are hard links where the
// build tree's own modes let others read them. The copy is made once per
// source and removed when the process that made it ends (copies of a
// process that ended without removing them go when the next one makes
// one). Anyone but root runs programs as themselves, so for them `path`
// comes back as it is. Throws std::runtime_error when no copy can be made.
std::filesystem::path reachableCopy(const std::filesystem::path& path);

}  // namespace testing_support
