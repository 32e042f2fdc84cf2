/*
 * Registers the Consumers section's screen maker. Each call creates a host that owns the chosen
 * scope and builds the screen's fields from the report and the model. The host redraws the screen
 * whenever the report notifies it, or the model's status or collector state changes, and whenever
 * the scope changes.
 */
#include "app/shell/ConsumersHost.h"

#include <QObject>

#include "ui/foundations/program/AppSection.h"
#include "app/shell/SectionHosts.h"
#include "screens/ConsumersScreen.h"
#include "ui/model/AppModel.h"
#include "ui/features/consumers/ReportContract.h"

namespace {

// The host's own state and wiring; a child of its screen, so it goes with it.
class ConsumersHost final : public QObject {
 public:
  ConsumersHost(AppModel& model, ReportContract& report) : model_(model), report_(report) {}

  ConsumersScreen* makeScreen() {
    screen_ = new ConsumersScreen(fields());
    // Parenting the host to the screen deletes the host with the screen, so the lambdas that
    // capture `this` end with it.
    setParent(screen_);
    report_.observe(this, [this] { redraw(); });
    for (const auto signal : {&AppModel::statusChanged, &AppModel::collectorStateChanged}) {
      connect(&model_, signal, this, &ConsumersHost::redraw);
    }
    return screen_;
  }

 private:
  ConsumersScreen::Fields fields() {
    // Each call takes a fresh snapshot: the content for the current scope, the message for the
    // model's status, the getters and setters, and the battery state.
    return {report_.consumersContent(scope_),
            report_.message(model_.status(), model_.settingsStartsCollector()),
            {[this] { return scope_; },
             [this](ConsumerScope scope) {
               // Choosing the scope already shown causes no redraw.
               if (scope != scope_) {
                 scope_ = scope;
                 redraw();
               }
             }},
            {[this] { return report_.metric(); }, [this](ConsumerMetric metric) { report_.setMetric(metric); }},
            {[this] { return report_.period(); }, [this](ConsumerPeriod period) { report_.setPeriod(period); }},
            report_.metrics(),
            report_.periods(),
            report_.batteryStatus().isOnBattery};
  }

  void redraw() { screen_->update(fields()); }

  AppModel& model_;
  ReportContract& report_;
  ConsumerScope scope_ = ConsumerScope::all;
  ConsumersScreen* screen_ = nullptr;
};

}  // namespace

namespace SectionHosts {

void registerConsumersHost() {
  registerScreen(AppSection::consumers, [](AppModel& model) -> QWidget* {
    // A new host is made each time the section's screen is made, so the scope starts at all again.
    return (new ConsumersHost(model, model.report()))->makeScreen();
  });
}

}  // namespace SectionHosts
