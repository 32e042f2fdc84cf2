#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

#include "ui/foundations/collector/UninstallPlan.h"

class FileManager;

// The uninstall's moves of the recorded data to the Trash, apart from the
// controller so that they can run off the main thread: they touch nothing
// but the file manager and their own result.
namespace DataTrashing {

struct Outcome {
  // What became of each file and folder, in order.
  std::vector<UninstalledFile> done;
  // The sentence of each failure.
  std::vector<std::string> failures;
};

// Moves the plan's data to the Trash for the user `user`. The plan's kept
// files stay (a database that is not Quillmere's fails the uninstall, a link
// or another user's file does not); each file is looked at again as it
// moves, in the folder it moves from, and one that is no longer the user's
// own stays and fails it; the data folder and the log folder go whole only
// while they still hold nothing but Quillmere's files. A move that cannot be
// made, or that would have moved another item than the one looked at, leaves
// it in place for the reason the Trash gives.
Outcome move(FileManager& files, const UninstallPlan& plan, uid_t user);

}  // namespace DataTrashing
