#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/storage/StoreError.h"
#include "ui/foundations/services/StoreReads.h"

// A store whose timeline and report reads stay pending until the test
// completes or fails them, in any order. `asked` counts every read:
// "timeline <since> <until> <bucket> <zone>" or "report <since> <until> <limit>".
class PendingStore final : public StoreReads {
 public:
  std::vector<std::string> asked;
  std::vector<Reply<Timeline>> timelines;
  std::vector<Reply<UsageReport>> reports;

  // Answers the pending timeline read at `index` (in the order asked).
  void answerTimeline(size_t index, ReadResult<Timeline> result) { take(timelines, index)(std::move(result)); }
  void answerReport(size_t index, ReadResult<UsageReport> result) { take(reports, index)(std::move(result)); }
  // Drops the unanswered reads, and with them the loads awaiting them (each
  // of which holds this store).
  void dropUnanswered() {
    timelines.clear();
    reports.clear();
  }

  void readTimeline(int64_t since, int64_t until, int64_t bucketSeconds, TimeZone timeZone,
                    Reply<Timeline> reply) override {
    asked.push_back("timeline " + std::to_string(since) + " " + std::to_string(until) + " " +
                    std::to_string(bucketSeconds) + " " + timeZone.identifier());
    timelines.push_back(std::move(reply));
  }
  void readReport(int64_t since, int64_t until, int64_t limit, Reply<UsageReport> reply) override {
    asked.push_back("report " + std::to_string(since) + " " + std::to_string(until) + " " + std::to_string(limit));
    reports.push_back(std::move(reply));
  }
  void readStatus(std::function<void(DatabaseStatus)>) override { unexpected(); }
  void readBaseline(std::vector<Window>, std::string, ReportsMaker, std::function<void()>) override { unexpected(); }
  void readBatteryDraw(int64_t, Reply<BatteryDrawHistory>) override { unexpected(); }
  void readBatteryStatus(int64_t, Reply<BatteryStatus>) override { unexpected(); }
  void readBatteryUsage(int64_t, int64_t, Reply<BatteryUsage>) override { unexpected(); }
  void readFindings(int64_t, int64_t, TimeZone, Reply<FindingsReport>) override { unexpected(); }

  // A failure as a locked database gives it.
  template <typename T>
  static ReadResult<T> busy() {
    return ReadResult<T>::failure(std::make_exception_ptr(StoreError::sqlite(5, "database is locked")));
  }

 private:
  template <typename T>
  static T take(std::vector<T>& pending, size_t index) {
    if (index >= pending.size()) {
      ADD_FAILURE() << "no pending read " << index;
      return T([](auto&&) {});
    }
    T reply = std::move(pending[index]);
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(index));
    return reply;
  }
  static void unexpected() { ADD_FAILURE() << "an unexpected question was asked"; }
};
