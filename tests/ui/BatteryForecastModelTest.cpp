/*
 * Checks how BatteryForecastModel turns battery-draw reads into a watts estimate. FakeStore parks
 * each battery-draw read, and the test answers it later, in order, with any result. A refresh
 * reads only when the status carries a newest sample not yet loaded. Its completion runs when the
 * pass ends, whether a read was needed or not. The tests cover the ten-minute minimum, the blend
 * with the usual draw, the 15 % threshold for replacing the shown value, failed reads, overlapping
 * passes, a model destroyed mid-read, and a coroutine awaiting refreshing.
 */
#include "ui/model/BatteryForecastModel.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "core/storage/StoreError.h"
#include "tests/ui/DatabaseStatuses.h"
#include "tests/ui/LogCapture.h"

namespace battery_forecast_model_test {

// 2023-11-14 22:13:20.750 UTC.
const Date kNow = dateFromUnixSeconds(1'700'000'000.75);
// Whole seconds of kNow, so the read times that tests compare against are integers.
constexpr int64_t kNowSeconds = 1'700'000'000;

// Answers the battery-draw questions when the test says so; every other
// question is a failure of the model.
class FakeStore final : public StoreReads {
 public:
  struct Question {
    int64_t at;
    Reply<BatteryDrawHistory> reply;
  };
  std::deque<Question> questions;
  // `asked` is never cleared, unlike `questions`, so tests can count every read ever made.
  std::vector<int64_t> asked;

  // Replies go out in the order the reads were made. Answering with nothing pending fails the
  // test.
  void answer(ReadResult<BatteryDrawHistory> result) {
    ASSERT_FALSE(questions.empty());
    Question question = std::move(questions.front());
    questions.pop_front();
    question.reply(std::move(result));
  }

  void readBatteryDraw(int64_t at, Reply<BatteryDrawHistory> reply) override {
    asked.push_back(at);
    questions.push_back({at, std::move(reply)});
  }
  void readStatus(std::function<void(DatabaseStatus)>) override { unexpected(); }
  void readBaseline(std::vector<Window>, std::string, ReportsMaker, std::function<void()>) override { unexpected(); }
  void readBatteryStatus(int64_t, Reply<BatteryStatus>) override { unexpected(); }
  void readReport(int64_t, int64_t, int64_t, Reply<UsageReport>) override { unexpected(); }
  void readBatteryUsage(int64_t, int64_t, Reply<BatteryUsage>) override { unexpected(); }
  void readTimeline(int64_t, int64_t, int64_t, TimeZone, Reply<Timeline>) override { unexpected(); }
  void readFindings(int64_t, int64_t, TimeZone, Reply<FindingsReport>) override { unexpected(); }

 private:
  // ADD_FAILURE marks the test failed but lets the call return.
  static void unexpected() { ADD_FAILURE() << "the forecast asks only for the battery draw"; }
};

BatteryDrawHistory draw(std::optional<double> recent, double recentSeconds, std::optional<double> usual = std::nullopt) {
  // A usual draw comes with 36000 s of history behind it. Without one, its seconds are 0.
  return BatteryDrawHistory{recent, recentSeconds, usual, usual ? 36000.0 : 0.0};
}

class BatteryForecastModelTest : public testing::Test {
 protected:
  // One pass with a new sample, answered with `history`; true when it ended.
  bool pass(int64_t sample, ReadResult<BatteryDrawHistory> history) {
    bool ended = false;
    model_.refresh(statusWithNewest(sample), [&] { ended = true; });
    // The read is answered at once, so the returned flag shows whether the reply finished the
    // pass.
    store_->answer(std::move(history));
    return ended;
  }

  std::shared_ptr<FakeStore> store_ = std::make_shared<FakeStore>();
  BatteryForecastModel model_{store_, AppEnvironment::fixed(kNow, TimeZone::utc())};
  // Counts wattsChanged emissions from construction on.
  QSignalSpy changes_{&model_, &BatteryForecastModel::wattsChanged};
};


TEST_F(BatteryForecastModelTest, ARunNeedsTenMinutesAndMainsPowerEndsTheForecast) {
  EXPECT_EQ(model_.watts(), std::nullopt);
  EXPECT_EQ(model_.loadedSample(), std::nullopt);

  // 540 s of recent draw is under the 600 s minimum, so no estimate is made. The sample still
  // counts as loaded and no signal fires.
  ASSERT_TRUE(pass(kNowSeconds - 120, draw(9.0, 540)));
  EXPECT_EQ(model_.watts(), std::nullopt);
  EXPECT_EQ(model_.loadedSample(), kNowSeconds - 120);
  EXPECT_EQ(changes_.count(), 0);

  ASSERT_TRUE(pass(kNowSeconds - 60, draw(9.0, 600)));
  EXPECT_EQ(model_.watts(), 9.0);
  EXPECT_EQ(changes_.count(), 1);

  // The newest sample is off battery: no recent draw.
  ASSERT_TRUE(pass(kNowSeconds, draw(std::nullopt, 0, 7.0)));
  EXPECT_EQ(model_.watts(), std::nullopt);
  EXPECT_EQ(model_.loadedSample(), kNowSeconds);
  EXPECT_EQ(changes_.count(), 2);
}

// The shown value changes only when the new estimate differs from it by at least 15 %. From 10, a
// new 11.4 or 8.6 keeps 10, while 11.5 or 8.5 replaces it.
TEST_F(BatteryForecastModelTest, ANewEstimateReplacesTheShownOneOnlyByFifteenPercent) {
  struct Case {
    std::optional<double> shown;
    BatteryDrawHistory history;
    std::optional<double> expected;
  };
  const std::vector<Case> cases{
      {10.0, draw(11.4, 900), 10.0},
      {10.0, draw(11.5, 900), 11.5},
      {10.0, draw(8.6, 900), 10.0},
      {10.0, draw(8.5, 900), 8.5},
      {0.0, draw(0.01, 900), 0.01},
      // The blend of recent and usual draw.
      {std::nullopt, draw(10.0, 1800, 20.0), 10.0 * 0.7 + 20.0 * 0.30000000000000004},
      {std::nullopt, draw(10.0, 1800, std::nullopt), 10.0},
  };
  // Each case builds a new model on the shared store, so every refresh gets a new sample to force
  // a read.
  int64_t sample = kNowSeconds - 10'000;
  for (const Case& c : cases) {
    BatteryForecastModel model(store_, AppEnvironment::fixed(kNow, TimeZone::utc()));
    if (c.shown) {
      model.refresh(statusWithNewest(++sample));
      store_->answer(draw(*c.shown, 900));
      ASSERT_EQ(model.watts(), c.shown);
    }
    model.refresh(statusWithNewest(++sample));
    store_->answer(c.history);
    EXPECT_EQ(model.watts(), c.expected) << (c.shown ? *c.shown : -1) << " then " << *c.history.recentWatts;
  }
}

TEST_F(BatteryForecastModelTest, OnlyANewSampleIsRead) {
  ASSERT_TRUE(pass(kNowSeconds - 60, draw(8.0, 900)));
  ASSERT_EQ(store_->asked.size(), 1u);

  // The same newest sample, statuses without one, no status: nothing is read,
  // and the pass ends at once.
  for (const std::optional<DatabaseStatus>& status :
       {statusWithNewest(kNowSeconds - 60), statusWithNewest(std::nullopt), statusWithNewest(kNowSeconds, 0),
        std::optional<DatabaseStatus>(DatabaseStatus{"/data/quillmere.sqlite", true, false, std::nullopt,
                                                     "SQLite error 1: no.", std::nullopt}),
        std::optional<DatabaseStatus>()}) {
    bool ended = false;
    model_.refresh(status, [&] { ended = true; });
    EXPECT_TRUE(ended);
  }
  EXPECT_EQ(store_->asked.size(), 1u);
  EXPECT_TRUE(store_->questions.empty());
  EXPECT_EQ(model_.watts(), 8.0);
}

TEST_F(BatteryForecastModelTest, TheReadingTimeIsTheNewestSampleOrNowWhicheverIsLater) {
  // An hour-old sample is read at now. A sample 90 s ahead is read at its own time.
  ASSERT_TRUE(pass(kNowSeconds - 3600, draw(std::nullopt, 0)));
  ASSERT_TRUE(pass(kNowSeconds + 90, draw(std::nullopt, 0)));
  EXPECT_EQ(store_->asked, (std::vector<int64_t>{kNowSeconds, kNowSeconds + 90}));
}

TEST_F(BatteryForecastModelTest, AFailedReadKeepsEverythingAndTheNextPassReadsAgain) {
  LogCapture log;
  ASSERT_TRUE(pass(kNowSeconds - 120, draw(12.0, 900)));
  const StoreError busy = StoreError::sqlite(517, "database is locked");
  // The failure leaves the watts and the loaded sample as they were, and logs one message.
  ASSERT_TRUE(pass(kNowSeconds - 60, ReadResult<BatteryDrawHistory>::failure(std::make_exception_ptr(busy))));
  EXPECT_EQ(model_.watts(), 12.0);
  EXPECT_EQ(model_.loadedSample(), kNowSeconds - 120);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"battery forecast: The database is busy (database is locked). "
                                                     "Quillmere tries again shortly."});

