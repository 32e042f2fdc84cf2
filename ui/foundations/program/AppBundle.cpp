/*
 * Finds the bundle by climbing three folders up from the executable's path, read from
 * /proc/self/exe, and builds the executable's path inside a given bundle.
 */
#include "ui/foundations/program/AppBundle.h"

#include <filesystem>
#include <system_error>

#include "desktop/PathText.h"

namespace AppBundle {

std::string path() {
  std::error_code error;
  const std::filesystem::path executablePath = std::filesystem::read_symlink("/proc/self/exe", error);
  return ofExecutable(error ? std::string() : executablePath.string());
}

std::string ofExecutable(const std::string& executablePath) {
  std::string folder = executablePath;
  for (int level = 0; level < 3; ++level) {
    // Each pass drops one level: "/x/App.app/Contents/MacOS/App" gives "/x/App.app" after three
    // passes.
    folder = PathText::folder(folder);
  }
  return folder;
}

std::string executable(const std::string& bundlePath) {
  return PathText::appending(bundlePath, "Contents/MacOS/Quillmere");
}

}  // namespace AppBundle
