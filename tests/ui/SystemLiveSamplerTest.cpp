#include "ui/foundations/live/SystemLiveSampler.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include <QTest>

#include <gtest/gtest.h>

#include "ui/foundations/live/LiveFrame.h"
#include "ui/foundations/live/LiveMonitor.h"
#include "ui/foundations/live/SystemLiveClock.h"

namespace {

bool holdsOwnProcess(const LiveFrame& frame) {
  for (const auto& app : frame.apps) {
    for (const auto& process : app.processes) {
      if (process.pid == ::getpid()) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

TEST(SystemLiveSamplerTest, TwoReadsHalfASecondApartGiveAFrameWithThisProcess) {
  SystemLiveSampler sampler;
  const auto before = std::chrono::steady_clock::now();
  const Reading previous = sampler.read();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const Reading current = sampler.read();
  // The interval runs from the start of one pass to the start of the next:
  // the wait plus one pass, which on a busy machine may take a while.
  const double spanned = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();

  EXPECT_FALSE(current.diagnosticReports.has_value());
  EXPECT_FALSE(current.powerTelemetry.has_value());
  EXPECT_FALSE(current.gpuUtilizationPercent.has_value());
  EXPECT_TRUE(current.power.has_value());
  EXPECT_GT(current.system.cpuCount, 0);

  const auto frame = LiveFrame::make(previous, current, std::chrono::system_clock::now());
  ASSERT_TRUE(frame.has_value());
  EXPECT_GE(frame->intervalSeconds, 0.4);
  EXPECT_LE(frame->intervalSeconds, std::max(1.5, spanned));
  EXPECT_TRUE(holdsOwnProcess(*frame));

  // Absent without a battery gauge or GPU statistics; never a failure.
  const auto telemetry = sampler.telemetry();
  const auto gpu = sampler.gpuUtilization();
  if (gpu) {
    EXPECT_GE(*gpu, 0.0);
    EXPECT_LE(*gpu, 100.0);
  }
  (void)telemetry;
}

TEST(SystemLiveSamplerTest, MonitorOnTheSystemPiecesDeliversAGlanceAndAFrame) {
  LiveMonitor monitor(std::make_shared<SystemLiveSampler>(), std::make_shared<SystemLiveClock>(),
                      std::chrono::milliseconds(300));
  monitor.setViewer("popover", true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.readingCount() >= 2; }, 20000));
  EXPECT_TRUE(monitor.glance().has_value());
  ASSERT_TRUE(monitor.latest().has_value());
  EXPECT_TRUE(holdsOwnProcess(*monitor.latest()));
  EXPECT_GE(monitor.history().count(), 1);
  monitor.setViewer("popover", false);
  EXPECT_FALSE(monitor.isRunning());
  // Let the stopped run wind down before the monitor goes.
  const int64_t count = monitor.readingCount();
  QTest::qWait(500);
  EXPECT_EQ(monitor.readingCount(), count);
}
