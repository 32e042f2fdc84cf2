/*
 * Holds the Now charts' ranges, the window's metric, the stored series and the chart selection as
 * observed values whose change callbacks emit the matching signals. Loads and selection reads are
 * coroutines that await the store. Afterwards they check a QPointer and a generation token, so a
 * destroyed model or a newer request discards the result. Each range has its own load generation,
 * while every selection shares one. A per-range loaded key, the newest sample's time, lets load()
 * skip a read when nothing new was recorded.
 */
#include "ui/features/now/NowHistoryModel.h"

#include <algorithm>
#include <chrono>

#include <QPointer>

#include "ui/foundations/program/DebugLog.h"
#include "base/CLocale.h"
#include "base/Numeric.h"
#include "ui/foundations/services/StoreMessages.h"

namespace {

// A moment of the window whose read failed: no apps, the store's text.
NowMoment failedMoment(Date date, Date start, Date end, std::optional<double> macWatts, std::string message,
                       bool isRange) {
  NowMoment moment;
  moment.date = date;
  moment.start = start;
  moment.end = end;
  moment.source = NowMoment::Source::stored;
  moment.macWatts = macWatts;
  moment.message = std::move(message);
  moment.isRange = isRange;
  return moment;
}

// Truncates toward zero, so a pre-epoch date moves forward: -1.5 s gives -1.
int64_t truncatedUnixSeconds(Date date) {
  return std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
}

// Rounds up to the next whole second: 10.2 s gives 11, while 10.0 s stays 10.
int64_t roundedUpUnixSeconds(Date date) {
  return std::chrono::ceil<std::chrono::seconds>(date.time_since_epoch()).count();
}

}  // namespace

// Each observed value gets a callback that emits its own signal. Both ranges are restored from the
// stored strings against each chart's list of ranges, and the metric starts at power.
NowHistoryModel::NowHistoryModel(std::shared_ptr<StoreReads> store, AppEnvironment environment, UserDefaults& defaults,
                                 QObject* parent)
    : QObject(parent),
      popoverRange_([this] { emit popoverRangeChanged(); },
                    NowRanges::restored(defaults.stringValue(popoverRangeKey), NowRanges::popoverRanges)),
      windowMetric_([this] { emit windowMetricChanged(); }, NowChartMetric::power),
      windowRange_([this] { emit windowRangeChanged(); },
                   NowRanges::restored(defaults.stringValue(windowRangeKey), NowRanges::windowRanges)),
      selection_([this] { emit selectionChanged(); }),
      rangeSelection_([this] { emit rangeSelectionChanged(); }),
      moment_([this] { emit momentChanged(); }),
      stored_([this] { emit storedChanged(); }),
      store_(std::move(store)),
      environment_(std::move(environment)),
      defaults_(defaults) {}

void NowHistoryModel::observe(QObject* context, std::function<void()> popoverChanged,
                              std::function<void()> windowChanged) {
  // The popover reads only its range and the stored series, so only these two signals reach
  // popoverChanged; storedChanged reaches both callbacks.
  for (const auto signal : {&NowHistoryModel::popoverRangeChanged, &NowHistoryModel::storedChanged}) {
    connect(this, signal, context, popoverChanged);
  }
  for (const auto signal : {&NowHistoryModel::windowRangeChanged, &NowHistoryModel::windowMetricChanged,
                            &NowHistoryModel::selectionChanged, &NowHistoryModel::rangeSelectionChanged,
                            &NowHistoryModel::momentChanged, &NowHistoryModel::storedChanged}) {
    // Tying each connection to `context` lets Qt drop it when that object is destroyed.
    connect(this, signal, context, windowChanged);
  }
}

void NowHistoryModel::setPopoverRange(NowRange range) {
  // The defaults are written only when set() returns true, so re-picking the current range writes
  // nothing.
  if (popoverRange_.set(range)) {
    defaults_.setString(popoverRangeKey, std::string(toString(range)));
  }
}

void NowHistoryModel::setWindowRange(NowRange range) {
  if (windowRange_.set(range)) {
    defaults_.setString(windowRangeKey, std::string(toString(range)));
    // A shorter range may no longer reach the selection, so it is checked after each actual
    // change.
    clearSelectionIfOutsideRange();
  }
}

void NowHistoryModel::setWindowMetric(NowChartMetric metric) {
  if (!windowMetricChosen_) {
    // The first pick may be the metric the window did not open on.
    windowMetricChosen_ = true;
    // The value stays the same, so set() would emit nothing; the explicit signal tells observers
    // that windowMetricChosen has flipped.
    if (windowMetric_.get() == metric) {
      emit windowMetricChanged();
      return;
    }
  }
  windowMetric_.set(metric);
}

