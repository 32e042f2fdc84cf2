/*
 * Registers the Week section's factory: a WeekScreen fed by the week content, the week notice and
 * a callback that opens a finding, then fed fresh fields on each relevant model signal.
 */
#include "app/shell/WeekHost.h"

#include "ui/foundations/program/AppSection.h"
#include "app/shell/SectionHostActions.h"
#include "app/shell/SectionHosts.h"
#include "screens/WeekScreen.h"
#include "ui/model/AppModel.h"

namespace {

WeekScreen::Fields weekFields(AppModel& model) {
  // The notice depends on status and the collector setting, which is why those signals redraw too.
  return {model.weekContent(), model.week().notice(model.status(), model.settingsStartsCollector()),
          [&model](const std::string& findingID) { SectionHostActions::openFinding(model, findingID); }};
}

}  // namespace

namespace SectionHosts {

void registerWeekHost() {
  registerScreen(AppSection::week, [](AppModel& model) -> QWidget* {
    auto* screen = new WeekScreen(weekFields(model));
    const auto redraw = [screen, &model] { screen->update(weekFields(model)); };
    // With `screen` as context, these connections end when the screen is destroyed.
    QObject::connect(&model, &AppModel::weekContentChanged, screen, redraw);
    for (const auto signal : {&AppModel::statusChanged, &AppModel::collectorStateChanged}) {
      QObject::connect(&model, signal, screen, redraw);
    }
    return screen;
  });
}

}  // namespace SectionHosts
