#pragma once

#include <optional>
#include <string>
#include <vector>

// What an uninstall did with one file or folder.
struct UninstalledFile {
  enum class Kind { movedToTrash, removed, leftInPlace };
  Kind kind = Kind::removed;
  std::string path;
  // Why it stays (leftInPlace): "a link".
  std::string reason;

  // "moved to the Trash: <path>", "removed: <path>", "left in place: <path> (<why>)".
  std::string line() const;

  friend bool operator==(const UninstalledFile&, const UninstalledFile&) = default;
};

// What an uninstall did with each file and folder, in order, and the
// sentences of what kept it from completing. Whatever it leaves in place
// comes with its sentence: an uninstall that leaves anything where it was has
// not completed, whichever step left it.
class UninstallReport {
 public:
  const std::vector<UninstalledFile>& files() const { return files_; }

  void movedToTrash(const std::string& path);
  void removed(const std::string& path);
  // Left where it is for `reason` ("a link"), as `sentence` tells the person.
  void leftInPlace(const std::string& path, std::string reason, std::string sentence);
  // A failure that leaves no file of its own in place.
  void failed(std::string sentence);
  // The other report's files and failures after this one's.
  void append(const UninstallReport& other);

  // Why the uninstall did not complete, its sentences in order; none when it
  // left nothing in place and nothing failed.
  std::optional<std::string> failure() const;

 private:
  std::vector<UninstalledFile> files_;
  std::vector<std::string> failures_;
};