std::optional<std::string> NowHistoryModel::loadedKey(NowRange range) const {
  const auto found = loadedKeys_.find(range);
  if (found == loadedKeys_.end()) {
    return std::nullopt;
  }
  return found->second;
}

std::vector<TimelinePoint> NowHistoryModel::storedPoints(NowRange range) const {
  const auto found = stored_.get().find(range);
  if (found == stored_.get().end()) {
    return {};
  }
  return found->second.points;
}

void NowHistoryModel::clearSelectionIfOutsideRange() {
  // A stretch is judged by its lower end, otherwise the selected moment is used.
  const std::optional<Date> anchor =
      rangeSelection_.get() ? std::optional<Date>(rangeSelection_.get()->lower) : selection_.get();
  if (!anchor) {
    return;
  }
  // Only an age beyond the duration clears: with a 3600 s range, an anchor 3600 s old stays and
  // one 3601 s old goes.
  if (secondsBetween(environment_.now(), *anchor) > NowRanges::duration(windowRange_.get())) {
    clearSelection();
  }
}

void NowHistoryModel::clearSelection() { select(std::nullopt, {}); }


void NowHistoryModel::select(std::optional<Date> date, std::vector<LiveHistoryPoint> livePoints) {
  // Taking a new generation first makes a read still running for an earlier selection drop its
  // result in readMoment.
  const int64_t token = selectionGeneration_.next();
  selection_.set(date);
  rangeSelection_.set(std::nullopt);
  if (!date) {
    moment_.set(std::nullopt);
    return;
  }
  const NowRange range = windowRange_.get();
  // Live points take priority when they cover the date, bucketed by the window range's live bucket
  // size.
  if (std::optional<NowMoment> live = NowMoment::live(*date, livePoints, NowRanges::liveBucketSeconds(range))) {
    moment_.set(std::move(live));
    return;
  }
  const std::vector<TimelinePoint> points = storedPoints(range);
  // An exact bucket start is tried first, then the bucket whose half-open [start, end) holds the
  // date.
  auto found = std::find_if(points.begin(), points.end(), [&](const TimelinePoint& p) { return p.start == *date; });
  if (found == points.end()) {
    found = std::find_if(points.begin(), points.end(),
                         [&](const TimelinePoint& p) { return p.start <= *date && *date < p.end; });
  }
  if (found == points.end()) {
    // No stored bucket holds the date, so the moment is an empty stored one at that instant and no
    // read runs.
    NowMoment empty;
    empty.date = empty.start = empty.end = *date;
    empty.source = NowMoment::Source::stored;
    moment_.set(std::move(empty));
    return;
  }
  const TimelinePoint point = *found;
  // The Mac watts hint prefers system watts and falls back to discharge watts.
  const std::optional<double> hint = point.systemWatts ? point.systemWatts : point.dischargeWatts;
  readMoment(truncatedUnixSeconds(point.start), truncatedUnixSeconds(point.end), token,
             [date = *date, point, hint](const ReadResult<UsageReport>& report) {
               if (!report.hasValue()) {
                 return failedMoment(date, point.start, point.end, hint, StoreMessages::message(report.error()),
                                     false);
               }
               // NowMoment::stored is given the date, so the start is set to the bucket's start
               // afterwards.
               NowMoment moment = NowMoment::stored(date, point.end, report.value(), hint);
               moment.start = point.start;
               return moment;
             });
}

void NowHistoryModel::selectRange(std::optional<ClosedDateRange> stretch) {
  const int64_t token = selectionGeneration_.next();
  selection_.set(std::nullopt);
  rangeSelection_.set(stretch);
  if (!stretch) {
    moment_.set(std::nullopt);
    return;
  }
  // The lower end is truncated and the upper end rounded up, so the read covers every second the
  // stretch touches: 10.4 to 20.2 reads 10 to 21.
  const int64_t since = truncatedUnixSeconds(stretch->lower);
  const int64_t until = roundedUpUnixSeconds(stretch->upper);
  readMoment(since, until, token, [stretch = *stretch](const ReadResult<UsageReport>& report) {
    if (!report.hasValue()) {
      return failedMoment(stretch.lower, stretch.lower, stretch.upper, std::nullopt,
                          StoreMessages::message(report.error()), true);
    }
    const UsageReport& usage = report.value();
    // The hint prefers the average system watts, then the average discharge watts on battery.
    NowMoment moment = NowMoment::stored(
        stretch.lower, stretch.upper, usage,
        usage.averageSystemWatts ? usage.averageSystemWatts : usage.averageDischargeWattsOnBattery);
    moment.isRange = true;
    return moment;
  });
}

