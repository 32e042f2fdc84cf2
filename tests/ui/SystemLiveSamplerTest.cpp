#include "ui/foundations/live/SystemLiveSampler.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include <QTest>

#include <gtest/gtest.h>

#include "base/CLocale.h"
#include "ui/features/now/NowWindowPresentation.h"
#include "ui/foundations/live/LiveFrame.h"
#include "ui/foundations/live/LiveMonitor.h"
#include "ui/foundations/live/SystemLiveClock.h"

namespace system_live_sampler_test {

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

// Burns `seconds` of this process's own CPU time. Async-signal-safe, for a
// forked child.
void burnCpu(double seconds) {
  timespec now{};
  do {
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  } while (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 < seconds);
}

// Waits for one byte on `fd`, for at most `limitMs`.
bool byteArrives(int fd, int limitMs) {
  pollfd entry{fd, POLLIN, 0};
  char byte = 0;
  return ::poll(&entry, 1, limitMs) == 1 && ::read(fd, &byte, 1) == 1;
}

// A process that starts `count` children, each waiting for the start and then
// burning CPU and ending, and waits for them; it says "r" once they exist and
// "d" once it has reaped them all, then stays until told to go.
class ParentOfShortLivedChildren {
 public:
  static constexpr int count = 3;
  static constexpr double childCpuSeconds = 0.25;

  ParentOfShortLivedChildren() {
    if (::pipe2(start_.data(), O_CLOEXEC) != 0 || ::pipe2(report_.data(), O_CLOEXEC) != 0 ||
        ::pipe2(hold_.data(), O_CLOEXEC) != 0) {
      return;
    }
    pid_ = ::fork();
    if (pid_ != 0) {
      ::close(start_[0]);
      ::close(report_[1]);
      ::close(hold_[0]);
      return;
    }
    // The parent: only the test holds the ends that start the children and
    // let the parent go.
    ::close(start_[1]);
    ::close(report_[0]);
    ::close(hold_[1]);
    for (int index = 0; index < count; ++index) {
      if (::fork() == 0) {
        char byte = 0;
        while (::read(start_[0], &byte, 1) > 0) {
        }
        burnCpu(childCpuSeconds);
        ::_exit(0);
      }
    }
    ::write(report_[1], "r", 1);
    int status = 0;
    while (::wait(&status) > 0) {
    }
    ::write(report_[1], "d", 1);
    char byte = 0;
    while (::read(hold_[0], &byte, 1) > 0) {
    }
    ::_exit(0);
  }

  ~ParentOfShortLivedChildren() {
    if (pid_ > 0) {
      ::close(start_[1]);
      ::close(hold_[1]);
      ::close(report_[0]);
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid() const { return pid_; }
  bool childrenStarted() { return pid_ > 0 && byteArrives(report_[0], 30000); }
  // Lets the children burn their CPU and end; true once the parent reaped them.
  bool runChildren() {
    ::close(start_[1]);
    start_[1] = -1;
    return byteArrives(report_[0], 120000);
  }

 private:
  std::array<int, 2> start_{-1, -1};
  std::array<int, 2> report_{-1, -1};
  std::array<int, 2> hold_{-1, -1};
  pid_t pid_ = -1;
};

const LiveApp* appHolding(const LiveFrame& frame, pid_t pid) {
  for (const auto& app : frame.apps) {
    for (const auto& process : app.processes) {
      if (process.pid == pid) {
        return &app;
      }
    }
  }
  return nullptr;
}


TEST(SystemLiveSamplerTest, ProcessesThatEndedBetweenTwoReadingsCloseTheirAppsLines) {
  SystemLiveSampler sampler;
  ParentOfShortLivedChildren parent;
  ASSERT_TRUE(parent.childrenStarted());
  const Reading previous = sampler.read();
  ASSERT_TRUE(parent.runChildren());
  const Reading current = sampler.read();
  auto frame = LiveFrame::make(previous, current, std::chrono::system_clock::now());
  ASSERT_TRUE(frame.has_value());
  if (!frame->hasAppTotals) {
    GTEST_SKIP() << "this machine gives no per-app kernel counters";
  }
  const LiveApp* app = appHolding(*frame, parent.pid());
  ASSERT_NE(app, nullptr);
  // The children were in the first reading and are gone from the second.
  EXPECT_GE(app->startedOrEndedCount, ParentOfShortLivedChildren::count);

  // The lines by CPU, whatever this machine measures of energy.
  frame->energyMeasured = false;
  GroupRowContent appRow;
  appRow.id = "app:" + app->group.key();
  appRow.name = app->group.name;
  const GroupRowContent row = NowWindowPresentation::liveRow(appRow, *frame, RateFormat::watts());
  ASSERT_FALSE(row.subRows.empty());
  const GroupRowContent::SubRow& rest = row.subRows.back();
  ASSERT_EQ(rest.id, "rest");
  EXPECT_EQ(rest.name.rfind("At least ", 0), 0u) << rest.name;
  EXPECT_NE(rest.name.find(" processes started or ended"), std::string::npos) << rest.name;
  // The children's CPU is in the rest: at least most of what they burned.
  const double restPercent = CLocale::leadingDouble(rest.value).value;
  const double childrenSeconds = ParentOfShortLivedChildren::count * ParentOfShortLivedChildren::childCpuSeconds;
  EXPECT_GE(restPercent / 100 * frame->intervalSeconds, 0.8 * childrenSeconds) << rest.value;
  // The lines add up to the app's CPU, within their rounding.
  double sum = 0;
  for (const GroupRowContent::SubRow& sub : row.subRows) {
    sum += CLocale::leadingDouble(sub.value).value;
  }
  EXPECT_NEAR(sum, app->cpuPercent, 0.05 * static_cast<double>(row.subRows.size())) << row.subRows.size();
}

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

}  // namespace system_live_sampler_test
