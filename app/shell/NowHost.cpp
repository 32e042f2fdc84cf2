#include "app/shell/NowHost.h"

#include "app/shell/CollectorFollow.h"
#include "app/shell/SectionHostActions.h"
#include "app/shell/SectionHosts.h"
#include "app/shell/SharedAgentHandOff.h"
#include "app/shell/ShownRedraw.h"
#include "ui/model/AppModel.h"

namespace SectionHosts {

NowScreen::Fields nowScreenFields(AppModel& model, std::function<AgentHandOff*()> handOff) {
  AppModel* owner = &model;
  NowHistoryContract* history = &model.nowHistory();
  NowScreen::Fields fields;
  fields.content = model.nowWindowContent();
  fields.actions.analyze = [owner, handOff = std::move(handOff)](const std::string& id) {
    return SectionHostActions::analyzeFinding(*owner, handOff ? handOff() : nullptr, id);
  };
  fields.actions.openFinding = [owner](const std::string& id) { SectionHostActions::openFinding(*owner, id); };
  fields.range = Binding<NowRange>{[history] { return history->windowRange(); },
                                   [owner](NowRange range) { SectionHostActions::setNowRange(*owner, range); }};
  fields.selection = Binding<std::optional<Date>>{[history] { return history->selection(); },
                                                  [owner](std::optional<Date> date) { owner->selectNowMoment(date); }};
  // Until a metric is picked, the chips show the one the content opened on.
  fields.metric = Binding<NowChartMetric>{[history, shown = fields.content.hero.metric] {
                                            return history->windowMetricChosen() ? history->windowMetric() : shown;
                                          },
                                          [history](NowChartMetric metric) { history->setWindowMetric(metric); }};
  fields.rangeSelection = Binding<std::optional<ClosedDateRange>>{
      [history] { return history->rangeSelection(); },
      [owner](std::optional<ClosedDateRange> stretch) { owner->selectNowRange(stretch); }};
  fields.previewHover = std::nullopt;
  return fields;
}

void registerNowHost() {
  registerNowHost([] { return &sharedAgentHandOff(); });
}

void registerNowHost(std::function<AgentHandOff*()> handOff) {
  registerScreen(AppSection::now, [handOff = std::move(handOff)](AppModel& model) -> QWidget* {
    auto* screen = new NowScreen(nowScreenFields(model, handOff));
    screen->setObjectName(QStringLiteral("now-screen"));
    // A live reading changes several things at once, and goes on while the
    // window is closed on the popover's behalf: one redraw per turn of the
    // event loop, and none while the screen is hidden.
    auto* redraw = new ShownRedraw(screen, [screen, &model, handOff] { screen->update(nowScreenFields(model, handOff)); });
    QObject::connect(&model, &AppModel::nowWindowContentChanged, redraw, &ShownRedraw::request);
    // "Not recording" follows the collector while it is shown.
    CollectorFollow::forContentNotice(screen, model);
    return screen;
  });
}

}  // namespace SectionHosts
