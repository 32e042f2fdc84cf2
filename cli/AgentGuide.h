#pragma once

#include <string>

// What a coding agent reads before it uses the tool: what Quillmere measures
// on this computer, the workflow from the findings to a note, how to read a
// finding's JSON form, and the database guide for its own SQL.
namespace AgentGuide {

// The guide for the collector database at `databasePath`, whose notes and
// statuses live at `userStatePath`. Ends with the database guide.
std::string text(const std::string& databasePath, const std::string& userStatePath);

}  // namespace AgentGuide
