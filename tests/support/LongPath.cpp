/*
 * Builds a path of exactly `length` bytes under the folder's canonical form. It adds folders of up
 * to 200 'd's and then a file of 'q's ending in ".sqlite", and creates the folders.
 */
#include "tests/support/LongPath.h"

#include <algorithm>
#include <string>

namespace testing_support {

std::filesystem::path databasePathOfLength(const std::filesystem::path& folder, size_t length) {
  std::string path = std::filesystem::canonical(folder).string();
  // What the "/name" parts below the folder take.
  size_t rest = length - path.size();
  constexpr size_t longestName = 200;
  constexpr size_t shortestFile = 10;  // "/q.sqlite" and one more
  // For a 20-byte folder and length 300: rest is 280, one folder of 200 takes 201, and the 79 left
  // become "/" plus 71 'q's plus ".sqlite".
  while (rest > longestName + 1) {
    const size_t name = std::min(longestName, rest - shortestFile - 1);
    path += "/" + std::string(name, 'd');
    rest -= name + 1;
  }
  const std::string suffix = ".sqlite";
  path += "/" + std::string(rest - 1 - suffix.size(), 'q') + suffix;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  return path;
}

}  // namespace testing_support
