#pragma once

#include <filesystem>

namespace testing_support {

// A collector database as the collector's store makes it, with no minute
// recorded; missing folders are made.
void writeCollectorDatabase(const std::filesystem::path& path);

// A user-state database as the app's store makes it, holding nothing.
void writeUserStateDatabase(const std::filesystem::path& path);

}  // namespace testing_support
