#pragma once

#include <optional>
#include <string>

// Whether the app runs from a place where a collector set up from it can
// stay: the service stays tied to the bundle's path.
namespace AppLocation {

inline constexpr const char* message =
    "Move Quillmere to the Applications folder and open it from there, then start recording. The collector stays "
    "tied to the place it was started from.";

// Where the Linux rule objects: removable media and temporary folders, which
// may be gone after a restart, and what to do instead.
inline constexpr const char* linuxMessage =
    "Quillmere is running from removable media or a temporary folder (/media, /run/media, /mnt, /tmp or "
    "/var/tmp), which may be gone later. Move it to a folder that stays, such as one in your home folder, open it "
    "from there, then start recording. The collector stays tied to the place it was started from.";

// The rule for a Mac: fine only in an Applications folder (the system's or
// the home folder's), never from a disk image or a translocated copy.
std::optional<std::string> problem(const std::string& bundlePath, const std::string& home);

// The rule on Linux, which the app uses: fine everywhere except removable
// media and temporary folders, which may vanish.
std::optional<std::string> linuxProblem(const std::string& bundlePath, const std::string& home);

}  // namespace AppLocation
