/*
 * Keeps the Now charts' stored timeline points per NowRange, along with the popover and window
 * ranges, the chart metric and the selection. Each of these sits in a wrapper that emits its
 * changed signal. load decides whether a range needs a read, and loadRange runs that read as a
 * coroutine. Every read is stamped with a per-range generation token, so a read that was
 * overtaken, or that started before the database emptied, never replaces the stored series.
 */
#include "ui/NowHistoryModel.h"

#include <algorithm>
#include <chrono>

#include <QPointer>

#include "app/DebugLog.h"
#include "core/common/CLocale.h"
#include "core/common/Numeric.h"
#include "ui/StoreMessages.h"

// Both ranges are restored from strings in the defaults against their own allowed lists. defaults_
// is a reference, so the defaults must outlive the model.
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

// The defaults are written only when set returns true, so choosing the same range again saves
// nothing.
void NowHistoryModel::setPopoverRange(NowRange range) {
  if (popoverRange_.set(range)) {
    defaults_.setString(popoverRangeKey, std::string(toString(range)));
  }
}

// Besides being saved, a shorter window range can leave the selection beyond its reach, so the
// selection is checked.
void NowHistoryModel::setWindowRange(NowRange range) {
  if (windowRange_.set(range)) {
    defaults_.setString(windowRangeKey, std::string(toString(range)));
    clearSelectionIfOutsideRange();
  }
}

void NowHistoryModel::setWindowMetric(NowChartMetric metric) { windowMetric_.set(metric); }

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

// A range selection is judged by its lower end, otherwise by the single selected date; with
// neither there is nothing to clear.
void NowHistoryModel::clearSelectionIfOutsideRange() {
  const std::optional<Date> anchor =
      rangeSelection_.get() ? std::optional<Date>(rangeSelection_.get()->lower) : selection_.get();
  if (!anchor) {
    return;
  }
  if (secondsBetween(environment_.now(), *anchor) > NowRanges::duration(windowRange_.get())) {
    clearSelection();
  }
}

void NowHistoryModel::clearSelection() {
  selectionGeneration_.next();
  selection_.set(std::nullopt);
  rangeSelection_.set(std::nullopt);
  moment_.set(std::nullopt);
}

// since is now minus the range's duration, truncated to whole seconds and then floored to a bucket
// boundary; until is now rounded up plus one second. For example, now 10,000.4 s with a 3,600 s
// duration and 300 s buckets gives since 6,300 and until 10,002.
NowHistoryModel::ReadWindow NowHistoryModel::readWindow(NowRange range, Date now) {
  const int64_t bucket = NowRanges::storedBucketSeconds(range);
  const int64_t untilCandidate = Numeric::saturatingAdd(
      static_cast<int64_t>(std::chrono::ceil<std::chrono::seconds>(now.time_since_epoch()).count()), int64_t{1});
  const auto reach = std::chrono::seconds(Numeric::clampToInt64(NowRanges::duration(range)));
  // Truncated toward zero, as the read's whole seconds are.
  const int64_t sinceRaw = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch() - reach).count();
  // floorMod keeps since on a boundary even for negative seconds: -100 with 300 s buckets becomes
  // -300.
  const int64_t since = sinceRaw - Numeric::floorMod(sinceRaw, bucket);
  // until is held at no less than since + 1, so the window is never empty, and the saturating adds
  // cannot overflow.
  return ReadWindow{since, std::max(Numeric::saturatingAdd(since, int64_t{1}), untilCandidate), bucket};
}

void NowHistoryModel::load(const std::optional<DatabaseStatus>& status, NowRange range, std::function<void()> done) {
  const auto finish = [&done] {
    if (done) {
      done();
    }
  };
  if (!DatabaseStatus::hasSamples(status)) {
    // A read still running for this range read the database before it was
    // emptied: its series must not come back when it lands.
    generations_[range].next();
    if (stored_.get().contains(range)) {
      stored_.edit([range](std::map<NowRange, NowStoredSeries>& series) { series.erase(range); });
    }
    loadedKeys_.erase(range);
    finish();
    return;
  }
  // The key is the last sample's time as text, or 0 without one, so a range is reread only when
  // that time changes.
  std::string key = CLocale::decimal(status->summary->lastSampleAt.value_or(0));
  if (loadedKey(range) == key) {
    finish();
    return;
  }
  // The key is recorded only when a read was stored, so a failed or stale read leaves the range to
  // be read again on the next load.
  loadRange(range, [this, range, key = std::move(key), done = std::move(done)](bool stored) {
    if (stored) {
      loadedKeys_[range] = key;
    }
    if (done) {
      done();
    }
  });
}

AsyncTask NowHistoryModel::loadRange(NowRange range, std::function<void(bool stored)> finished) {
  // The QPointer lets the coroutine see after its await whether the model was destroyed; the local
  // copy of store_ keeps the store alive across the await.
  const QPointer<NowHistoryModel> self(this);
  const std::shared_ptr<StoreReads> store = store_;
  // Taking a new token makes any earlier read for this range stale.
  const int64_t token = generations_[range].next();
  const ReadWindow window = readWindow(range, environment_.now());
  const TimeZone zone = environment_.timeZone();

  ReadResult<Timeline> timeline = co_await store->timeline(window.since, window.until, window.bucketSeconds, zone);
  // Once the model is gone, nothing is touched and finished is never called.
  if (!self) {
    co_return;
  }
  // Freshness is checked before the error, so a stale read's failure is not logged.
  const bool current = generations_[range].isCurrent(token);
  if (!timeline.hasValue()) {
    if (current && DebugLog::isEnabled()) {
      DebugLog::nowHistoryFailed(toString(range), StoreMessages::message(timeline.error()));
    }
    finished(false);
    co_return;
  }
  // A stale result is dropped and reported as not stored, leaving the newer read's series in
  // place.
  if (!current) {
    finished(false);
    co_return;
  }
  const int64_t buckets = static_cast<int64_t>(timeline.value().buckets.size());
  NowStoredSeries series{range, dateFromUnixSeconds(static_cast<double>(window.since)),
                         TimelineContent::make(timeline.value()).points};
  stored_.edit([&series](std::map<NowRange, NowStoredSeries>& all) { all[series.range] = std::move(series); });
  DebugLog::nowHistoryLoaded(toString(range), buckets);
  finished(true);
}
