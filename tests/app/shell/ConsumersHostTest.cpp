#include "app/shell/ConsumersHost.h"

#include <QAction>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/SectionHosts.h"
#include "screens/ConsumersFilterMenu.h"
#include "screens/ConsumersListCard.h"
#include "screens/ConsumersScreen.h"
#include "screens/NoticeCard.h"
#include "screens/SectionPlaceholder.h"
#include "tests/screens/ScreenTestSupport.h"
#include "tests/ui/AppModelFixture.h"
#include "tests/ui/ReportFixtures.h"
#include "ui/features/consumers/ReportModel.h"

namespace consumers_host_test {

using namespace app_model_testing;

constexpr int64_t kLastSample = kStart - 30;

// Answers the report model's questions at once: a machine on mains power
// with a battery, and a report of an app, a system service and a simulator.
class ReportStore final : public StoreReads {
 public:
  std::vector<std::string> asked;
  BatteryStatus battery{true, false, std::nullopt, std::nullopt};

  void readBatteryStatus(int64_t, Reply<BatteryStatus> reply) override {
    asked.push_back("battery status");
    reply(battery);
  }
  void readReport(int64_t since, int64_t until, int64_t, Reply<UsageReport> reply) override {
    asked.push_back("report " + std::to_string(until - since));
    UsageReport report;
    report.since = since;
    report.until = until;
    report.sampleCount = 100;
    report.samplesWithSystemGroups = 100;
    report.groups = {ReportFixtures::group("Editor", GroupOwner::user, "org.example.Editor", 600),
                     ReportFixtures::group("Xorg", GroupOwner::system, std::nullopt, 120)};
    reply(report);
  }
  void readBatteryUsage(int64_t, int64_t, Reply<BatteryUsage> reply) override {
    asked.push_back("battery usage");
    reply(BatteryUsage{});
  }
  void readStatus(std::function<void(DatabaseStatus)>) override { unexpected(); }
  void readBaseline(std::vector<Window>, std::string, ReportsMaker, std::function<void()>) override { unexpected(); }
  void readBatteryDraw(int64_t, Reply<BatteryDrawHistory>) override { unexpected(); }
  void readTimeline(int64_t, int64_t, int64_t, TimeZone, Reply<Timeline>) override { unexpected(); }
  void readFindings(int64_t, int64_t, TimeZone, Reply<FindingsReport>) override { unexpected(); }

 private:
  static void unexpected() { ADD_FAILURE() << "the report model asked an unexpected question"; }
};

class ConsumersHostTest : public AppModelTest {
 protected:
  ConsumersHostTest() {
    changeFactory = [this](AppModelFactory& factory) {
      factory.report = [this](const SectionModelContext& context) -> std::unique_ptr<ReportContract> {
        auto made = std::make_unique<ReportModel>(reportStore, context.environment);
        reportModel = made.get();
        return made;
      };
    };
    SectionHosts::registerConsumersHost();
  }
  ~ConsumersHostTest() override {
    screens.clear();
    SectionHosts::registerScreen(AppSection::consumers, {});
  }

  // The section's view as the main window makes it.
  ConsumersScreen& show() {
    screens.emplace_back(SectionHosts::make(AppSection::consumers, *model));
    auto* screen = dynamic_cast<ConsumersScreen*>(screens.back().get());
    EXPECT_NE(screen, nullptr);
    screen->resize(1000, 900);
    screen->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(screen));
    return *screen;
  }

  // The database has samples, and the report model has read the period.
  void load() {
    store->nextStatus = statusWith(kLastSample);
    model->refreshStatus();
    turn();
    reportModel->refresh(model->status());
    turn();
  }

  std::shared_ptr<ReportStore> reportStore = std::make_shared<ReportStore>();
  ReportModel* reportModel = nullptr;
  std::vector<std::unique_ptr<QWidget>> screens;
};

std::vector<std::string> rowNames(const ConsumersScreen& screen) {
  std::vector<std::string> names;
  for (const ConsumerRowView* row : screen.listCard()->rowViews()) {
    names.push_back(row->fields().name.toStdString());
  }
  return names;
}

