#pragma once

#include <map>
#include <string>
#include <string_view>

// Where the collector database lives.
namespace StoreLocation {

inline constexpr std::string_view environmentVariable = "QUILLMERE_DB";

// A non-empty QUILLMERE_DB, unchanged; otherwise
// <home>/Library/Application Support/Quillmere/quillmere.sqlite.
std::string databasePath(const std::map<std::string, std::string>& environment, const std::string& home);

// The same for this process's environment and the current user's home folder.
std::string databasePath();

}  // namespace StoreLocation
