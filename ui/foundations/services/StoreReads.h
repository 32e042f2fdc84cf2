#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/TimeZone.h"
#include "core/findings/FindingsReport.h"
#include "core/reader/BatteryDrawHistory.h"
#include "core/reader/BatteryStatus.h"
#include "core/reader/BatteryUsage.h"
#include "core/reader/RecordedPower.h"
#include "core/reader/Timeline.h"
#include "core/reader/UsageReport.h"
#include "desktop/AsyncTask.h"
#include "ui/foundations/services/CancellationToken.h"
#include "ui/foundations/services/DatabaseStamp.h"
#include "ui/foundations/services/DatabaseStatus.h"
#include "ui/foundations/environment/ReadResult.h"

// What a read answers that was no longer wanted when its turn came (see
// StoreReads::whileWanted): it read nothing.
class ReadNotWanted : public std::runtime_error {
 public:
  ReadNotWanted() : std::runtime_error("the read was no longer wanted") {}
};

// The labelled questions that the app's models ask of the collector
// database. StoreService answers them from the file, in the background;
// model tests answer them with a fake.
//
// Each `readX` call answers through `reply`, on the main thread and never
// before the question was asked of the database; a fake may answer at once.
// A reply nobody wants any more is simply ignored: a started read is never
// stopped, but the reads asked through `whileWanted` that have not begun
// read nothing once their asker no longer wants them. The throwing reads hand back the reader's error unchanged inside
// the ReadResult (StoreMessages turns it into the user's sentence).
//
// Coroutines use the `co_await` forms below the virtual calls:
//
//   ReadResult<BatteryDrawHistory> draw = co_await store->batteryDraw(at);
class StoreReads {
 public:
  template <typename T>
  using Reply = ReadReply<T>;

  // One past period whose usage report goes into a baseline: unix seconds.
  struct Window {
    int64_t since = 0;
    int64_t until = 0;
    friend bool operator==(const Window&, const Window&) = default;
  };
  // Builds a baseline from the windows' usage reports (in window order) and
  // its label. Called in the background, at most once per read.
  using ReportsMaker = std::function<void(const std::vector<UsageReport>& reports, std::string label)>;

  StoreReads() = default;
  StoreReads(const StoreReads&) = delete;
  StoreReads& operator=(const StoreReads&) = delete;
  virtual ~StoreReads() = default;

