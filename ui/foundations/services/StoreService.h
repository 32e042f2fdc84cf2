#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/foundations/program/DebugLog.h"
#include "core/findings/FindingsDataCache.h"
#include "core/reader/StoreReader.h"
#include "core/reader/UsageTotalsCache.h"
#include "desktop/BackgroundRunner.h"
#include "ui/foundations/services/IdleHeapRelease.h"
#include "ui/foundations/services/StoreReads.h"

// The app's way into the collector database. Every read runs on the
// background runner, opens a read-only reader of its own, asks one question,
// closes the reader and writes its timing line to the debug log ("store
// <label> read in <n>ms (main thread: false)"), whether it succeeded or not.
// No connection is kept between reads, and several reads may run at once;
// the findings reads of one path take turns, each after those asked before
// it, so that a later one finds the data an earlier one kept.
// The service holds no state of its own beyond the path: each read takes a
// copy of what it needs, so the service may go away while its reads run.
// Usage warm-ups give way to the reads of every service on the same path.
// The form `whileWanted` gives shares all of this and checks its token as
// each read begins: at the runner, and at a findings read's turn.
class StoreService final : public StoreReads {
 public:
  // The list limit of a baseline window's usage report.
  static constexpr int64_t baselineReportLimit = 500;

  // After each step a usage warm-up rests this many times as long as the
  // step took: its reads take about a tenth of 1 % of one core while it
  // lasts, in steps too short for anyone to notice, instead of a few cores at
  // once for a second; what a step costs beside its read (the heap handed
  // back after it, the waits' wake-ups) stays under the idle app's 1 %.
  static constexpr int defaultWarmRestFactor = 999;

  // `warmRunner` runs the usage warm-ups; none means a thread of the lowest
  // priority. `warmRestFactor` is their rest after each step, as a multiple
  // of the step's time.
  explicit StoreService(std::string path, std::shared_ptr<BackgroundRunner> runner = ThreadPoolRunner::shared(),
                        std::shared_ptr<BackgroundRunner> warmRunner = nullptr,
                        int warmRestFactor = defaultWarmRestFactor);

  // The collector database's path.
  const std::string& path() const { return source_.path; }

  void readStatus(std::function<void(DatabaseStatus)> reply) override;
  // No timing line and no end of a usage warm-up: it reads no database.
  void readStamp(std::function<void(std::optional<DatabaseStamp>)> reply) override;
  void readBaseline(std::vector<Window> windows, std::string label, ReportsMaker make,
                    std::function<void()> reply) override;
  void readBatteryDraw(int64_t at, Reply<BatteryDrawHistory> reply) override;
  void readBatteryStatus(int64_t at, Reply<BatteryStatus> reply) override;
  void readReport(int64_t since, int64_t until, int64_t limit, Reply<UsageReport> reply) override;
  // One read on one reader (StoreReader::usageReports).
  void readReports(std::vector<Window> periods, int64_t limit, Reply<std::vector<UsageReport>> reply) override;
  void readBatteryUsage(int64_t since, int64_t until, Reply<BatteryUsage> reply) override;
  void readTimeline(int64_t since, int64_t until, int64_t bucketSeconds, TimeZone timeZone,
                    Reply<Timeline> reply) override;
  void readUnnamedTimeline(int64_t since, int64_t until, int64_t bucketSeconds, TimeZone timeZone,
                           Reply<Timeline> reply) override;
  void readFindings(int64_t since, int64_t until, TimeZone timeZone, Reply<FindingsReport> reply) override;
  // Not in the findings reads' turns: it keeps and finds no data.
  void readFindingDetails(Finding finding, Reply<Finding> reply) override;
  // One read of the data of all the periods, in the findings reads' turn
  // (StoreFindings::findingsCounts).
  void readFindingsCounts(std::vector<Window> periods, TimeZone timeZone,
                          Reply<std::vector<int64_t>> reply) override;
  // One read on one reader in the findings reads' turn, one pass over the
  // rows of both (StoreFindings::countsAndReports); once it answered, no
  // warm-up reads the reported periods, as after readReports.
  void readWeekFigures(std::vector<Window> counted, std::vector<Window> reported, int64_t limit, TimeZone timeZone,
                       Reply<WeekFigures> reply) override;
  void readRecordedPower(Reply<RecordedPower> reply) override;
  // A warm-up reads only the hours a report of the periods would keep and
  // that are not kept yet (whatever read kept them), an hour at a time on one
  // connection with a rest after each, so that it never costs more than a
  // sliver of one core; each step that read an hour writes the timing line
  // "usage warm-up". The same periods (by their starts) are warmed once, and
  // not at all once a read of the reports of those periods (readReports) by
  // any service on the path answered; a warm-up that another read ended is
  // taken up again by the next call, and one still resting when every
  // service of the path went away ends. A period within an earlier one is
  // not read again, and the periods past the hours the cache keeps are left
  // out: they would push out what was warmed before them.
  void warmUsage(std::vector<Window> periods) override;
  void dropKeptData() override;
  // The hours of usage kept for repeated reports, shared by the services on
  // this path.
  size_t keptHours() const;

