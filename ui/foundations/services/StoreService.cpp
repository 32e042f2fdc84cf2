#include "ui/foundations/services/StoreService.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include <QCoreApplication>
#include <QTimer>

#include "core/findings/FindingRule.h"
#include "core/findings/FindingsConfiguration.h"
#include "core/findings/StoreFindings.h"
#include "desktop/WorkerThreads.h"
#include "platform/linux/LinuxPowerManagement.h"
#include "ui/foundations/services/StoreMessages.h"

namespace {

// A warm-up reads at most this many hours at a time, on one connection.
constexpr size_t warmStepHours = 1;

// The warm-ups' runner: one thread of the lowest priority (the scan threads
// its work starts inherit it), made on first use. Main thread only.
std::shared_ptr<BackgroundRunner> idleRunner() {
  static const std::shared_ptr<BackgroundRunner> runner =
      std::make_shared<ThreadPoolRunner>(std::make_shared<WorkerThreads>(1, true));
  return runner;
}

// How long the findings data stay kept after the last findings read: longer
// than the collector's writes are apart at its defaults (every 5 minutes), so
// that while a view shows findings each write's read adds only the minutes it
// wrote instead of loading the whole period again. Once nothing is on screen
// the app model lets go of them sooner (AppModel::keptDataAfterHiding).
constexpr int findingsDataKeptMs = 360'000;

// The starts of the periods, which name a warm-up's periods.
std::vector<int64_t> startsOf(const std::vector<StoreReads::Window>& periods) {
  std::vector<int64_t> starts;
  starts.reserve(periods.size());
  for (const StoreReads::Window& period : periods) {
    starts.push_back(period.since);
  }
  return starts;
}

// The periods of a warm-up worth reading, in their order: one within an
// earlier one is left out (that one's hours hold it), and so are the periods
// from the first whose hours, with those before it, the cache cannot keep.
std::vector<StoreReads::Window> worthWarming(const std::vector<StoreReads::Window>& periods, size_t keptHours) {
  std::vector<StoreReads::Window> chosen;
  size_t hours = 0;
  for (const StoreReads::Window& period : periods) {
    const bool within = std::any_of(chosen.begin(), chosen.end(), [&period](const StoreReads::Window& earlier) {
      return earlier.since <= period.since && period.until <= earlier.until;
    });
    if (within) {
      continue;
    }
    // The clock hours the period touches.
    hours += static_cast<size_t>(std::max<int64_t>(0, (period.until - period.since) / 3600)) + 1;
    if (hours > keptHours) {
      break;
    }
    chosen.push_back(period);
  }
  return chosen;
}

}  // namespace

// The caches of every service on one database path: the app's models each
// read through a service of their own, and the same hours and findings data
// serve them all.
struct StoreService::PathCaches {
  UsageTotalsCache usageTotals;
  FindingsDataCache findingsData;
  // Findings reads asked so far; the kept data go once a while passed
  // without a new one.
  std::atomic<uint64_t> findingsReads{0};
  // The findings reads take turns (main thread only): one asked while
  // another runs waits for its end without holding one of the runner's
  // threads, which the other reads of a section use meanwhile, and then
  // finds the data that one kept.
  bool findingsReadRuns = false;
  std::deque<std::function<void()>> findingsReadsWaiting;
  // The starts of the periods whose reports the last complete warm-up or
  // several-periods read left kept (main thread only): a warm-up of the
  // same periods would read them again for nothing.
  std::vector<int64_t> reportsKept;
  // Reads under way on this path, and the signal of their end.
  std::mutex readsMutex;
  std::condition_variable readsEnded;
  int readsUnderWay = 0;

  // Waits for `rest` and then until no read is under way, as long as
  // `wanted()` holds (asked at least every 50 ms); false once it does not.
  bool waitForQuiet(const std::function<bool()>& wanted,
                    std::chrono::steady_clock::duration rest = std::chrono::steady_clock::duration::zero()) {
    const std::chrono::steady_clock::time_point restEnd = std::chrono::steady_clock::now() + rest;
    std::unique_lock lock(readsMutex);
    while (true) {
      if (!wanted()) {
        return false;
      }
      const std::chrono::steady_clock::duration resting = restEnd - std::chrono::steady_clock::now();
      if (readsUnderWay == 0 && resting <= std::chrono::steady_clock::duration::zero()) {
        return true;
      }
      // A read asked meanwhile changes `wanted()` without a signal.
      const std::chrono::steady_clock::duration slice = std::chrono::milliseconds(50);
      readsEnded.wait_for(lock, readsUnderWay > 0 ? slice : std::min(slice, resting));
    }
  }