  // The same sample is read again because the failed pass never marked it as loaded. 12 to 20 is
  // more than 15 %, so this is the second signal.
  ASSERT_TRUE(pass(kNowSeconds - 60, draw(20.0, 900)));
  EXPECT_EQ(store_->asked.size(), 3u);
  EXPECT_EQ(model_.watts(), 20.0);
  EXPECT_EQ(model_.loadedSample(), kNowSeconds - 60);
  EXPECT_EQ(changes_.count(), 2);
}

TEST_F(BatteryForecastModelTest, OverlappingPassesApplyInTheOrderTheyFinish) {
  model_.refresh(statusWithNewest(kNowSeconds - 60));
  model_.refresh(statusWithNewest(kNowSeconds));
  ASSERT_EQ(store_->questions.size(), 2u);
  FakeStore::Question first = std::move(store_->questions.front());
  store_->questions.pop_front();
  // The newer pass finishes first with 6.0. The older one then finishes with 9.0, and both its
  // watts and its sample win.
  store_->answer(draw(6.0, 900));
  first.reply(draw(9.0, 900));
  EXPECT_EQ(model_.watts(), 9.0);
  EXPECT_EQ(model_.loadedSample(), kNowSeconds - 60);
}

TEST_F(BatteryForecastModelTest, AnAnswerAfterTheModelWentAwayIsDropped) {
  auto model = std::make_unique<BatteryForecastModel>(store_, AppEnvironment::fixed(kNow, TimeZone::utc()));
  bool ended = false;
  model->refresh(statusWithNewest(kNowSeconds), [&] { ended = true; });
  // The pending reply outlives the model, but answering it afterwards must not end the pass.
  model.reset();
  store_->answer(draw(9.0, 900));
  EXPECT_FALSE(ended);
}


AsyncTask refreshTwice(BatteryForecastModel& model, std::vector<std::optional<double>>& seen) {
  co_await model.refreshing(statusWithNewest(kNowSeconds - 60));
  seen.push_back(model.watts());
  // The same sample again, so this pass ends without a read.
  co_await model.refreshing(statusWithNewest(kNowSeconds - 60));
  seen.push_back(model.watts());
}


TEST_F(BatteryForecastModelTest, ACoroutineAwaitsThePass) {
  std::vector<std::optional<double>> seen;
  refreshTwice(model_, seen);
  EXPECT_TRUE(seen.empty());
  // This one answer resumes the coroutine, which finishes both passes before the call returns.
  store_->answer(draw(7.5, 900));
  // The second pass has nothing new and ends at once.
  EXPECT_EQ(seen, (std::vector<std::optional<double>>{7.5, 7.5}));
}

}  // namespace battery_forecast_model_test
