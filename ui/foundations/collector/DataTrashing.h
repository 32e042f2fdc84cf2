#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

#include "ui/foundations/collector/UninstallPlan.h"
#include "ui/foundations/collector/UninstallReport.h"

class FileManager;

// The uninstall's moves of the recorded data to the Trash, apart from the
// controller so that they can run off the main thread: they touch nothing
// but the file manager and their own result.
namespace DataTrashing {

// Moves the plan's data to the Trash for the user `user`. The plan's kept
// files stay, each failing the uninstall as everything left in place does
// (a database that is not Quillmere's, a link, another user's file or
// folder); each file is looked at again as it moves, in the folder it moves
// from, and one that is no longer the user's own stays; the data folder and
// the log folder go whole only while they still hold nothing but
// Quillmere's files, each of the user's own; the agent's and the captures'
// folders that go on their own, only while each is still a folder of the
// user's own. Each moves only from the folder
// the plan saw it in: one missing there is passed over, while in another
// folder renamed to that path since, every item stays (the folder changed
// since the plan). A move that cannot be made, or that would have moved
// another item than the one looked at, leaves it in place for the reason the
// Trash gives.
UninstallReport move(FileManager& files, const UninstallPlan& plan, uid_t user);

}  // namespace DataTrashing
