/*
 * Carries out screen actions on the model: opening a finding, changing the Now window range, and
 * handing a finding's prompt to an agent.
 */
#include "app/shell/SectionHostActions.h"

#include "ui/foundations/program/AppSection.h"
#include "ui/foundations/program/DebugLog.h"
#include "ui/foundations/agent/AgentHandOff.h"
#include "ui/model/AppModel.h"
#include "ui/features/now/NowHistoryContract.h"

namespace SectionHostActions {

void openFinding(AppModel& model, const std::string& findingID) {
  // Asked for first, so that the section coming on screen finds the finding
  // waiting and selects none of its own.
  model.findings().openFinding(findingID);
  model.setSection(AppSection::findings);
}

// Returns early when the range is unchanged, so the stored series is not loaded again.
void setNowRange(AppModel& model, NowRange range) {
  NowHistoryContract& history = model.nowHistory();
  if (history.windowRange() == range) {
    return;
  }
  history.setWindowRange(range);
  model.loadNowHistory();
}

std::optional<std::string> analyzeFinding(AppModel& model, AgentHandOff* handOff, const std::string& findingID) {
  if (handOff == nullptr) {
    DebugLog::log([&] { return "analyze " + findingID + ": no agent hand-off"; });
    return std::nullopt;
  }
  const std::string prompt = model.findings().agentPrompt(findingID, model.agentToolPath());
  // Only the outcome's notice is returned; when an agent opened, it is empty.
  return handOff->open(prompt, std::nullopt, model.userStatePath(), model.agentDatabases()).notice;
}

}  // namespace SectionHostActions
