#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/TimeZone.h"
#include "ui/foundations/environment/AppEnvironment.h"

class CollectorSystem;
class FileManager;

// A collector database that a newer Quillmere wrote cannot be read or
// recorded into by this one. The user may move it aside under a dated name,
// with its "-wal" and "-shm" files, so that the collector starts a fresh
// database; nothing is deleted. Refused while a collector records into it.
namespace SchemaGuard {

inline constexpr const char* websiteHost = "quillmere.app";
inline constexpr const char* websiteURL = "https://quillmere.app";

// Whether a collector holds a database's lock.
using LockProbe = std::function<bool(const std::string& databasePath)>;

// The database's folder, its base name + "-schema" + schema + "-" + the local
// time as "yyyyMMdd-HHmmss" + its extension: "quillmere.sqlite" becomes
// "quillmere-schema10-20261212-054206.sqlite".
std::string asidePath(const std::string& databasePath, int64_t schema, Date now, const TimeZone& timeZone);

// Moves the database and the companion files beside it to the aside path in
// the current time zone, and returns that path. Throws CollectorFileError
// and moves nothing while a collector holds the lock or when any of the three
// target names is taken; a failed move throws the file manager's error after
// putting back the files it had moved already.
std::string setAside(const std::string& databasePath, int64_t schema, Date now, FileManager& fileManager,
                     const CollectorSystem& system);
std::string setAside(const std::string& databasePath, int64_t schema, Date now, FileManager& fileManager,
                     const LockProbe& isLocked);

}  // namespace SchemaGuard
