#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

#include "app/shell/OncePerTurn.h"
#include "screens/FindingsScreen.h"
#include "ui/features/findings/FindingsScreenPresentation.h"

class AgentHandOff;
class AppModel;
class FindingsContract;
class Pasteboard;

// The Findings section's host: hands the findings screen the list for its
// filter, the selected finding's page, the message and footnotes, and
// carries out the screen's actions on the findings model and the agent
// hand-off. The filter is the host's own and starts at all each time the
// section is shown (a new host); the selection is the model's, so a finding
// opened from another section shows selected. Every change of what the
// screen shows redraws it once, on the next turn of the event loop.
//
// The detail's relative times advance: the screen is drawn again when they
// next read differently (each second, minute or hour, as they count).
//
// Coming on screen it detects the installed agents again when the last
// detection is missing or at least `AgentHandOff::redetectAfter` old.
// Main thread only.
class FindingsHost final : public QWidget {
  Q_OBJECT

 public:
  // Where prompts go; both outlive the host.
  struct Services {
    AgentHandOff* handOff = nullptr;
    Pasteboard* pasteboard = nullptr;
  };

  FindingsHost(AppModel& model, FindingsContract& findings, Services services, QWidget* parent = nullptr);

  // The screen's fields at this moment: content and message for the
  // model's clock and calendar, the bindings and the actions.
  FindingsScreen::Fields fields();

  const FindingsFilter& filter() const { return filter_; }
  FindingsScreen* screen() const { return screen_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  FindingsActions actions();
  void renderLater();
  void render();
  void openInAgent(const std::string& findingID, const QString& agentID);

  AppModel& model_;
  FindingsContract& findings_;
  Services services_;
  FindingsFilter filter_ = FindingsFilter::all();
  OncePerTurn render_;
  // Past the second at which the relative times change, so the clock has
  // reached it when the page is built.
  static constexpr int timesMarginMilliseconds = 20;
  QTimer timesTimer_;
  FindingsScreen* screen_;
};

namespace SectionHosts {

// Makes the Findings section show its host, with the app's shared agent
// hand-off and the general clipboard.
void registerFindingsHost();
// The same with other services, made when a host is.
void registerFindingsHost(std::function<FindingsHost::Services()> services);

}  // namespace SectionHosts