  // "status": the database's status. Never fails.
  virtual void readStatus(std::function<void(DatabaseStatus)> reply) = 0;
  // The database's stamp (DatabaseStamp), which opens nothing: a status read
  // at the same stamp would be the same. None from a store that cannot tell,
  // whose status is read every time. Never fails.
  virtual void readStamp(std::function<void(std::optional<DatabaseStamp>)> reply) { reply(std::nullopt); }
  // "baseline": one usage report per window (limit 500), handed to `make`
  // with the label. Never fails: an error of any report leaves `make`
  // uncalled and writes the debug log's baseline failure. No windows: no
  // read at all, and `reply` comes at once.
  virtual void readBaseline(std::vector<Window> windows, std::string label, ReportsMaker make,
                            std::function<void()> reply) = 0;
  // "battery draw": the recent and usual draw as of `at`.
  virtual void readBatteryDraw(int64_t at, Reply<BatteryDrawHistory> reply) = 0;
  // "battery status": the battery and its latest run as of `at`.
  virtual void readBatteryStatus(int64_t at, Reply<BatteryStatus> reply) = 0;
  // "report": what used the machine in (since, until].
  virtual void readReport(int64_t since, int64_t until, int64_t limit, Reply<UsageReport> reply) = 0;
  // "reports": the usage report of each period (as readReport gives it), in
  // the periods' order; the error of the first period whose read failed.
  // StoreService reads them all in one pass over their rows. This form asks
  // readReport for each at once, except that a period within an earlier one
  // of the list is asked once that one answered, to find the hours it kept.
  // No periods: no read, and `reply` comes at once.
  virtual void readReports(std::vector<Window> periods, int64_t limit, Reply<std::vector<UsageReport>> reply);
  // "battery usage": what used the battery in (since, until].
  virtual void readBatteryUsage(int64_t since, int64_t until, Reply<BatteryUsage> reply) = 0;
  // "timeline": (since, until] in buckets laid out in `timeZone`.
  virtual void readTimeline(int64_t since, int64_t until, int64_t bucketSeconds, TimeZone timeZone,
                            Reply<Timeline> reply) = 0;
  // "timeline" without the buckets' top process and app, for a view that
  // shows none: it reads no process or app rows. A store that reads no file
  // answers with the whole timeline.
  virtual void readUnnamedTimeline(int64_t since, int64_t until, int64_t bucketSeconds, TimeZone timeZone,
                                   Reply<Timeline> reply) {
    readTimeline(since, until, bucketSeconds, std::move(timeZone), std::move(reply));
  }
  // "findings": every rule over (since, until] with the standard thresholds.
  // Its findings come without their process details (their related
  // processes and the advice sentences naming them): those are read for the
  // finding that shows them, below.
  virtual void readFindings(int64_t since, int64_t until, TimeZone timeZone, Reply<FindingsReport> reply) = 0;
  // "finding details": a finding of a findings report with its process
  // details, read over its whole period (StoreFindings::withProcessDetails).
  // A store without a file of its own has no processes to add: it answers at
  // once with the finding as it is.
  virtual void readFindingDetails(Finding finding, Reply<Finding> reply) {
    reply(ReadResult<Finding>(std::move(finding)));
  }
  // "findings counts": the number of findings of each period (since,
  // until], as many as readFindings gives for it, in the periods' order; the
  // error of the first period whose read failed. StoreService loads the data
  // of all of them once and reads no process details. This form asks
  // readFindings for each at once. No periods: no read, and `reply` comes at
  // once.
  virtual void readFindingsCounts(std::vector<Window> periods, TimeZone timeZone,
                                  Reply<std::vector<int64_t>> reply);
  // What the Week shows of two weeks: the findings count of each counted
  // period and the usage report of each reported one.
  struct WeekFigures {
    std::vector<int64_t> counts;
    std::vector<UsageReport> reports;
    friend bool operator==(const WeekFigures&, const WeekFigures&) = default;
  };
  // "week": readFindingsCounts(counted) and readReports(reported, limit) in
  // one answer, the reports' error first, else the counts'. StoreService
  // reads both in one pass over their rows, in the findings reads' turn
  // (StoreFindings::countsAndReports). This form asks both reads at once.
  virtual void readWeekFigures(std::vector<Window> counted, std::vector<Window> reported, int64_t limit,
                               TimeZone timeZone, Reply<WeekFigures> reply);
  // "recorded power": whether the whole history ever recorded a battery
  // charge or a power figure. A store without a file of its own answers at
  // once that it holds no reading.
  virtual void readRecordedPower(Reply<RecordedPower> reply) { reply(RecordedPower{}); }

  // Reads what the usage reports of `periods` need and no read kept yet, in
  // the background at the lowest priority and in small steps spread out in
  // time, only so that the same reports asked later are repeated answers;
  // nothing is handed back and failures are dropped. Any other read asked
  // meanwhile ends it before its next step. A store without a cache of its
  // own has nothing to warm.
  virtual void warmUsage(std::vector<Window> periods) { (void)periods; }

  // Lets go of what the store keeps only to answer repeated reads sooner
  // (hours of usage, findings data) and of what a warm-up read, handing the
  // freed memory back to the system; later reads read the file again. For
  // when nothing is on screen. A store that keeps nothing has nothing to drop.
  virtual void dropKeptData() {}

  // `store` for reads wanted only until `token` is cancelled (those of a day
  // the person has stepped past): from then on, each of them that has not
  // begun reads nothing and answers with ReadNotWanted, and a findings read
  // waiting for its turn gives it up, so that the reads still wanted come
  // first. A read under way ends as usual. A store that keeps no queue of
  // its own answers such reads as any other.
  static std::shared_ptr<StoreReads> whileWanted(const std::shared_ptr<StoreReads>& store, CancellationToken token);

  auto status() {
    return awaitCompletion<DatabaseStatus>(
        [this](Completion<DatabaseStatus> done) { readStatus(std::move(done)); });
  }
  auto stamp() {
    return awaitCompletion<std::optional<DatabaseStamp>>(
        [this](Completion<std::optional<DatabaseStamp>> done) { readStamp(std::move(done)); });
  }

