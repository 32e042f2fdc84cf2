#pragma once

#include <QWidget>

#include <optional>
#include <string>

#include "app/shell/OncePerTurn.h"
#include "screens/TimelineScreen.h"
#include "ui/foundations/services/CancellationToken.h"

class AppModel;
class DayTimelineContract;

// The Timeline section's host: draws the app model's timeline content with
// the day timeline's notice and selection, carries the screen's choices to
// the day timeline, and loads what only this section needs. On appearing,
// and whenever the window or the chosen scope changes, it lets the day pick
// its scope afresh and reloads the window; on appearing, and whenever the
// selection changes, it loads the selected moment. Each load waits for the
// event loop, and a newer one of the same kind, or the host leaving the
// window, cancels one that has not started. The screen is redrawn once per
// burst of changes, on the next turn of the event loop.
class TimelineHost : public QWidget {
  Q_OBJECT

 public:
  explicit TimelineHost(AppModel& model, QWidget* parent = nullptr);
  ~TimelineHost() override;

  // What the screen is built from at this moment.
  TimelineScreen::Fields fields();
  TimelineScreen* screen() const { return screen_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void changed();
  void render();
  void loadWindow();
  void loadMoment();

  AppModel& model_;
  DayTimelineContract& timeline_;
  TimelineScreen* screen_;
  bool appeared_ = false;
  // Hidden (another section shows, or the window is closed), the screen is
  // not redrawn on each live reading: it is redrawn once when shown again.
  bool redrawWhenShown_ = false;
  OncePerTurn render_;
  // What the running loads were started for.
  std::string windowKey_;
  std::optional<Date> selection_;
  std::optional<CancellationToken> windowLoad_;
  std::optional<CancellationToken> momentLoad_;
};

namespace SectionHosts {

// Registers the Timeline section's host as its screen.
void registerTimelineHost();

}  // namespace SectionHosts