  // The routine under every labelled read of the app's databases: runs
  // `body` (a callable returning T) on `runner` inside `measure`, and hands
  // its value, or the error it threw, to `reply` on the main thread. Once
  // `wanted` is cancelled, a read that has not begun runs nothing and hands
  // back ReadNotWanted, without a timing line.
  template <typename T, typename Body>
  static void read(BackgroundRunner& runner, std::string label, Body body, Reply<T> reply,
                   std::optional<CancellationToken> wanted = std::nullopt) {
    runner.run(
        [label = std::move(label), body = std::move(body), wanted = std::move(wanted)]() mutable {
          if (wanted && wanted->isCancelled()) {
            return ReadResult<T>::failure(std::make_exception_ptr(ReadNotWanted()));
          }
          return ReadResult<T>::of([&] { return measure(label, body); });
        },
        std::move(reply));
  }

  // Runs `body` and writes the timing line of `label`, also when `body`
  // throws (the error goes on unchanged).
  template <typename Body>
  static auto measure(std::string_view label, Body&& body) {
    const std::chrono::nanoseconds start = monotonicNow();
    try {
      auto result = std::forward<Body>(body)();
      DebugLog::storeRead(label, monotonicNow() - start);
      return result;
    } catch (...) {
      DebugLog::storeRead(label, monotonicNow() - start);
      throw;
    }
  }

 protected:
  // A service on the same path, runners and caches whose reads are wanted
  // only while `token` is not cancelled.
  std::shared_ptr<StoreReads> wantedOnlyWhile(CancellationToken token) override;

 private:
  StoreService(const StoreService& service, CancellationToken wanted);

  // What a read takes along into the background to open its reader: the
  // database's path and the totals of completed hours that every reader of
  // the services on this path shares, so the minute refresh's repeated usage reports read
  // only the hours that changed. The cache drops itself when the file, its
  // schema or its roll-ups change, and is safe to share across threads.
  // The findings data of the last findings read are kept the same way, so
  // the sections' findings reads of overlapping periods load their rows once.
  struct Source {
    std::string path;
    std::shared_ptr<UsageTotalsCache> usageTotals;
    std::shared_ptr<FindingsDataCache> findingsData;
    std::unique_ptr<StoreReader> open() const;
  };

  // The clock of the timing lines: keeps counting while the machine sleeps.
  static std::chrono::nanoseconds monotonicNow();

  // Opens a reader, runs `ask` with it and closes it, also when `ask`
  // throws. An error of opening is the read's error; nothing is closed then.
  // What the question freed goes back to the system once no read is under
  // way.
  template <typename Ask>
  static auto withReader(const Source& source, Ask& ask) {
    const IdleHeapRelease::Read heapInUse(IdleHeapRelease::shared());
    std::unique_ptr<StoreReader> reader = source.open();
    try {
      auto answer = ask(*reader);
      closeReader(std::move(reader));
      return answer;
    } catch (...) {
      closeReader(std::move(reader));
      throw;
    }
  }
  static void closeReader(std::unique_ptr<StoreReader> reader);

  void readTimelineWith(TimelineTops tops, int64_t since, int64_t until, int64_t bucketSeconds, TimeZone timeZone,
                        Reply<Timeline> reply);

