// The screen drawn from what the timeline presentation builds, not only from
// the sample: a day and a six-hour window of a recorded morning.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include "design/LineText.h"
#include "screens/CapsuleRows.h"
#include "screens/TimelineChartCard.h"
#include "screens/TimelineScreen.h"
#include "screens/fixtures/Fixtures.h"
#include "tests/support/qt/WidgetRender.h"
#include "tests/ui/TimelineFixtures.h"
#include "ui/features/timeline/TimelinePresentation.h"

namespace timeline_built_content_test {

using namespace TimelineFixtures;

TEST(TimelineBuiltContentTest, DrawsTheBuildersContent) {
  for (const bool day : {true, false}) {
    DayTimelineData data = day ? today() : sixHours(true);
    const int count = day ? 144 : 72;  // five-minute points
    std::vector<double> watts = Fixtures::wave(count, 0.5, 4, 11);
    data.points = series(data.since, std::chrono::seconds(300), watts);
    data.findings = {finding("f1", FindingRule::fastDrain, noon - 5h, noon - 4h, "Fast battery drain")};
    data.report.diagnosticReports = {reports("photoanalysisd", "crash", 12, noon - 3h, noon - 2h)};
    const TimelineScreenContent content =
        TimelinePresentation::content(data, true, liveFrame(battery(71, true, false, 9)), PowerSources{}, noon,
                                      TimeZone::utc(), 9.0);
    std::optional<Date> selection;
    TimelineScreen screen({content, std::nullopt, {}, Binding<std::optional<Date>>::to(selection), std::nullopt});
    screen.resize(1000, 900);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    QApplication::processEvents();
    WidgetRender::renderLightAndDark(screen, day ? QStringLiteral("timelineBuilt-day") : QStringLiteral("timelineBuilt-6h"));
    ASSERT_NE(screen.chartCard(), nullptr);
    EXPECT_EQ(screen.tiles().size(), content.tiles.size());
    // Every time label stays whole inside its row.
    const TimelineAxisLabels* axis = screen.chartCard()->axisLabels();
    ASSERT_EQ(axis->labels().size(), content.axisLabels.size());
    for (const LineText* label : axis->labels()) {
      EXPECT_GE(label->x(), 0) << label->text().toStdString();
      EXPECT_LE(label->geometry().right(), axis->width()) << label->text().toStdString();
      EXPECT_EQ(label->width(), label->sizeHint().width());
    }
    // The crash burst's capsule is placed once the rows are measured.
    ASSERT_NE(screen.chartCard()->capsuleRows(), nullptr);
    EXPECT_EQ(screen.chartCard()->capsuleRows()->capsules().size(), content.capsules.size());
  }
}

}  // namespace timeline_built_content_test
