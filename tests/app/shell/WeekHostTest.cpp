/*
 * Tests the week section host. Registering it lets SectionHosts build a WeekScreen from the app
 * model, which shows a loading card, then the loaded week's tiles and regression rows, then a
 * notice. The fixture's loadWeek fills the fakes' week data and findings before calling changed,
 * so the screen refreshes from one consistent state. A second case puts the host inside a
 * MainWindowView and checks that clicking a regression row switches to the findings section and
 * journals the finding it opened.
 */
#include "app/shell/WeekHost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/MainWindowView.h"
#include "app/shell/SectionHosts.h"
#include "design/Rows.h"
#include "screens/LoadingCard.h"
#include "screens/MainWindowScreen.h"
#include "screens/NoticeCard.h"
#include "screens/WeekScreen.h"
#include "tests/screens/ScreenTestSupport.h"
#include "tests/ui/AppModelFixture.h"

namespace week_host_test {

using namespace app_model_testing;

class WeekHostTest : public AppModelTest {
 protected:
  // The destructor drops both windows before it clears the week registration, so nothing built by
  // the host outlives it, and later tests do not get this host.
  WeekHostTest() { SectionHosts::registerWeekHost(); }
  ~WeekHostTest() override {
    window.reset();
    screen.reset();
    SectionHosts::registerScreen(AppSection::week, {});
  }

  WeekScreen& show() {
    screen.reset(SectionHosts::make(AppSection::week, *model));
    // The host must build a WeekScreen for the week section; any other widget type fails the
    // check.
    auto* week = dynamic_cast<WeekScreen*>(screen.get());
    EXPECT_NE(week, nullptr);
    return *week;
  }

  // A loaded week, and a finding fixed by an agent that came back.
  void loadWeek() {
    WeekData data;
    // The week starts three days of seconds before kStart, which matches daysElapsed of 3.
    data.start = dateFromUnixSeconds(kStart - 3 * 86400);
    data.daysElapsed = 3;
    data.findingsThisWeek = 1;
    week->loaded = data;
    FindingsReport report;
    report.findings = {findingOf("f1", FindingRule::heavyDiskWrites, true)};
    report.findings[0].title = "Heavy disk writes";
    findings->lastReport = report;
    FindingState state;
    state.status = FindingStatus::open;
    // The finding is open now but was recorded as resolved by an agent, and it has resurfaced;
    // this is the state the screen lists as a regression row.
    state.recordedStatus = FindingStatus::resolved;
    state.setBy = "claude-code";
    state.resurfaced = true;
    findings->userStates = {{"f1", state}};
    // changed comes last, so the screen reads the week and the findings together.
    week->changed();
  }

  std::unique_ptr<QWidget> screen;
  std::unique_ptr<MainWindowView> window;
};

TEST_F(WeekHostTest, ShowsReadingThenTheWeekThenTheNotice) {
  make();
  WeekScreen& shown = show();
  ASSERT_NE(shown.loadingCard(), nullptr);

  loadWeek();
  // Deferred deletes are flushed, so the replaced loading card is gone before it is checked.
  ScreenTest::flushDeletes();
  EXPECT_EQ(shown.loadingCard(), nullptr);
  ASSERT_EQ(shown.tiles().size(), 3u);
  // The third tile shows findingsThisWeek, set to 1 in loadWeek.
  EXPECT_EQ(shown.tiles()[2]->fields().value, QStringLiteral("1"));
  ASSERT_EQ(shown.regressionRows().size(), 1u);

  const StateMessage notice{"Cannot read the week", "Locked.", "exclamationmark.triangle", std::nullopt};
  week->shownNotice = notice;
  // A status refresh is what makes the screen pick up shownNotice; the status itself, 30 seconds
  // before kStart, only serves to trigger it.
  store->nextStatus = statusWith(kStart - 30);
  model->refreshStatus();
  turn();
  ASSERT_NE(shown.noticeCard(), nullptr);
  EXPECT_EQ(shown.noticeCard()->message(), notice);
}

TEST_F(WeekHostTest, ARegressionRowOpensItsFindingInTheFindingsSection) {
  make();
  model->setSection(AppSection::week);
  loadWeek();
  window = std::make_unique<MainWindowView>(*model, clock, nullptr);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  auto* shown = qobject_cast<WeekScreen*>(window->screen()->content());
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->regressionRows().size(), 1u);
  // Empties the journal, so the journal taken after the click holds only what the click caused.
  take();

  QAbstractButton* row = shown->regressionRows()[0];
  QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
  EXPECT_EQ(model->section(), AppSection::findings);
  EXPECT_EQ(window->screen()->shownSection(), AppSection::findings);
  Journal journal = take();
  EXPECT_NE(std::find(journal.begin(), journal.end(), "open finding f1"), journal.end());
  ScreenTest::flushDeletes();
}

}  // namespace week_host_test
