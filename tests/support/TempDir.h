#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes away. Each instance has its own unique name, so
// tests may run in parallel.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// tests/fixtures/<relative>
std::filesystem::path fixturePath(const std::string& relative);

// Writes text to a file, creating missing folders.
void writeFile(const std::filesystem::path& path, const std::string& contents);

// The whole content of a file ("" when it cannot be read).
std::string readFile(const std::filesystem::path& path);

}  // namespace testing_support
