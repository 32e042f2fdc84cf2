#include "app/shell/SectionHostActions.h"

#include "app/AppSection.h"
#include "ui/AppModel.h"
#include "ui/NowHistoryModel.h"

namespace SectionHostActions {

void openFinding(AppModel& model, const std::string& findingID) {
  model.setSection(AppSection::findings);
  model.findings().openFinding(findingID);
}

void setNowRange(AppModel& model, NowRange range) {
  NowHistoryContract& history = model.nowHistory();
  if (history.windowRange() == range) {
    return;
  }
  if (auto* stored = dynamic_cast<NowHistoryModel*>(&history)) {
    stored->setWindowRange(range);
  }
  model.loadNowHistory();
}

}  // namespace SectionHostActions
