/*
 * Gives tests a private temporary folder that is removed with everything in it, plus small helpers
 * for fixture paths and whole-file reads and writes.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace testing_support {

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place; the string's own buffer is writable, so it
  // receives the final name.
  std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; make them writable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // The permission change is made before the iterator steps into the folder, so a folder a test
    // left unreadable can still be entered. Symbolic links are skipped because changing
    // permissions through one would change its target.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path fixturePath(const std::string& relative) {
  // QUILLMERE_FIXTURES_DIR is a compile-time definition, so the fixtures are found wherever the
  // tests run from.
  return std::filesystem::path(QUILLMERE_FIXTURES_DIR) / relative;
}

void writeFile(const std::filesystem::path& path, const std::string& contents) {
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path());
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  // The stream state covers both a failed open and a failed write.
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  // When the file could not be opened, nothing is inserted and the result is "".
  contents << in.rdbuf();
  return contents.str();
}

}  // namespace testing_support
