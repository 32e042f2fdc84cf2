// The reports of several periods as a store without a one-pass read of its
// own answers them: one report read per period.

#include "ui/foundations/services/StoreReads.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/storage/StoreError.h"
#include "tests/ui/ScriptedStore.h"

namespace store_reads_test {

using Reports = ReadResult<std::vector<UsageReport>>;

std::string report(int64_t since, int64_t until) {
  return "report " + std::to_string(since) + " " + std::to_string(until) + " 500";
}

// A period within an earlier one is asked once that one answered; the
// others at once. The answer keeps the periods' order.
TEST(StoreReadsTest, ReportsAreAskedAtOnceExceptWithinAnEarlierPeriod) {
  ScriptedStore store;
  store.holding = true;
  std::optional<Reports> answer;
  store.readReports({{100, 200}, {300, 400}, {100, 150}, {120, 140}, {350, 400}}, 500,
                    [&](Reports result) { answer = std::move(result); });
  EXPECT_EQ(store.takeAsked(), (std::vector<std::string>{report(100, 200), report(300, 400)}));
  store.releaseNext();
  // Those within it, the first period they lie in.
  EXPECT_EQ(store.takeAsked(), (std::vector<std::string>{report(100, 150), report(120, 140)}));
  store.releaseNext();
  EXPECT_EQ(store.takeAsked(), (std::vector<std::string>{report(350, 400)}));
  EXPECT_FALSE(answer.has_value());
  store.releaseAll();
  EXPECT_TRUE(store.takeAsked().empty());
  ASSERT_TRUE(answer.has_value());
  std::vector<int64_t> starts;
  for (const UsageReport& each : answer->value()) {
    starts.push_back(each.since);
  }
  EXPECT_EQ(starts, (std::vector<int64_t>{100, 300, 100, 120, 350}));
}

TEST(StoreReadsTest, TheFirstFailingPeriodsErrorFailsThemAllAndNoPeriodsReadNothing) {
  ScriptedStore store;
  store.reports = [](int64_t since, int64_t until) -> ReadResult<UsageReport> {
    if (since == 300) {
      return ReadResult<UsageReport>::failure(std::make_exception_ptr(StoreError::invalidArgument("three")));
    }
    if (since == 500) {
      return ScriptedStore::busy<UsageReport>();
    }
    return ScriptedStore::reportOf(since, until);
  };
  std::optional<Reports> answer;
  store.readReports({{100, 200}, {500, 600}, {300, 400}}, 500, [&](Reports result) { answer = std::move(result); });
  ASSERT_TRUE(answer.has_value());
  try {
    std::rethrow_exception(answer->error());
  } catch (const StoreError& error) {
    EXPECT_EQ(error, StoreError::sqlite(5, "database is locked"));
  }

  store.takeAsked();
  std::optional<Reports> none;
  store.readReports({}, 500, [&](Reports result) { none = std::move(result); });
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->value().empty());
  EXPECT_TRUE(store.takeAsked().empty());
}

// A report read whose reply goes unanswered lets go of the whole reply.
TEST(StoreReadsTest, AnUnansweredReportLetsGoOfTheReply) {
  ScriptedStore store;
  store.holding = true;
  auto kept = std::make_shared<int>(0);
  bool answered = false;
  store.readReports({{100, 200}, {300, 400}}, 500, [kept, &answered](Reports) { answered = true; });
  store.releaseNext();
  EXPECT_GT(kept.use_count(), 1);
  store.dropHeld();
  EXPECT_EQ(kept.use_count(), 1);
  EXPECT_FALSE(answered);
}

}  // namespace store_reads_test
