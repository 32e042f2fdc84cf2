#pragma once

#include <optional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/types.h>

#include "ui/foundations/services/Trash.h"

// The file work of collector control, behind one interface so that tests can
// make a single step fail. Every failure throws CollectorFileError with a
// ready-to-show sentence: "<path>: <system error text>" unless said otherwise.
class FileManager {
 public:
  FileManager() = default;
  FileManager(const FileManager&) = delete;
  FileManager& operator=(const FileManager&) = delete;
  virtual ~FileManager() = default;

  // Anything is at the path, a dangling link included.
  virtual bool exists(const std::string& path) const;
  // What is at the path itself, a link not followed (lstat); none when
  // nothing is there or it cannot be examined.
  virtual std::optional<struct stat> status(const std::string& path) const;
  // Renames within one file system; nothing may be at `to` (checked by the
  // caller).
  virtual void moveItem(const std::string& from, const std::string& to);
  // Removes a file or a link (not a folder).
  virtual void removeItem(const std::string& path);
  // Creates the folder and missing folders above it with exactly `mode`; an
  // existing folder is fine and keeps its mode.
  virtual void createDirectories(const std::string& path, mode_t mode);
  // Creates the file exclusively, or replaces the contents of this user's
  // regular file there, with exactly `contents` and `mode`; a link, anything
  // else but a regular file, or another user's file is refused unchanged.
  virtual void writeFile(const std::string& path, const std::string& contents, mode_t mode);
  // Moves a file or folder to the user's own Trash once `check` let what is
  // there move, from the folder `chosenIn` when given (Trash::move); false
  // when nothing is there. Throws Trash::Refusal ("Could not move <path> to
  // the Trash: <reason>.") when it stays where it is.
  virtual bool trashItem(const std::string& path, const Trash::Check& check,
                         const std::optional<Trash::Folder>& chosenIn);

  // The process's file manager.
  static FileManager& standard();
};
