#pragma once

#include <optional>
#include <string>

#include "ui/foundations/live/NowRange.h"

class AgentHandOff;
class AppModel;

// What the section hosts do on the model for their screens' actions and
// bindings.
namespace SectionHostActions {

// From Now, Timeline, Week or the popover: asks the findings model for the
// finding (FindingsContract::openFinding), then shows the Findings section.
// The window stays open; only its section changes.
void openFinding(AppModel& model, const std::string& findingID);

// The Now chart's range binding: stores the range and, when it changed,
// loads that range's stored series once.
void setNowRange(AppModel& model, NowRange range);

// From Now: hands the finding's prompt to the remembered coding agent (the
// clipboard when there is none), its workspace beside the user-state
// database. Without a hand-off it writes a debug line and does nothing.
// When no agent was opened, the words that say why (the prompt went to the
// clipboard, or the agent folder could not be prepared); none otherwise.
std::optional<std::string> analyzeFinding(AppModel& model, AgentHandOff* handOff, const std::string& findingID);

}  // namespace SectionHostActions
