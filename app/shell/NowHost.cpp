#include "app/shell/NowHost.h"

#include "app/shell/SectionHostActions.h"
#include "app/shell/SectionHosts.h"
#include "ui/AppModel.h"

namespace SectionHosts {

NowScreen::Fields nowScreenFields(AppModel& model) {
  AppModel* owner = &model;
  NowHistoryContract* history = &model.nowHistory();
  NowScreen::Fields fields;
  fields.content = model.nowWindowContent();
  fields.actions.analyze = [owner](const std::string& id) { SectionHostActions::analyzeFinding(*owner, id); };
  fields.actions.openFinding = [owner](const std::string& id) { SectionHostActions::openFinding(*owner, id); };
  fields.range = Binding<NowRange>{[history] { return history->windowRange(); },
                                   [owner](NowRange range) { SectionHostActions::setNowRange(*owner, range); }};
  fields.selection = Binding<std::optional<Date>>{[history] { return history->selection(); },
                                                  [owner](std::optional<Date> date) { owner->selectNowMoment(date); }};
  fields.metric = Binding<NowChartMetric>{[history] { return history->windowMetric(); },
                                          [history](NowChartMetric metric) { history->setWindowMetric(metric); }};
  fields.rangeSelection = Binding<std::optional<ClosedDateRange>>{
      [history] { return history->rangeSelection(); },
      [owner](std::optional<ClosedDateRange> stretch) { owner->selectNowRange(stretch); }};
  fields.previewHover = std::nullopt;
  return fields;
}

void registerNowHost() {
  registerScreen(AppSection::now, [](AppModel& model) -> QWidget* {
    auto* screen = new NowScreen(nowScreenFields(model));
    screen->setObjectName(QStringLiteral("now-screen"));
    QObject::connect(&model, &AppModel::nowWindowContentChanged, screen,
                     [screen, &model] { screen->update(nowScreenFields(model)); });
    return screen;
  });
}

}  // namespace SectionHosts
