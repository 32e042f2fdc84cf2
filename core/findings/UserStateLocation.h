#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/storage/StoreLocation.h"

// Where the user-state database and the folder of capture files live. Pure
// path-string rules: nothing here touches the file system, expands "~" or
// resolves links.
namespace UserStateLocation {

inline constexpr std::string_view databaseEnvironmentVariable = "QUILLMERE_USER_DB";
inline constexpr std::string_view capturesEnvironmentVariable = "QUILLMERE_CAPTURES_DIR";
inline constexpr std::string_view databaseFileName = StoreLocation::userStateFileName;
inline constexpr std::string_view capturesFolderName = StoreLocation::capturesFolderName;

// A non-empty explicit path; else a non-empty QUILLMERE_USER_DB; else
// "user.sqlite" in the folder of the base path (the collector database).
std::string databasePath(const std::string& basePath, const std::optional<std::string>& explicitPath,
                         const std::map<std::string, std::string>& environment);

// The same with QUILLMERE_CAPTURES_DIR and "captures".
std::string capturesDirectory(const std::string& basePath, const std::optional<std::string>& explicitPath,
                              const std::map<std::string, std::string>& environment);

// The path without its last component: "/x/y/z" and "/x/y/z/" give "/x/y",
// "/x" gives "/", a bare name gives "".
std::string folderOf(std::string_view path);

// `name` appended to `folder` as a path component; a bare `name` for an
// empty folder.
std::string appending(std::string_view folder, std::string_view name);

}  // namespace UserStateLocation
