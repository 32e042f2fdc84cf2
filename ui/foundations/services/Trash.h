#pragma once

#include <string>

#include "desktop/CollectorFileError.h"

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
namespace Trash {

// Why an item was not moved: `reason` says it for the line "left in place:
// <path> (<reason>)"; the description is "Could not move <path> to the
// Trash: <reason>.".
class Refusal : public CollectorFileError {
 public:
  Refusal(const std::string& path, std::string reason);
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// Where the user's Trash lies: the home folder (whose file system decides
// which items go to the home Trash) and the data home above the home Trash.
struct Places {
  std::string home;
  std::string dataHome;
};

// Moves the item at the absolute `path` (a link itself, never what it leads
// to) into the Trash and writes its information file. Throws Refusal.
void move(const std::string& path, const Places& places);

}  // namespace Trash
