#pragma once

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/CollectorFileError.h"
#include "ui/foundations/services/FolderListing.h"

// Moving a file or folder to the user's own Trash, as the freedesktop.org
// Trash layout has it. An item on the home folder's file system
// goes to the home Trash (<data home>/Trash). Any other item goes to the
// Trash at the top of its volume, and only to one that is the user's alone,
// since anyone who can write the top folder could have made one ready to
// read what lands there:
//   - $top/.Trash/<uid>, where $top/.Trash is a real folder (not a link) with
//     the sticky bit and <uid> in it a real folder of the user's that no one
//     else may enter (made with mode 0700 when missing);
//   - else $top/.Trash-<uid>, a real folder of the user's that no one else
//     may enter (made with mode 0700 when missing).
// Its "files" and "info" folders must be the same. Every folder is opened
// once and used through its descriptor, so nothing can be swapped in between
// the check and the move. A move that cannot be made ends at once, the item
// where it was.
//
// The item's own folder is reached one name at a time from the root, never
// through a link of another user, and held open: the item is examined and
// moved by its name in that very folder, and what landed in the Trash is
// compared with what was examined. Another item put in its place meanwhile
// (by someone who may write that folder) is put back, and the move is
// refused: what was examined is never said to be in the Trash unless it is.
// Where the caller chose the item in a folder it looked at before, the move
// takes place only in that very folder: another one renamed to its path
// meanwhile refuses it, the item missing from it or not.
namespace Trash {

// Why an item was not moved: `reason` says it for the line "left in place:
// <path> (<reason>)"; the description is "Could not move <path> to the
// Trash: <reason>.".
class Refusal : public CollectorFileError {
 public:
  Refusal(const std::string& path, std::string reason);
  // The item there is not one the caller lets move (Check): the description
  // is "<path> was not moved to the Trash: it is <reason>.".
  static Refusal declined(const std::string& path, std::string reason);
  // "<path> was not moved to the Trash: <why>.", for a reason that is a
  // clause of its own ("its folder changed as the plan looked at it").
  static std::string notMoved(const std::string& path, std::string_view why);
  const std::string& reason() const { return reason_; }

 private:
  Refusal(std::string description, std::string reason, bool);
  std::string reason_;
};

// Where the user's Trash lies: the home folder (whose file system decides
// which items go to the home Trash) and the data home above the home Trash.
struct Places {
  std::string home;
  std::string dataHome;
};

// What the move found at the item's name in its folder, before it moved.
struct Found {
  // The item itself, a link not followed.
  struct stat status {};
  // A folder's entries ("." and ".." left out), each examined by its name
  // in the folder opened without following a link; none for anything else,
  // or for a folder that cannot be read.
  std::optional<std::vector<FolderListing::Entry>> entries;
};

// The folder an item was chosen in, as it was then.
struct Folder {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const Folder&, const Folder&) = default;
};

// Why an item stays whose folder is no longer the one it was chosen in.
inline constexpr std::string_view folderChanged = "the folder changed since the plan";

// Why what was found may not move ("now a link"), or none when it may.
using Check = std::function<std::optional<std::string>(const Found&)>;

// Moves the item at the absolute `path` (a link itself, never what it leads
// to) into the Trash and writes its information file, once `check` let what
// was found there move. False, with nothing done, when nothing is there (in
// the folder `chosenIn`, when given). Throws Refusal: Refusal::declined where
// `check` refused it; with the reason folderChanged where the folder at the
// path is not `chosenIn`.
bool move(const std::string& path, const Places& places, const Check& check,
          const std::optional<Folder>& chosenIn = std::nullopt);

}  // namespace Trash
