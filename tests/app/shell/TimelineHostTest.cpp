#include "app/shell/TimelineHost.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/SectionHosts.h"
#include "design/Card.h"
#include "screens/TimelineChartCard.h"
#include "tests/ui/AppModelFixture.h"

namespace timeline_host_test {

using namespace app_model_testing;

class TimelineHostTest : public AppModelTest {
 protected:
  ~TimelineHostTest() override {
    host.reset();
    SectionHosts::registerScreen(AppSection::timeline, {});
  }

  // The host on screen, the model's own start-up calls taken out of the journal.
  TimelineHost& show() {
    if (!model) {
      make();
    }
    turn();
    take();
    host = std::make_unique<TimelineHost>(*model);
    host->resize(1000, 700);
    host->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    return *host;
  }

  // What the day timeline did for the host, once the event loop ran.
  Journal timelineCalls() {
    turn();
    Journal calls;
    for (const std::string& entry : take()) {
      if (entry.starts_with("timeline")) {
        calls.push_back(entry);
      }
    }
    return calls;
  }

  // The day timeline tells its observer that something changed.
  void timelineChanged() { dayTimeline->changed(); }

  // The day timeline has loaded the hour before the start and says so.
  void loadTheLastHour() {
    DayTimelineData data;
    // Of the day the latest window shows.
    data.day = Date{} + std::chrono::seconds(kStart / 86400 * 86400);
    data.since = Date{} + std::chrono::seconds(kStart - 3600);
    data.until = Date{} + std::chrono::seconds(kStart);
    data.endsNow = true;
    dayTimeline->loaded = data;
    timelineChanged();
  }

  std::unique_ptr<TimelineHost> host;
};

const Journal appearing{"timeline forget automatic scope", "timeline load none", "timeline load moment"};

TEST_F(TimelineHostTest, AppearingReloadsTheWindowAndLoadsTheMoment) {
  show();
  EXPECT_EQ(timelineCalls(), appearing);
  // Nothing read yet: the day is being read.
  ASSERT_NE(host->screen()->loadingCard(), nullptr);
  EXPECT_EQ(host->screen()->chartCard(), nullptr);
  EXPECT_EQ(host->fields().message, std::nullopt);
}

TEST_F(TimelineHostTest, ANewWindowKeyReloadsAndANewSelectionLoadsOnlyTheMoment) {
  make();
  dayTimeline->shownWindow = TimelineWindow{TimelineSpan::sixHours, std::nullopt};
  show();
  EXPECT_EQ(timelineCalls(), appearing);

  // 6h|latest|automatic becomes 1h|latest|automatic.
  dayTimeline->shownWindow = TimelineWindow{TimelineSpan::hour, std::nullopt};
  timelineChanged();
  EXPECT_EQ(timelineCalls(), (Journal{"timeline forget automatic scope", "timeline load none"}));

  // A chosen scope is part of the key too.
  dayTimeline->scope = TimelineScope::wholeDay;
  timelineChanged();
  EXPECT_EQ(timelineCalls(), (Journal{"timeline forget automatic scope", "timeline load none"}));

  host->fields().selection.set(Date{} + std::chrono::seconds(kStart));
  EXPECT_EQ(dayTimeline->selected, Date{} + std::chrono::seconds(kStart));
  timelineChanged();
  EXPECT_EQ(timelineCalls(), (Journal{"timeline load moment"}));

  // Other changes (the live reading, a loaded moment) load nothing.
  timelineChanged();
  EXPECT_TRUE(timelineCalls().empty());
}

TEST_F(TimelineHostTest, ANewerKeyCancelsALoadThatHasNotStarted) {
  show();
  EXPECT_EQ(timelineCalls(), appearing);
  dayTimeline->shownWindow = TimelineWindow{TimelineSpan::hour, std::nullopt};
  timelineChanged();
  dayTimeline->shownWindow = TimelineWindow{TimelineSpan::twelveHours, std::nullopt};
  timelineChanged();
  EXPECT_EQ(timelineCalls(), (Journal{"timeline forget automatic scope", "timeline load none"}));

  // Leaving the window cancels what is still waiting.
  dayTimeline->shownWindow = TimelineWindow{TimelineSpan::day, std::nullopt};
  timelineChanged();
  host.reset();
  EXPECT_TRUE(timelineCalls().empty());
}

TEST_F(TimelineHostTest, TheScreensChoicesGoToTheDayTimeline) {
  show();
  timelineCalls();
  TimelineActions actions = host->fields().actions;
  actions.setSpan(TimelineSpan::twelveHours);
  actions.step(-1);
  actions.step(1);
  actions.showLatest();
  actions.setScope(TimelineScope::sinceUnplugged);
  EXPECT_EQ(dayTimeline->scope, TimelineScope::sinceUnplugged);
  EXPECT_EQ(take(), (Journal{"timeline span 12h", "timeline step -1", "timeline step 1", "timeline show latest"}));

  actions.openFinding("f1");
  EXPECT_EQ(model->section(), AppSection::findings);
  EXPECT_EQ(take(), (Journal{"open finding f1"}));

  // A cleared selection is written as none.
  dayTimeline->selected = Date{} + std::chrono::seconds(kStart);
  host->fields().selection.set(std::nullopt);
  EXPECT_EQ(dayTimeline->selected, std::nullopt);
}

TEST_F(TimelineHostTest, TheScreenFollowsTheTimelinesContent) {
  show();
  timelineCalls();
  loadTheLastHour();
  // Redrawn on the next turn of the event loop.
  EXPECT_NE(host->screen()->loadingCard(), nullptr);
  turn();
  EXPECT_EQ(host->fields().content, model->timelineContent());
  ASSERT_NE(host->screen()->chartCard(), nullptr);
  EXPECT_EQ(host->screen()->loadingCard(), nullptr);
  EXPECT_EQ(host->screen()->chartCard()->content().controls, model->timelineContent()->controls);
}

TEST_F(TimelineHostTest, HiddenItRedrawsOnlyWhenShownAgain) {
  show();
  timelineCalls();
  turn();
  host->hide();
  loadTheLastHour();
  turn();
  // Still the screen drawn before it was hidden.
  EXPECT_NE(host->screen()->loadingCard(), nullptr);
  EXPECT_EQ(host->screen()->chartCard(), nullptr);
  host->show();
  // Drawn as it shows, before anything is painted.
  ASSERT_NE(host->screen()->chartCard(), nullptr);
  EXPECT_EQ(host->screen()->loadingCard(), nullptr);
  EXPECT_EQ(host->screen()->chartCard()->content().controls, model->timelineContent()->controls);
}

TEST_F(TimelineHostTest, RegisteringMakesItTheTimelinesScreen) {
  make();
  SectionHosts::registerTimelineHost();
  EXPECT_TRUE(SectionHosts::hasScreen(AppSection::timeline));
  std::unique_ptr<QWidget> made(SectionHosts::make(AppSection::timeline, *model));
  EXPECT_NE(dynamic_cast<TimelineHost*>(made.get()), nullptr);
}

}  // namespace timeline_host_test