  // The baseline that `make(reports, label)` builds, or none (an empty
  // optional of `make`'s result type) when any report failed or there are
  // no windows. `AnyWindow` is any type with `since` and `until`.
  template <typename AnyWindow, typename Make>
  auto baseline(const std::vector<AnyWindow>& windows, std::string label, Make make) {
    using Baseline = std::invoke_result_t<Make&, const std::vector<UsageReport>&, std::string>;
    std::vector<Window> spans;
    spans.reserve(windows.size());
    for (const AnyWindow& window : windows) {
      spans.push_back(Window{window.since, window.until});
    }
    return awaitCompletion<Baseline>([this, spans = std::move(spans), label = std::move(label),
                                      make = std::move(make)](Completion<Baseline> done) mutable {
      auto made = std::make_shared<Baseline>();
      readBaseline(
          std::move(spans), std::move(label),
          [made, make](const std::vector<UsageReport>& reports, std::string text) mutable {
            *made = make(reports, std::move(text));
          },
          [made, done] { done(std::move(*made)); });
    });
  }

  auto batteryDraw(int64_t at) {
    return awaitRead<BatteryDrawHistory>([this, at](Reply<BatteryDrawHistory> done) { readBatteryDraw(at, done); });
  }
  auto batteryStatus(int64_t at) {
    return awaitRead<BatteryStatus>([this, at](Reply<BatteryStatus> done) { readBatteryStatus(at, done); });
  }
  auto report(int64_t since, int64_t until, int64_t limit) {
    return awaitRead<UsageReport>(
        [this, since, until, limit](Reply<UsageReport> done) { readReport(since, until, limit, done); });
  }
  auto reports(std::vector<Window> periods, int64_t limit) {
    return awaitRead<std::vector<UsageReport>>(
        [this, periods = std::move(periods), limit](Reply<std::vector<UsageReport>> done) mutable {
          readReports(std::move(periods), limit, done);
        });
  }
  auto batteryUsage(int64_t since, int64_t until) {
    return awaitRead<BatteryUsage>(
        [this, since, until](Reply<BatteryUsage> done) { readBatteryUsage(since, until, done); });
  }
  auto timeline(int64_t since, int64_t until, int64_t bucketSeconds, TimeZone timeZone) {
    return awaitRead<Timeline>([this, since, until, bucketSeconds, timeZone](Reply<Timeline> done) {
      readTimeline(since, until, bucketSeconds, timeZone, done);
    });
  }
  auto unnamedTimeline(int64_t since, int64_t until, int64_t bucketSeconds, TimeZone timeZone) {
    return awaitRead<Timeline>([this, since, until, bucketSeconds, timeZone](Reply<Timeline> done) {
      readUnnamedTimeline(since, until, bucketSeconds, timeZone, done);
    });
  }
  auto findingsCounts(std::vector<Window> periods, TimeZone timeZone) {
    return awaitRead<std::vector<int64_t>>(
        [this, periods = std::move(periods), timeZone](Reply<std::vector<int64_t>> done) mutable {
          readFindingsCounts(std::move(periods), timeZone, done);
        });
  }
  auto weekFigures(std::vector<Window> counted, std::vector<Window> reported, int64_t limit, TimeZone timeZone) {
    return awaitRead<WeekFigures>([this, counted = std::move(counted), reported = std::move(reported), limit,
                                   timeZone](Reply<WeekFigures> done) mutable {
      readWeekFigures(std::move(counted), std::move(reported), limit, timeZone, done);
    });
  }
  auto findings(int64_t since, int64_t until, TimeZone timeZone) {
    return awaitRead<FindingsReport>([this, since, until, timeZone](Reply<FindingsReport> done) {
      readFindings(since, until, timeZone, done);
    });
  }
  auto findingDetails(Finding finding) {
    return awaitRead<Finding>([this, finding = std::move(finding)](Reply<Finding> done) mutable {
      readFindingDetails(std::move(finding), done);
    });
  }

 protected:
  // This store's form for `whileWanted`; none where it reads as asked anyway.
  virtual std::shared_ptr<StoreReads> wantedOnlyWhile(CancellationToken token) {
    (void)token;
    return nullptr;
  }
};