TEST_F(ConsumersHostTest, ShowsTheDatabaseNoticeThenTheReportOfTheModel) {
  make();
  ConsumersScreen& screen = show();
  // No status read yet: the database's notice, and the report model's lists.
  ASSERT_NE(screen.noticeCard(), nullptr);
  EXPECT_EQ(screen.noticeCard()->message().title, "Reading the database…");
  EXPECT_EQ(screen.metricChips()->chips().size(), reportModel->metrics().size());

  load();
  ScreenTest::flushDeletes();
  EXPECT_EQ(screen.noticeCard(), nullptr);
  ASSERT_NE(screen.listCard(), nullptr);
  EXPECT_EQ(rowNames(screen), (std::vector<std::string>{"Editor", "Screen drawing"}));
  EXPECT_EQ(screen.filterMenu()->summaryText(), QStringLiteral("Today"));
  // A machine with a battery offers battery drain, named first.
  EXPECT_EQ(screen.metricChips()->chips()[0]->text(), QStringLiteral("Battery"));
}

TEST_F(ConsumersHostTest, ChipsAndTheMenuWriteTheReportModelAndTheHostsScope) {
  make();
  ConsumersScreen& screen = show();
  load();
  ScreenTest::flushDeletes();

  // The Show picker keeps the scope in the host: only the system rows.
  screen.filterMenu()->scopeAction(ConsumerScope::system)->trigger();
  ScreenTest::flushDeletes();
  EXPECT_EQ(screen.filterMenu()->summaryText(), QStringLiteral("Today · System"));
  EXPECT_EQ(rowNames(screen), std::vector<std::string>{"Screen drawing"});

  // The Period picker writes the report model's period, which reads it.
  reportStore->asked.clear();
  screen.filterMenu()->periodAction(ConsumerPeriod::last7Days)->trigger();
  turn();
  ScreenTest::flushDeletes();
  EXPECT_EQ(reportModel->period(), ConsumerPeriod::last7Days);
  EXPECT_EQ(reportStore->asked, (std::vector<std::string>{"battery status", "report 604800"}));
  EXPECT_EQ(screen.filterMenu()->summaryText(), QStringLiteral("7 days · System"));

  // The metric chip writes the report model's metric, and the screen follows.
  FilterChipButton* gpu = nullptr;
  for (FilterChipButton* chip : screen.metricChips()->chips()) {
    if (chip->text() == QStringLiteral("GPU")) {
      gpu = chip;
    }
  }
  ASSERT_NE(gpu, nullptr);
  QTest::mouseClick(gpu, Qt::LeftButton);
  EXPECT_EQ(reportModel->metric(), ConsumerMetric::gpu);
  EXPECT_TRUE(gpu->isSelected());
  // Without GPU figures in the report, nothing is listed.
  EXPECT_TRUE(rowNames(screen).empty());
}

TEST_F(ConsumersHostTest, ShowingTheSectionAgainStartsAtAllWhileMetricAndPeriodStay) {
  make();
  ConsumersScreen& first = show();
  load();
  first.filterMenu()->scopeAction(ConsumerScope::apps)->trigger();
  first.filterMenu()->periodAction(ConsumerPeriod::last24Hours)->trigger();
  reportModel->setMetric(ConsumerMetric::memory);
  turn();
  screens.clear();

  ConsumersScreen& second = show();
  EXPECT_EQ(second.filterMenu()->summaryText(), QStringLiteral("24 hours"));
  EXPECT_TRUE(second.filterMenu()->scopeAction(ConsumerScope::all)->isChecked());
  EXPECT_EQ(reportModel->metric(), ConsumerMetric::memory);
}

// The host reads the section's model only through what the app model holds,
// so any model of the section gets its screen, and the screen's picks reach it.
TEST_F(ConsumersHostTest, ARecordingFakeOfTheReportModelGetsTheScreen) {
  changeFactory = nullptr;
  make();
  std::unique_ptr<QWidget> view(SectionHosts::make(AppSection::consumers, *model));
  EXPECT_EQ(dynamic_cast<SectionPlaceholder*>(view.get()), nullptr);
  EXPECT_NE(dynamic_cast<ConsumersScreen*>(view.get()), nullptr);
}

}  // namespace consumers_host_test
