#pragma once

#include <optional>
#include <string>

// The pause marker "<database>.paused": while it exists the collector does not
// record. The app creates and removes it; the collector only tests whether it
// exists and never reads it.
namespace CollectorPause {

enum class Point {
  start,                // before anything else
  afterWaitingForLock,  // once another collector let go of the lock
  reading,              // before every reading
};

inline constexpr const char* markerSuffix = ".paused";

// The database path with links and relative parts resolved (only its folder
// when the file does not exist yet; unchanged when neither resolves).
std::string canonicalPath(const std::string& databasePath);

// canonicalPath followed by ".paused": the collector and the app name the same
// marker however each spells the database path.
std::string markerPath(const std::string& databasePath);

// Whether anything exists at the marker path, a dangling link included.
bool isPaused(const std::string& databasePath);

// The log text for a pause found at a point, or none when not paused.
std::optional<std::string> message(bool paused, const std::string& markerPath, Point point);

}  // namespace CollectorPause