  // The caches shared by the services on one path.
  struct PathCaches;
  // Counts a read of the path as under way for as long as it lives.
  class ReadUnderWay {
   public:
    explicit ReadUnderWay(PathCaches& caches);
    ~ReadUnderWay();
    ReadUnderWay(const ReadUnderWay&) = delete;
    ReadUnderWay& operator=(const ReadUnderWay&) = delete;

   private:
    PathCaches& caches_;
  };

  // One labelled question of a fresh reader on `runner`, counted in
  // `asked`; needs nothing of the service, so a read whose turn comes after
  // the service went away still runs.
  template <typename T, typename Ask>
  static void readWithReader(BackgroundRunner& runner, std::atomic<uint64_t>& asked, const Source& source,
                             const std::shared_ptr<PathCaches>& caches, std::string label, Ask ask, Reply<T> reply,
                             std::optional<CancellationToken> wanted = std::nullopt) {
    asked.fetch_add(1, std::memory_order_relaxed);
    read<T>(
        runner, std::move(label),
        [source, caches, ask = std::move(ask)]() mutable {
          const ReadUnderWay underWay(*caches);
          return withReader(source, ask);
        },
        std::move(reply), std::move(wanted));
  }
  template <typename T, typename Ask>
  void readWithReader(std::string label, Ask ask, Reply<T> reply) {
    readWithReader<T>(*runner_, *asked_, source_, caches_, std::move(label), std::move(ask), std::move(reply),
                      wanted_);
  }
  // Starts `read` (which calls its argument once it has replied) now, or
  // once the findings reads of the path asked before it have replied.
  static void takeFindingsTurn(const std::shared_ptr<PathCaches>& caches,
                               std::function<void(std::function<void()>)> read);
  // Lets go of the findings data a while after findings read number `read`
  // answered, unless another findings read was asked meanwhile.
  static void keepFindingsDataAWhile(const std::weak_ptr<PathCaches>& caches, uint64_t read);
  // One labelled read over the findings data, in the findings reads' turn:
  // `ask(reader, cache)` answers it with the kept data. The data stay kept
  // for a while after the last such read.
  template <typename T, typename Ask>
  void readFindingsData(std::string label, Ask ask, Reply<T> reply);
  // `reply`, which first marks the reports of the periods of `starts` as
  // kept (no warm-up of them reads) when the read answered.
  template <typename T>
  static Reply<T> keepingReports(const std::shared_ptr<PathCaches>& caches, std::vector<int64_t> starts,
                                 Reply<T> reply);
  // Empties the caches and hands the freed heap back.
  static void dropFrom(PathCaches& caches);

  // The warm-ups' state, on the main thread: whether one runs.
  struct Warming {
    bool running = false;
    // Counts the drops of kept data: a warm-up that a drop overtook did not
    // leave its reports warm.
    uint64_t drops = 0;
  };

  // Reads the hours of `periods` that the usage totals keep and lack
  // (StoreReader::keepUsageHours) while `wanted()` holds, a step of a few
  // hours at a time on one connection, each step after a rest many times as
  // long as the one before took (`restFactor` times); true when every one
  // was read. A step waits
  // while a read of the path by any service is under way: its scan would
  // stand in that read's way and count its share of the file in memory beside
  // its own. An hour kept already, by a read or an earlier warm-up, is not
  // read again.
  static bool warmHours(const Source& source, PathCaches& caches, const std::function<bool()>& wanted,
                        const std::vector<Window>& periods, int restFactor);

  std::shared_ptr<PathCaches> caches_;
  Source source_;
  std::shared_ptr<BackgroundRunner> runner_;
  std::shared_ptr<BackgroundRunner> warmRunner_;
  int warmRestFactor_ = defaultWarmRestFactor;
  // How many reads other than the status were asked for so far; a warm-up
  // stops when it moves.
  std::shared_ptr<std::atomic<uint64_t>> asked_ = std::make_shared<std::atomic<uint64_t>>(0);
  std::shared_ptr<Warming> warming_ = std::make_shared<Warming>();
  // The reads are wanted only until it is cancelled; none: always.
  std::optional<CancellationToken> wanted_;
};
