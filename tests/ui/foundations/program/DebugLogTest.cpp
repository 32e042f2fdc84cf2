/*
 * Tests the debug log through DebugLog::OutputPin, which swaps in a fixed clock and a line
 * collector for the pin's lifetime. The last test instead uses the real standard-error output.
 * SetUp turns logging on and TearDown turns it off, so each fixture test starts enabled. The
 * fixture's mutex guards the collected lines because one test writes from a second thread. The
 * checks cover the line format, time and duration text, each event's message, dropping a repeated
 * systemctl line, the main-thread flag on store reads, and silence while logging is off.
 */
#include "ui/foundations/program/DebugLog.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <unistd.h>

namespace debug_log_test {

// 09:41:07.250 UTC on 2024-05-02.
const Date kMoment = dateFromUnixSeconds(1714642867.25);

// Turns the log on (or off) with a fixed clock and collects the lines.
class DebugLogTest : public testing::Test {
 protected:
  void SetUp() override { DebugLog::setEnabled(true); }
  void TearDown() override { DebugLog::setEnabled(false); }

  // Returns a copy taken under the lock, so callers can index it after the lock is released.
  std::vector<std::string> lines() {
    const std::lock_guard lock(mutex_);
    return lines_;
  }

  // The message of the one line written, without the prefix and line feed.
  std::string onlyMessage() {
    const auto written = lines();
    EXPECT_EQ(written.size(), 1u);
    // Returning early keeps the indexing below off an empty vector once the count check has
    // failed.
    if (written.size() != 1) {
      return {};
    }
    // Every line carries this time because the pinned clock always returns kMoment.
    const std::string prefix = "[quillmere-app 09:41:07.250] ";
    EXPECT_EQ(written[0].substr(0, prefix.size()), prefix);
    EXPECT_EQ(written[0].back(), '\n');
    // Drops the prefix and the final line feed: the length kept is the size minus the prefix minus
    // 1.
    return written[0].substr(prefix.size(), written[0].size() - prefix.size() - 1);
  }

  void clear() {
    const std::lock_guard lock(mutex_);
    lines_.clear();
  }

