#pragma once

#include <string>

// The app bundle this program runs from: Quillmere.app/Contents/MacOS/Quillmere,
// so the bundle is three folders above the running executable.
namespace AppBundle {

// The bundle of the running executable (resolved through /proc/self/exe).
std::string path();
// The bundle three folders above an executable's path.
std::string ofExecutable(const std::string& executablePath);
// The app's program inside a bundle.
std::string executable(const std::string& bundlePath);

}  // namespace AppBundle
