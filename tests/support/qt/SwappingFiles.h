#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "ui/foundations/services/FileManager.h"

namespace testing_support {

// Another user who may write the folder above swaps `folder` with a folder
// of their own, `theirs`, as renames do: each takes the other's path.
inline void swapFolders(const std::filesystem::path& folder, const std::filesystem::path& theirs) {
  const std::filesystem::path aside = folder.string() + ".aside";
  std::filesystem::rename(folder, aside);
  std::filesystem::rename(theirs, folder);
  std::filesystem::rename(aside, theirs);
}

// The swap made as one item moves: the folder at its path is theirs while
// the move reaches for the item, and the user's again right after.
class SwappingFiles final : public FileManager {
 public:
  SwappingFiles(std::filesystem::path folder, std::filesystem::path theirs, std::string item)
      : folder_(std::move(folder)), theirs_(std::move(theirs)), item_(std::move(item)) {}

  bool trashItem(const std::string& path, const Trash::Check& check,
                 const std::optional<Trash::Folder>& chosenIn) override {
    if (path != item_) {
      return FileManager::trashItem(path, check, chosenIn);
    }
    swapFolders(folder_, theirs_);
    try {
      const bool moved = FileManager::trashItem(path, check, chosenIn);
      swapFolders(folder_, theirs_);
      return moved;
    } catch (...) {
      swapFolders(folder_, theirs_);
      throw;
    }
  }

 private:
  std::filesystem::path folder_;
  std::filesystem::path theirs_;
  std::string item_;
};

}  // namespace testing_support