  std::mutex mutex_;
  std::vector<std::string> lines_;
  // Members are built in declaration order and destroyed in reverse. The pin, declared after
  // mutex_ and lines_, therefore goes first, and its writer never touches destroyed members.
  DebugLog::OutputPin pin_{DebugLog::Output{[] { return kMoment; },
                                            [this](std::string_view line) {
                                              const std::lock_guard lock(mutex_);
                                              lines_.emplace_back(line);
                                            }}};
};

TEST_F(DebugLogTest, ALineIsTheTagTheUtcTimeOfDayTheMessageAndALineFeed) {
  DebugLog::storeRefreshStarted();
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(lines()[0], "[quillmere-app 09:41:07.250] store refresh started\n");

  // An inner line feed stays, and the closing one is added all the same.
  clear();
  DebugLog::log([] { return std::string("first\nsecond"); });
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(lines()[0], "[quillmere-app 09:41:07.250] first\nsecond\n");
}

TEST_F(DebugLogTest, TimesOfDayAndDurationsArePlainDigits) {
  struct TimeCase {
    double unixSeconds;
    const char* text;
  };
  // Time of day is taken within one UTC day: a moment 1 ms before the epoch reads as the day's
  // last millisecond.
  const TimeCase times[] = {
      {0, "00:00:00.000"},
      {1714642867.25, "09:41:07.250"},
      {1714694399.9999, "23:59:59.999"},  // milliseconds are cut, not rounded up into the next second
      {-0.001, "23:59:59.999"},
  };
  for (const TimeCase& c : times) {
    EXPECT_EQ(DebugLog::timeOfDayText(dateFromUnixSeconds(c.unixSeconds)), c.text) << c.unixSeconds;
  }

  struct DurationCase {
    double seconds;
    const char* text;
  };
  // Durations are rounded to the nearest millisecond: 0.0004 s gives 0ms, 0.0005 s gives 1ms and
  // 123.4567 s gives 123457ms.
  const DurationCase durations[] = {
      {0.2, "200ms"}, {1.5, "1500ms"}, {0.042, "42ms"}, {0.0004, "0ms"},
      {0.0005, "1ms"}, {0, "0ms"},     {123.4567, "123457ms"},
  };
  for (const DurationCase& c : durations) {
    EXPECT_EQ(DebugLog::durationText(DebugLog::Duration(c.seconds)), c.text) << c.seconds;
  }
  // Integral chrono durations convert too.
  EXPECT_EQ(DebugLog::durationText(std::chrono::microseconds(1499)), "1ms");
}

TEST_F(DebugLogTest, EveryEventWritesItsText) {
  struct Case {
    std::function<void()> event;
    std::string message;
  };
  // liveSamplingStarted writes the viewers sorted, so "window-now, popover" comes out as "popover,
  // window-now". An empty list or text leaves the slot after the label empty.
  const std::vector<Case> cases = {
      {[] { DebugLog::bootingOutCollector("app.quillmere.collector"); },
       "collector: app.quillmere.collector still loaded after unregistering; booting it out"},
      {[] { DebugLog::systemctl({"--user", "stop", "quillmered.service"}, 5); },
       "systemctl --user stop quillmered.service: 5"},
      {[] { DebugLog::systemctl({}, -1); }, "systemctl : -1"},
      {[] { DebugLog::liveSamplingStarted({"window-now", "popover"}); },
       "live sampling started (viewers: popover, window-now)"},
      {[] { DebugLog::liveSamplingStarted({}); }, "live sampling started (viewers: )"},
      {[] { DebugLog::liveSamplingStopped(1234); }, "live sampling stopped after 1234 readings since launch"},
      {[] { DebugLog::storeRefreshStopped(); }, "store refresh stopped"},
      {[] { DebugLog::section(AppSection::consumers); }, "section consumers"},
      {[] { DebugLog::baseline(std::nullopt); }, "baseline: not enough history"},
      {[] { DebugLog::baseline(3); }, "baseline: 3 usable hours"},
      {[] { DebugLog::baselineFailed("The database is locked."); }, "baseline failed: The database is locked."},
      {[] { DebugLog::popoverVisibility(true); }, "popover visible"},
      {[] { DebugLog::windowVisibility(false); }, "window hidden"},
      {[] { DebugLog::visibility(true, "window"); }, "window visible"},
      {[] { DebugLog::menuBarCheck(MenuBarState::paused); }, "menu bar check: paused"},
      {[] { DebugLog::linkHandled(AppLink::section("week")); }, "link handled: quillmere://section/week"},
      {[] { DebugLog::linkHandledSettings(); }, "link handled: settings"},
      {[] { DebugLog::batteryForecastFailed("no file"); }, "battery forecast: no file"},
      {[] { DebugLog::nowHistoryLoaded("6h", 24); }, "now history: 6h, 24 buckets"},
      {[] { DebugLog::nowHistoryFailed("24h", "busy"); }, "now history: 24h failed: busy"},
      {[] { DebugLog::linkSelectedFinding("drain-1"); }, "link: selected finding drain-1"},
      {[] { DebugLog::linkFindingMissing("drain-1"); },
       "link: finding drain-1 is not among the findings in the last 7 days"},
      {[] { DebugLog::findingStatus("drain-1", FindingStatus::ignored); }, "finding drain-1 set to ignored"},
      {[] { DebugLog::timing("findings rules", std::chrono::milliseconds(1500)); }, "findings rules in 1500ms"},
      {[] { DebugLog::timeline(""); }, "timeline: "},
      {[] { DebugLog::timeline("disk I/O error"); }, "timeline: disk I/O error"},
      {[] { DebugLog::timelineWaiting(); }, "timeline: waiting for samples"},
  };
  // Clearing before each event lets onlyMessage demand exactly one line per event.
  for (const Case& c : cases) {
    clear();
    c.event();
    EXPECT_EQ(onlyMessage(), c.message);
  }
}

// The collector's state is read every few seconds while a window shows it.
TEST_F(DebugLogTest, ASystemctlRunThatRepeatsTheOneBeforeIsNotWrittenAgain) {
  // Starts from no previous run, so the first call is written.
  clear();
  DebugLog::systemctl({"--user", "show", "q.service"}, 1);
  DebugLog::systemctl({"--user", "show", "q.service"}, 1);
  DebugLog::systemctl({"--user", "show", "q.service"}, 0);
  DebugLog::systemctl({"--user", "show", "q.service"}, 1);
  // A call is dropped only when both its arguments and its status match the call just before. The
  // second call is dropped; the third changes the status and the fourth changes it back, giving
  // three lines.
  ASSERT_EQ(lines().size(), 3u);
  for (const std::string& line : lines()) {
    EXPECT_NE(line.find("systemctl --user show q.service: "), std::string::npos) << line;
  }
  EXPECT_NE(lines()[1].find("q.service: 0"), std::string::npos);
}

TEST_F(DebugLogTest, StoreReadsSayWhetherTheMainThreadWroteTheLine) {
  // gettid equals getpid only on the process's first thread, which is what makes the expected flag
  // true.
  ASSERT_EQ(::gettid(), ::getpid()) << "the tests run on the process's main thread";
  DebugLog::storeRead("status", DebugLog::Duration(0.2));
  EXPECT_EQ(onlyMessage(), "store status read in 200ms (main thread: true)");

  clear();
  // Joining before reading makes sure the worker's line has been collected.
  std::thread worker([] { DebugLog::storeRead("status", DebugLog::Duration(0.2)); });
  worker.join();
  EXPECT_EQ(onlyMessage(), "store status read in 200ms (main thread: false)");
}

TEST_F(DebugLogTest, OffNothingIsWrittenAndNoMessageIsBuilt) {
  // The closure must never run, so the message text is built only when logging is on.
  DebugLog::setEnabled(false);
  bool called = false;
  DebugLog::log([&] {
    called = true;
    return std::string("never");
  });
  DebugLog::storeRefreshStarted();
  DebugLog::storeRead("status", DebugLog::Duration(1));
  DebugLog::liveSamplingStarted({"popover"});
  DebugLog::write("never");
  EXPECT_FALSE(called);
  EXPECT_TRUE(lines().empty());
}

// The real output: one line on descriptor 2, read back through a pipe.
TEST(DebugLogOutputTest, LinesGoToStandardErrorInOneWrite) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The saved duplicate lets standard error be restored after dup2 points descriptor 2 at the
  // pipe.
  const int saved = ::dup(STDERR_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_GE(::dup2(fds[1], STDERR_FILENO), 0);
  DebugLog::setEnabled(true);
  DebugLog::write("to the pipe");
  DebugLog::setEnabled(false);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(fds[1]);
  char buffer[256];
  // The write end is closed first, and the line was written in one write, so a single read gets it
  // all.
  const ssize_t length = ::read(fds[0], buffer, sizeof buffer);
  ::close(fds[0]);
  ASSERT_GT(length, 0);
  const std::string line(buffer, static_cast<size_t>(length));
  EXPECT_EQ(line.substr(0, 15), "[quillmere-app ");
  EXPECT_EQ(line.substr(line.size() - 14), "] to the pipe\n");
  // 15 characters of tag and space, 12 of HH:MM:SS.mmm and 14 of the closing text make 41.
  EXPECT_EQ(line.size(), 15 + 12 + 14u);
}

}  // namespace debug_log_test
