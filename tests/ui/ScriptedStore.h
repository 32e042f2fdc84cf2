#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/storage/StoreError.h"
#include "ui/foundations/services/StoreReads.h"

// A collector database made of rules: the timeline, report and findings
// reads answer from the functions the test sets (as they are when the read
// is asked), and refuse an empty or reversed period as the real reader does. `asked` lists every read in
// order: "timeline <since> <until> <bucket> <zone>", "report <since> <until>
// <limit>", "findings <since> <until> <zone>", "battery status <at>". While `holding`, answers wait
// until the test releases them, oldest first.
class ScriptedStore final : public StoreReads {
 public:
  std::vector<std::string> asked;
  bool holding = false;

  std::function<ReadResult<Timeline>(int64_t since, int64_t until, int64_t bucketSeconds)> timelines =
      [](int64_t since, int64_t until, int64_t bucketSeconds) { return Timeline{since, until, bucketSeconds, {}, {}}; };
  std::function<ReadResult<UsageReport>(int64_t since, int64_t until)> reports = [](int64_t since, int64_t until) {
    return reportOf(since, until);
  };
  std::function<ReadResult<FindingsReport>(int64_t since, int64_t until)> findingsRuns = [](int64_t since,
                                                                                            int64_t until) {
    FindingsReport report;
    report.since = since;
    report.until = until;
    return report;
  };

  // The battery's state as of `at`; unset, the question is unexpected.
  std::function<ReadResult<BatteryStatus>(int64_t at)> batteryStatuses;

  size_t heldCount() const { return held_.size(); }
  // Answers the oldest held read; false when none is held.
  bool releaseNext() {
    if (held_.empty()) {
      return false;
    }
    std::function<void()> answer = std::move(held_.front());
    held_.pop_front();
    answer();
    return true;
  }
  // Stops holding and answers every read, also those the answers lead to.
  void releaseAll() {
    holding = false;
    while (releaseNext()) {
    }
  }
  // Forgets the held reads unanswered, and with them the loads awaiting them.
  void dropHeld() { held_.clear(); }
  // The reads asked since the last call.
  std::vector<std::string> takeAsked() { return std::exchange(asked, {}); }

  // A report of the period with this many samples and nothing else.
  static UsageReport reportOf(int64_t since, int64_t until, int64_t sampleCount = 0) {
    UsageReport report;
    report.since = since;
    report.until = until;
    report.sampleCount = sampleCount;
    return report;
  }

  // A failure as a locked database gives it.
  template <typename T>
  static ReadResult<T> busy() {
    return ReadResult<T>::failure(std::make_exception_ptr(StoreError::sqlite(5, "database is locked")));
  }

  void readTimeline(int64_t since, int64_t until, int64_t bucketSeconds, TimeZone timeZone,
                    Reply<Timeline> reply) override {
    asked.push_back("timeline " + std::to_string(since) + " " + std::to_string(until) + " " +
                    std::to_string(bucketSeconds) + " " + timeZone.identifier());
    answer<Timeline>(since, until, reply, [=, this] { return timelines(since, until, bucketSeconds); });
  }
  void readReport(int64_t since, int64_t until, int64_t limit, Reply<UsageReport> reply) override {
    asked.push_back("report " + std::to_string(since) + " " + std::to_string(until) + " " + std::to_string(limit));
    answer<UsageReport>(since, until, reply, [=, this] { return reports(since, until); });
  }
  void readFindings(int64_t since, int64_t until, TimeZone timeZone, Reply<FindingsReport> reply) override {
    asked.push_back("findings " + std::to_string(since) + " " + std::to_string(until) + " " + timeZone.identifier());
    answer<FindingsReport>(since, until, reply, [=, this] { return findingsRuns(since, until); });
  }
  void readStatus(std::function<void(DatabaseStatus)>) override { unexpected(); }
  void readBaseline(std::vector<Window>, std::string, ReportsMaker, std::function<void()>) override { unexpected(); }
  void readBatteryDraw(int64_t, Reply<BatteryDrawHistory>) override { unexpected(); }
  void readBatteryStatus(int64_t at, Reply<BatteryStatus> reply) override {
    if (!batteryStatuses) {
      unexpected();
      return;
    }
    asked.push_back("battery status " + std::to_string(at));
    answer<BatteryStatus>(0, 1, reply, [=, this] { return batteryStatuses(at); });
  }
  void readBatteryUsage(int64_t, int64_t, Reply<BatteryUsage>) override { unexpected(); }

 private:
  template <typename T, typename Make>
  void answer(int64_t since, int64_t until, Reply<T> reply, Make make) {
    auto result = std::make_shared<ReadResult<T>>(
        since < 0 || since >= until
            ? ReadResult<T>::failure(
                  std::make_exception_ptr(StoreError::invalidArgument("the period needs 0 <= since < until")))
            : make());
    std::function<void()> run = [result, reply = std::move(reply)] { reply(std::move(*result)); };
    if (holding) {
      held_.push_back(std::move(run));
    } else {
      run();
    }
  }
  static void unexpected() { ADD_FAILURE() << "an unexpected question was asked"; }

  std::deque<std::function<void()>> held_;
};

namespace ScriptedTimelines {

// One stretch of time on battery, in unix seconds.
struct Stretch {
  int64_t start = 0;
  int64_t end = 0;
};

// Buckets of `bucketSeconds` from `since` up to `until`, each with a sample,
// `watts` of system power and the share of it that the stretches spent on
// battery. The last bucket ends where the recording ends (`recordedUntil`,
// `until` by default), so a stretch may end off the bucket grid.
inline Timeline recorded(int64_t since, int64_t until, int64_t bucketSeconds, const std::vector<Stretch>& battery,
                         double watts = 5) {
  Timeline timeline{since, until, bucketSeconds, {}, {}};
  for (int64_t start = since; start < until; start += bucketSeconds) {
    const int64_t end = std::min(start + bucketSeconds, until);
    int64_t onBattery = 0;
    for (const Stretch& stretch : battery) {
      onBattery += std::max<int64_t>(0, std::min(end, stretch.end) - std::max(start, stretch.start));
    }
    TimelineBucket bucket;
    bucket.start = start;
    bucket.end = end;
    bucket.sampleCount = 1;
    bucket.recordedSeconds = static_cast<double>(end - start);
    bucket.onBatteryFraction = static_cast<double>(onBattery) / static_cast<double>(end - start);
    bucket.averageSystemWatts = watts;
    timeline.buckets.push_back(bucket);
  }
  return timeline;
}

}  // namespace ScriptedTimelines
