#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

// The pause marker "<database>.paused": while the user's own one exists the
// collector does not record. The app creates and removes it; the collector
// only looks at what is there and never reads it.
namespace CollectorPause {

enum class Point {
  start,                // before the lock and the store; only another program's file is refused first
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

// What stands at the marker path, as lstat shows it.
struct Marker {
  enum class Standing {
    absent,
    // The file or link of the user whose collector it is judged for (the
    // user's own, root's own for root), a dangling link included: recording
    // is paused.
    own,
    // Another user's (in a folder open to all, such as /tmp): ignored, and
    // recording goes on.
    another,
  };
  Standing standing = Standing::absent;
  // Who owns what is there: a link's own owner, never its target's.
  uid_t owner = 0;
  // For another user's: the line that names it and its owner
  // ("<marker>: belongs to another user (uid 1001); …").
  std::string ignoredLine;
  // Where it was judged for the collector of a user other than this
  // process's (the owner of a database this process reads): that user.
  std::optional<uid_t> collectorUser;

  bool pauses() const { return standing == Standing::own; }
};

// Whether what is at the marker path pauses: the one rule of the collector,
// the app and the tool. `status` is lstat's of `markerPath` (none when
// nothing is there); only a marker of the user's own counts
// (DatabasePathCheck's owner rule), a link by the link's owner.
Marker marker(const std::string& markerPath, const std::optional<struct stat>& status);
// The same for what is at `markerPath` now; a link is never followed.
Marker markerAt(const std::string& markerPath);

// What is at the database's marker as the collector that records to the
// database judges it: a collector writes only its own user's files, so where
// the database exists and belongs to another user than this process's (root
// reading a user's database), only that user's marker pauses, and another
// one is ignored with a line that says whose it is and whose would count.
// Otherwise the same as markerAt(markerPath(databasePath)).
Marker databaseMarker(const std::string& databasePath);

// Whether the user's own marker of the database exists.
bool isPaused(const std::string& databasePath);

// The log text for a pause found at a point, or none when not paused.
std::optional<std::string> message(bool paused, const std::string& markerPath, Point point);

}  // namespace CollectorPause