AsyncTask NowHistoryModel::readMoment(int64_t since, int64_t until, int64_t token,
                                      std::function<NowMoment(const ReadResult<UsageReport>&)> made) {
  // The QPointer detects the model's destruction during the await, and the copied store pointer
  // keeps the store alive for the read.
  const QPointer<NowHistoryModel> self(this);
  const std::shared_ptr<StoreReads> store = store_;
  const ReadResult<UsageReport> report = co_await store->report(since, until, momentReportLimit);
  // A newer select, selectRange or clear has taken the generation, or the model is gone, so
  // nothing is shown.
  if (!self || !selectionGeneration_.isCurrent(token)) {
    co_return;
  }
  moment_.set(made(report));
}

NowHistoryModel::ReadWindow NowHistoryModel::readWindow(NowRange range, Date now) {
  // Example: a bucket of 60, now at 1000.3 s and a duration of 600 give until = 1001 + 1 = 1002
  // and sinceRaw = 400. Flooring then gives since = 360, and until stays max(361, 1002).
  const int64_t bucket = NowRanges::storedBucketSeconds(range);
  const int64_t untilCandidate = Numeric::saturatingAdd(roundedUpUnixSeconds(now), int64_t{1});
  const auto reach = std::chrono::seconds(Numeric::clampToInt64(NowRanges::duration(range)));
  // Truncated toward zero, as the read's whole seconds are.
  const int64_t sinceRaw = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch() - reach).count();
  // floorMod keeps `since` on a bucket multiple, even for negative seconds.
  const int64_t since = sinceRaw - Numeric::floorMod(sinceRaw, bucket);
  return ReadWindow{since, std::max(Numeric::saturatingAdd(since, int64_t{1}), untilCandidate), bucket};
}

void NowHistoryModel::load(const std::optional<DatabaseStatus>& status, NowRange range, std::function<void()> done) {
  // finish takes `done` by reference and serves only the synchronous returns; the asynchronous
  // path moves `done` into loadRange's callback.
  const auto finish = [&done] {
    if (done) {
      done();
    }
  };
  if (!DatabaseStatus::hasSamples(status)) {
    // A read still running for this range read the database before it was
    // emptied: its series must not come back when it lands.
    generations_[range].next();
    // Checked first, so a range without a series leads to no edit of the map.
    if (stored_.get().contains(range)) {
      stored_.edit([range](std::map<NowRange, NowStoredSeries>& series) { series.erase(range); });
    }
    loadedKeys_.erase(range);
    finish();
    return;
  }
  // The key is the newest sample's time as a decimal, and a summary without one keys as 0.
  std::string key = CLocale::decimal(status->summary->lastSampleAt.value_or(0));
  // The key matches the series already held, so nothing newer was recorded and no read runs.
  if (loadedKey(range) == key) {
    finish();
    return;
  }
  loadRange(range, [this, range, key = std::move(key), done = std::move(done)](bool stored) {
    if (stored) {
      // The key is recorded only when this read's series was stored, so a failed or outdated read
      // is tried again by the next load.
      loadedKeys_[range] = key;
    }
    if (done) {
      done();
    }
  });
}

AsyncTask NowHistoryModel::loadRange(NowRange range, std::function<void(bool stored)> finished) {
  const QPointer<NowHistoryModel> self(this);
  const std::shared_ptr<StoreReads> store = store_;
  // A new generation for this range supersedes any read of it still in flight, and the window is
  // fixed before the await.
  const int64_t token = generations_[range].next();
  const ReadWindow window = readWindow(range, environment_.now());
  const TimeZone zone = environment_.timeZone();

  ReadResult<Timeline> timeline = co_await store->timeline(window.since, window.until, window.bucketSeconds, zone);
  // With the model destroyed, neither the series nor `finished` is touched, so `done` never runs.
  if (!self) {
    co_return;
  }
  const bool current = generations_[range].isCurrent(token);
  if (!timeline.hasValue()) {
    // Only the newest read's failure is logged; either way finished(false) leaves the held series
    // and its loaded key as they were.
    if (current && DebugLog::isEnabled()) {
      DebugLog::nowHistoryFailed(toString(range), StoreMessages::message(timeline.error()));
    }
    finished(false);
    co_return;
  }
  // An outdated success is discarded the same way.
  if (!current) {
    finished(false);
    co_return;
  }
  const int64_t buckets = static_cast<int64_t>(timeline.value().buckets.size());
  // The series starts at the window's `since`, and its points are the ones TimelineContent builds
  // from the buckets.
  NowStoredSeries series{range, dateFromUnixSeconds(static_cast<double>(window.since)),
                         TimelineContent::make(timeline.value()).points};
  stored_.edit([&series](std::map<NowRange, NowStoredSeries>& all) { all[series.range] = std::move(series); });
  // The logged count is the raw bucket count of the timeline.
  DebugLog::nowHistoryLoaded(toString(range), buckets);
  finished(true);
}
