/*
 * Tests VisibilityReporter by placing one inside a plain 200 × 100 widget and recording every
 * boolean it reports. ReportedWindow owns both the widget and the list of reports. settle runs
 * five event-loop passes, so queued re-checks and expose events land before the list is compared.
 * The cases cover the first report, showing, closing, minimising, hiding and showing again, and
 * deleting the reporter while the window is shown.
 */
#include "app/shell/VisibilityReporter.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace visibility_reporter_test {

// A window with a reporter inside that records every report.
struct ReportedWindow {
  explicit ReportedWindow(bool ignoresOcclusion = false) {
    window->resize(200, 100);
    // The reporter is a child of window, so it goes when the window is destroyed; one test below
    // also deletes it directly.
    reporter = new VisibilityReporter(ignoresOcclusion, [this](bool visible) { reports.push_back(visible); },
                                      window.get());
  }

  // Lets the queued re-checks and exposes run.
  static void settle() {
    // Five passes is a fixed allowance for chains of queued events, not a wait on any condition.
    for (int turn = 0; turn < 5; ++turn) {
      QCoreApplication::processEvents();
    }
  }

  void show() {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    settle();
  }

  // Before the window, so the reporter's last report outlives nothing.
  std::vector<bool> reports;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  VisibilityReporter* reporter = nullptr;
};

TEST(VisibilityReporterTest, AWindowShownLaterReportsTrueOnceDespiteTheRecheck) {
  // The reports must be the same whether or not the reporter ignores occlusion.
  for (const bool ignoresOcclusion : {false, true}) {
    ReportedWindow shown(ignoresOcclusion);
    ReportedWindow::settle();
    EXPECT_EQ(shown.reports, std::vector<bool>{false}) << "the first report is always delivered";
    shown.show();
    EXPECT_EQ(shown.reports, (std::vector<bool>{false, true})) << ignoresOcclusion;
  }
}

TEST(VisibilityReporterTest, ClosingReportsFalseOnceAtCloseAndNothingWhenTheReporterGoes) {
  ReportedWindow shown;
  shown.show();
  shown.reports.clear();

  shown.window->close();
  // The count is read straight after close, before any event-loop pass, so the false must arrive
  // synchronously.
  const size_t reportsAtClose = shown.reports.size();
  ReportedWindow::settle();
  // Destroying the window, and the reporter with it, must add no second false.
  shown.window.reset();
  EXPECT_EQ(reportsAtClose, 1u);
  EXPECT_EQ(shown.reports, std::vector<bool>{false});
}

TEST(VisibilityReporterTest, MinimisingReportsFalseAndRestoringTrue) {
  ReportedWindow shown;
  shown.show();
  shown.reports.clear();

  shown.window->showMinimized();
  ReportedWindow::settle();
  EXPECT_EQ(shown.reports, std::vector<bool>{false});
  shown.window->showNormal();
  ReportedWindow::settle();
  EXPECT_EQ(shown.reports, (std::vector<bool>{false, true}));
}

TEST(VisibilityReporterTest, AWindowHiddenAndShownAndActivatedAgainReportsTrue) {
  ReportedWindow shown;
  shown.show();
  shown.reports.clear();

  shown.window->hide();
  ReportedWindow::settle();
  shown.window->show();
  shown.window->activateWindow();
  ReportedWindow::settle();
  EXPECT_EQ(shown.reports, (std::vector<bool>{false, true}));
}

TEST(VisibilityReporterTest, AReporterRemovedWhileVisibleReportsFalse) {
  ReportedWindow shown;
  shown.show();
  shown.reports.clear();
  // Deleting the reporter while the window is shown sends one final false at once.
  delete shown.reporter;
  EXPECT_EQ(shown.reports, std::vector<bool>{false});
}

}  // namespace visibility_reporter_test