  static std::shared_ptr<PathCaches> of(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<PathCaches>> byPath;
    const std::lock_guard lock(mutex);
    std::erase_if(byPath, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<PathCaches>& kept = byPath[path];
    std::shared_ptr<PathCaches> caches = kept.lock();
    if (!caches) {
      caches = std::make_shared<PathCaches>();
      kept = caches;
    }
    return caches;
  }
};

StoreService::ReadUnderWay::ReadUnderWay(PathCaches& caches) : caches_(caches) {
  const std::lock_guard lock(caches_.readsMutex);
  ++caches_.readsUnderWay;
}

StoreService::ReadUnderWay::~ReadUnderWay() {
  {
    const std::lock_guard lock(caches_.readsMutex);
    --caches_.readsUnderWay;
  }
  caches_.readsEnded.notify_all();
}

StoreService::StoreService(std::string path, std::shared_ptr<BackgroundRunner> runner,
                           std::shared_ptr<BackgroundRunner> warmRunner, int warmRestFactor)
    : caches_(PathCaches::of(path)),
      source_{std::move(path), std::shared_ptr<UsageTotalsCache>(caches_, &caches_->usageTotals),
              std::shared_ptr<FindingsDataCache>(caches_, &caches_->findingsData)},
      runner_(std::move(runner)),
      warmRunner_(std::move(warmRunner)),
      warmRestFactor_(std::max(0, warmRestFactor)) {}

StoreService::StoreService(const StoreService& service, CancellationToken wanted)
    : caches_(service.caches_),
      source_(service.source_),
      runner_(service.runner_),
      warmRunner_(service.warmRunner_),
      warmRestFactor_(service.warmRestFactor_),
      asked_(service.asked_),
      warming_(service.warming_),
      wanted_(std::move(wanted)) {}

std::shared_ptr<StoreReads> StoreService::wantedOnlyWhile(CancellationToken token) {
  return std::shared_ptr<StoreService>(new StoreService(*this, std::move(token)));
}

std::unique_ptr<StoreReader> StoreService::Source::open() const {
  auto reader = std::make_unique<StoreReader>(path);
  reader->setUsageTotalsCache(usageTotals);
  return reader;
}

void StoreService::closeReader(std::unique_ptr<StoreReader> reader) {
  reader->close();
  reader.reset();
}

std::chrono::nanoseconds StoreService::monotonicNow() {
  return std::chrono::nanoseconds(static_cast<int64_t>(platform::bootClockNs()));
}

void StoreService::readStatus(std::function<void(DatabaseStatus)> reply) {
  // Not counted in `asked_`: a status read is too small to stand in a
  // warm-up's way, and the views read it every minute, which would otherwise
  // end each warm-up after its first step. The status never fails: it
  // carries its failure inside.
  read<DatabaseStatus>(
      *runner_, "status", [path = source_.path] { return DatabaseStatus::load(path); },
      [reply = std::move(reply)](ReadResult<DatabaseStatus> result) { reply(std::move(result).value()); });
}

void StoreService::readStamp(std::function<void(std::optional<DatabaseStamp>)> reply) {
  runner_->run([path = source_.path] { return std::optional<DatabaseStamp>(DatabaseStamp::of(path)); },
               std::move(reply));
}

void StoreService::readBaseline(std::vector<Window> windows, std::string label, ReportsMaker make,
                                std::function<void()> reply) {
  if (windows.empty()) {
    reply();
    return;
  }
  readWithReader<bool>(
      "baseline",
      [windows = std::move(windows), label = std::move(label), make = std::move(make)](StoreReader& reader) mutable {
        std::vector<UsageReport> reports;
        reports.reserve(windows.size());
        for (const Window& window : windows) {
          reports.push_back(reader.usageReport(window.since, window.until, baselineReportLimit));
        }
        make(reports, std::move(label));
        return true;
      },
      [reply = std::move(reply)](ReadResult<bool> result) {
        if (!result.hasValue()) {
          DebugLog::baselineFailed(StoreMessages::message(result.error()));
        }
        reply();
      });
}

void StoreService::readBatteryDraw(int64_t at, Reply<BatteryDrawHistory> reply) {
  readWithReader<BatteryDrawHistory>(
      "battery draw", [at](StoreReader& reader) { return reader.batteryDrawHistory(at); }, std::move(reply));
}

void StoreService::readBatteryStatus(int64_t at, Reply<BatteryStatus> reply) {
  readWithReader<BatteryStatus>(
      "battery status", [at](StoreReader& reader) { return reader.batteryStatus(at); }, std::move(reply));
}

void StoreService::readRecordedPower(Reply<RecordedPower> reply) {
  readWithReader<RecordedPower>(
      "recorded power", [](StoreReader& reader) { return recordedPower(reader); }, std::move(reply));
}

void StoreService::readReport(int64_t since, int64_t until, int64_t limit, Reply<UsageReport> reply) {
  readWithReader<UsageReport>(
      "report", [since, until, limit](StoreReader& reader) { return reader.usageReport(since, until, limit); },
      std::move(reply));
}

template <typename T>
StoreReads::Reply<T> StoreService::keepingReports(const std::shared_ptr<PathCaches>& caches,
                                                  std::vector<int64_t> starts, Reply<T> reply) {
  return [caches = std::weak_ptr<PathCaches>(caches), starts = std::move(starts),
          reply = std::move(reply)](ReadResult<T> result) mutable {
    if (const std::shared_ptr<PathCaches> kept = caches.lock(); kept && result.hasValue()) {
      kept->reportsKept = std::move(starts);
    }
    reply(std::move(result));
  };
}

void StoreService::readReports(std::vector<Window> periods, int64_t limit, Reply<std::vector<UsageReport>> reply) {
  if (periods.empty()) {
    reply(ReadResult<std::vector<UsageReport>>(std::vector<UsageReport>{}));
    return;
  }
  std::vector<StoreReader::Period> spans;
  spans.reserve(periods.size());
  for (const Window& period : periods) {
    spans.push_back(StoreReader::Period{period.since, period.until});
  }
  readWithReader<std::vector<UsageReport>>(
      "reports", [spans = std::move(spans), limit](StoreReader& reader) { return reader.usageReports(spans, limit); },
      keepingReports(caches_, startsOf(periods), std::move(reply)));
}

void StoreService::readBatteryUsage(int64_t since, int64_t until, Reply<BatteryUsage> reply) {
  readWithReader<BatteryUsage>(
      "battery usage", [since, until](StoreReader& reader) { return reader.batteryUsage(since, until); },
      std::move(reply));
}

void StoreService::readTimeline(int64_t since, int64_t until, int64_t bucketSeconds, TimeZone timeZone,
                                Reply<Timeline> reply) {
  readTimelineWith(TimelineTops::named, since, until, bucketSeconds, std::move(timeZone), std::move(reply));
}

void StoreService::readUnnamedTimeline(int64_t since, int64_t until, int64_t bucketSeconds, TimeZone timeZone,
                                       Reply<Timeline> reply) {
  readTimelineWith(TimelineTops::unnamed, since, until, bucketSeconds, std::move(timeZone), std::move(reply));
}

void StoreService::readTimelineWith(TimelineTops tops, int64_t since, int64_t until, int64_t bucketSeconds,
                                    TimeZone timeZone, Reply<Timeline> reply) {
  readWithReader<Timeline>(
      "timeline",
      [tops, since, until, bucketSeconds, timeZone = std::move(timeZone)](StoreReader& reader) {
        return reader.timeline(since, until, bucketSeconds, timeZone, tops);
      },
      std::move(reply));
}

void StoreService::takeFindingsTurn(const std::shared_ptr<PathCaches>& caches,
                                    std::function<void(std::function<void()>)> read) {
  if (caches->findingsReadRuns) {
    caches->findingsReadsWaiting.push_back([caches, read = std::move(read)]() mutable {
      takeFindingsTurn(caches, std::move(read));
    });
    return;
  }
  caches->findingsReadRuns = true;
  read([caches] {
    caches->findingsReadRuns = false;
    if (!caches->findingsReadsWaiting.empty()) {
      const std::function<void()> next = std::move(caches->findingsReadsWaiting.front());
      caches->findingsReadsWaiting.pop_front();
      next();
    }
  });
}

void StoreService::keepFindingsDataAWhile(const std::weak_ptr<PathCaches>& caches, uint64_t read) {
  // The data stay for the next section's or refresh's read, not for good.
  QTimer::singleShot(findingsDataKeptMs, [caches, read] {
    if (const std::shared_ptr<PathCaches> kept = caches.lock();
        kept && kept->findingsReads.load(std::memory_order_relaxed) == read) {
      kept->findingsData.clear();
      IdleHeapRelease::shared().releaseOnceIdle();
    }
  });
}

template <typename T, typename Ask>
void StoreService::readFindingsData(std::string label, Ask ask, Reply<T> reply) {
  const uint64_t read = caches_->findingsReads.fetch_add(1, std::memory_order_relaxed) + 1;
  takeFindingsTurn(caches_, [runner = runner_, asked = asked_, source = source_, caches = caches_,
                             label = std::move(label), ask = std::move(ask), reply = std::move(reply), read,
                             wanted = wanted_](std::function<void()> turnEnded) mutable {
    if (wanted && wanted->isCancelled()) {
      // Given up: the next read waiting takes the turn at once.
      keepFindingsDataAWhile(caches, read);
      reply(ReadResult<T>::failure(std::make_exception_ptr(ReadNotWanted())));
      turnEnded();
      return;
    }
    readWithReader<T>(
        *runner, *asked, source, caches, std::move(label),
        [ask = std::move(ask), cache = source.findingsData](StoreReader& reader) { return ask(reader, *cache); },
        [reply = std::move(reply), caches = std::weak_ptr<PathCaches>(caches), read,
         turnEnded = std::move(turnEnded)](ReadResult<T> result) mutable {
          keepFindingsDataAWhile(caches, read);
          reply(std::move(result));
          turnEnded();
        },
        wanted);
  });
}

void StoreService::readFindings(int64_t since, int64_t until, TimeZone timeZone, Reply<FindingsReport> reply) {
  readFindingsData<FindingsReport>(
      "findings",
      [since, until, timeZone = std::move(timeZone)](StoreReader& reader, FindingsDataCache& cache) {
        const FindingsConfiguration thresholds = FindingsConfiguration::standard;
        const std::set<FindingRule> rules(FindingRules::all.begin(), FindingRules::all.end());
        return StoreFindings::findingsReport(reader, since, until, thresholds, timeZone, rules,
                                             FindingsEngine::RuleFamilies::standard(), &cache,
                                             StoreFindings::noProcessDetails);
      },
      std::move(reply));
}

void StoreService::readFindingDetails(Finding finding, Reply<Finding> reply) {
  readWithReader<Finding>(
      "finding details",
      [finding = std::move(finding)](StoreReader& reader) mutable {
        return StoreFindings::withProcessDetails(reader, std::move(finding));
      },
      std::move(reply));
}

void StoreService::readFindingsCounts(std::vector<Window> periods, TimeZone timeZone,
                                      Reply<std::vector<int64_t>> reply) {
  if (periods.empty()) {
    reply(ReadResult<std::vector<int64_t>>(std::vector<int64_t>{}));
    return;
  }
  std::vector<StoreFindings::CountedPeriod> counted;
  counted.reserve(periods.size());
  for (const Window& period : periods) {
    counted.push_back(StoreFindings::CountedPeriod{period.since, period.until});
  }
  readFindingsData<std::vector<int64_t>>(
      "findings counts",
      [counted = std::move(counted), timeZone = std::move(timeZone)](StoreReader& reader, FindingsDataCache& cache) {
        const std::set<FindingRule> rules(FindingRules::all.begin(), FindingRules::all.end());
        const std::vector<size_t> counts = StoreFindings::findingsCounts(
            reader, counted, FindingsConfiguration::standard, timeZone, rules, &cache);
        return std::vector<int64_t>(counts.begin(), counts.end());
      },
      std::move(reply));
}

void StoreService::readWeekFigures(std::vector<Window> counted, std::vector<Window> reported, int64_t limit,
                                   TimeZone timeZone, Reply<WeekFigures> reply) {
  if (counted.empty() && reported.empty()) {
    reply(ReadResult<WeekFigures>(WeekFigures{}));
    return;
  }
  std::vector<StoreFindings::CountedPeriod> countedPeriods;
  countedPeriods.reserve(counted.size());
  for (const Window& period : counted) {
    countedPeriods.push_back(StoreFindings::CountedPeriod{period.since, period.until});
  }
  std::vector<StoreReader::Period> reportedPeriods;
  reportedPeriods.reserve(reported.size());
  for (const Window& period : reported) {
    reportedPeriods.push_back(StoreReader::Period{period.since, period.until});
  }
  readFindingsData<WeekFigures>(
      "week",
      [countedPeriods = std::move(countedPeriods), reportedPeriods = std::move(reportedPeriods), limit,
       timeZone = std::move(timeZone)](StoreReader& reader, FindingsDataCache& cache) {
        const std::set<FindingRule> rules(FindingRules::all.begin(), FindingRules::all.end());
        StoreFindings::WeekFigures figures = StoreFindings::countsAndReports(
            reader, countedPeriods, reportedPeriods, limit, FindingsConfiguration::standard, timeZone, rules, &cache);
        return WeekFigures{std::vector<int64_t>(figures.counts.begin(), figures.counts.end()),
                           std::move(figures.reports)};
      },
      keepingReports(caches_, startsOf(reported), std::move(reply)));
}

void StoreService::warmUsage(std::vector<Window> periods) {
  std::vector<int64_t> starts = startsOf(periods);
  if (periods.empty() || warming_->running || caches_->reportsKept == starts) {
    return;
  }
  periods = worthWarming(periods, caches_->usageTotals.capacity());
  warming_->running = true;
  BackgroundRunner& runner = warmRunner_ ? *warmRunner_ : *idleRunner();
  // Wanted until a read is asked, or until every service of the path went
  // away (the app ends), whichever comes first.
  const auto wanted = [asked = std::weak_ptr<std::atomic<uint64_t>>(asked_),
                       seen = asked_->load(std::memory_order_relaxed)] {
    const std::shared_ptr<std::atomic<uint64_t>> count = asked.lock();
    return count && count->load(std::memory_order_relaxed) == seen;
  };
  runner.run(
      [source = source_, caches = caches_, wanted, periods = std::move(periods), restFactor = warmRestFactor_] {
        return warmHours(source, *caches, wanted, periods, restFactor);
      },
      [warming = warming_, starts = std::move(starts), drops = warming_->drops,
       caches = std::weak_ptr<PathCaches>(caches_)](bool complete) mutable {
        warming->running = false;
        const std::shared_ptr<PathCaches> kept = caches.lock();
        if (!kept) {
          return;
        }
        if (warming->drops != drops) {
          // Dropped while it read: what it kept since goes as well.
          dropFrom(*kept);
        } else if (complete) {
          kept->reportsKept = std::move(starts);
        }
      });
}

void StoreService::dropKeptData() {
  // A warm-up under way stops before its next report.
  asked_->fetch_add(1, std::memory_order_relaxed);
  ++warming_->drops;
  dropFrom(*caches_);
}

size_t StoreService::keptHours() const { return caches_->usageTotals.size(); }

void StoreService::dropFrom(PathCaches& caches) {
  caches.reportsKept.clear();
  caches.usageTotals.clear();
  caches.findingsData.clear();
  IdleHeapRelease::shared().releaseOnceIdle();
}

bool StoreService::warmHours(const Source& source, PathCaches& caches, const std::function<bool()>& wanted,
                             const std::vector<Window>& periods, int restFactor) {
  std::chrono::steady_clock::duration rest = std::chrono::steady_clock::duration::zero();
  try {
    for (const Window& period : periods) {
      while (true) {
        if (!caches.waitForQuiet(wanted, rest)) {
          return false;
        }
        const std::chrono::nanoseconds began = monotonicNow();
        // A reader of its own for each step: nothing stays open while it rests.
        const auto step = [&period](StoreReader& reader) {
          reader.setScanConnections(1);
          return reader.keepUsageHours(period.since, period.until, warmStepHours);
        };
        const size_t read = withReader(source, step);
        if (read == 0) {
          break;
        }
        const std::chrono::nanoseconds took = monotonicNow() - began;
        DebugLog::storeRead("usage warm-up", took);
        rest = std::chrono::duration_cast<std::chrono::steady_clock::duration>(took * restFactor);
        if (read < warmStepHours) {
          break;
        }
      }
    }
  } catch (...) {
    // A failed warm-up only leaves the cache as it was; the real read reports the failure.
    return false;
  }
  return true;
}
