#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/foundations/content/GroupRowContent.h"

// The lines that close an app's list of process lines, so that the lines add
// up to the app's own figure: one for the processes beyond the shown ones, and
// one for what the app's figure holds beyond every listed process (processes
// that started or ended between two readings, or were too quiet to be
// recorded one by one). Pure functions.
namespace ProcessLines {

// Half the last digit the lines print (one decimal): a rest below it would
// read as nothing.
inline constexpr double rounding = 0.05;
// The id of the rest's line within its row.
inline constexpr std::string_view restID = "rest";
// Live: the processes seen in only one of the two readings, and those that
// came and went between them unseen.
inline constexpr std::string_view startedOrEndedName = "Processes that started or ended";
// Recorded: the processes the collector did not record one by one.
inline constexpr std::string_view unrecordedName = "Processes not recorded one by one";

// "1 more process", "2 more processes".
std::string moreName(size_t more);

// The live rest's name: with `seen` processes known to have started or
// ended, "At least 3 processes started or ended" (others may have come and
// gone between the readings unseen); without, `startedOrEndedName`.
std::string startedOrEndedText(int64_t seen);

// The line for what `total` holds beyond `listed`, both in the lines' own
// unit, named `name` and written by `text`. None when the rest, times
// `shownPerUnit` (what one unit of the figure prints as), stays below
// `rounding`.
std::optional<GroupRowContent::SubRow> restLine(std::string name, double total, double listed, double shownPerUnit,
                                                const std::function<std::string(double)>& text);

}  // namespace ProcessLines
