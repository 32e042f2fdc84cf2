#pragma once

#include <cstddef>
#include <filesystem>

namespace testing_support {

// A database path in `folder` (whose links are resolved first) that is
// exactly `length` bytes long in full, its folders made (none longer than
// 200 bytes) and nothing at it. Needs `length` at least 10 bytes more than
// the folder's own.
std::filesystem::path databasePathOfLength(const std::filesystem::path& folder, size_t length);

}  // namespace testing_support
