/*
 * Loads the popover's Battery and Today data from the store. load() skips the Now tab and a
 * database without samples. It builds a key from the last sample time and the local day's start,
 * and fetches only when the tab's recorded key differs. loadTab awaits fetchData, stores the
 * result in the tab that was read, records the key, and clears or sets the error. The model's
 * properties emit change signals, and observe() forwards the two data signals.
 */
#include "ui/features/popover/PopoverHistoryModel.h"

#include <algorithm>

#include <QPointer>

#include "base/CLocale.h"
#include "core/storage/StoreError.h"
#include "ui/foundations/services/StoreMessages.h"

namespace {

// A lasting empty value, so that data() can return a reference for the Now tab.
const std::optional<PopoverHistoryData> noData;

int64_t wholeSeconds(Date date) { return wholeUnixSeconds(date); }

// What a history tab shows at `now` (PopoverHistoryModel::fetch). Holds only
// the store, so it may outlive the model.
AsyncTask fetchData(std::shared_ptr<StoreReads> store, TimeZone zone, PopoverTab tab, Date now, Date dayStart,
                    ReadReply<PopoverHistoryData> reply) {
  const int64_t nowSeconds = wholeSeconds(now);
  PopoverHistoryData data;
  data.tab = tab;
  if (tab == PopoverTab::battery) {
    // The Battery tab first reads a fixed look-back window ending now, then narrows it to the
    // latest session.
    const int64_t since = nowSeconds - PopoverHistoryModel::batteryLookBack.count();
    ReadResult<Timeline> timeline =
        co_await store->timeline(since, nowSeconds, PopoverHistoryModel::batteryBucketSeconds, zone);
    if (!timeline.hasValue()) {
      reply(ReadResult<PopoverHistoryData>::failure(timeline.error()));
      co_return;
    }
    std::vector<TimelinePoint> points = TimelineContent::make(timeline.value()).points;
    data.session = BatterySession::latest(points, now);
    // With no battery session, the period is emptyWindow long and carries neither points nor a
    // report.
    if (!data.session) {
      data.since = now - PopoverHistoryModel::emptyWindow;
      data.until = now;
      reply(std::move(data));
      co_return;
    }
    const Date start = data.session->start;
    // An ongoing session is cut off at now.
    const Date end = data.session->ongoing ? now : data.session->end;
    ReadResult<UsageReport> report =
        co_await store->report(wholeSeconds(start), wholeSeconds(end), PopoverHistoryModel::reportLimit);
    if (!report.hasValue()) {
      reply(ReadResult<PopoverHistoryData>::failure(report.error()));
      co_return;
    }
    // Keeps only buckets that start within the half-open span [start, end); look-back buckets
    // outside the session are dropped.
    for (TimelinePoint& point : points) {
      if (point.start >= start && point.start < end) {
        data.points.push_back(std::move(point));
      }
    }
    data.since = start;
    data.until = end;
    data.report = std::move(report).value();
    reply(std::move(data));
    co_return;
  }

  const int64_t daySeconds = wholeSeconds(dayStart);
  // Never an empty period, even in the first second of the day.
  const int64_t end = std::max(nowSeconds, daySeconds + 1);
  ReadResult<Timeline> timeline =
      co_await store->timeline(daySeconds, end, PopoverHistoryModel::todayBucketSeconds, zone);
  if (!timeline.hasValue()) {
    reply(ReadResult<PopoverHistoryData>::failure(timeline.error()));
    co_return;
  }
  ReadResult<UsageReport> report = co_await store->report(daySeconds, end, PopoverHistoryModel::reportLimit);
  if (!report.hasValue()) {
    reply(ReadResult<PopoverHistoryData>::failure(report.error()));
    co_return;
  }
  data.since = dayStart;
  // The shown period ends at now even when the read span was raised by a second.
  data.until = now;
  data.points = TimelineContent::make(timeline.value()).points;
  data.report = std::move(report).value();
  reply(std::move(data));
}

}  // namespace

// The tab starts on Now, and each property's setter emits its own signal.
PopoverHistoryModel::PopoverHistoryModel(std::shared_ptr<StoreReads> store, AppEnvironment environment, QObject* parent)
    : QObject(parent),
      tab_([this] { emit tabChanged(); }, PopoverTab::now),
      battery_([this] { emit batteryChanged(); }),
      today_([this] { emit todayChanged(); }),
      error_([this] { emit errorChanged(); }),
      store_(std::move(store)),
      environment_(std::move(environment)) {}

void PopoverHistoryModel::setTab(PopoverTab tab) { tab_.set(tab); }

void PopoverHistoryModel::observe(QObject* context, std::function<void()> changed) {
  // Only data changes reach the observer; changes of tab and error do not.
  connect(this, &PopoverHistoryModel::batteryChanged, context, changed);
  connect(this, &PopoverHistoryModel::todayChanged, context, changed);
}

const std::optional<PopoverHistoryData>& PopoverHistoryModel::data(PopoverTab tab) const {
  switch (tab) {
    case PopoverTab::battery:
      return battery_.get();
    case PopoverTab::today:
      return today_.get();
    case PopoverTab::now:
      break;
  }
  return noData;
}

std::optional<std::string> PopoverHistoryModel::loadedKey(PopoverTab tab) const {
  const auto found = loadedKeys_.find(tab);
  if (found == loadedKeys_.end()) {
    return std::nullopt;
  }
  return found->second;
}

std::string PopoverHistoryModel::loadKey(int64_t lastSampleAt, Date dayStart) {
  // For example, a last sample at 1000 and a day start of 86400 give "1000|86400". A new sample or
  // a new local day changes the key and forces a fresh read.
  return CLocale::decimal(lastSampleAt) + "|" + shortestDecimal(static_cast<double>(wholeSeconds(dayStart)));
}

void PopoverHistoryModel::fetch(PopoverTab tab, Date now, Date dayStart, ReadReply<PopoverHistoryData> reply) {
  fetchData(store_, environment_.timeZone(), tab, now, dayStart, std::move(reply));
}

void PopoverHistoryModel::load(const std::optional<DatabaseStatus>& status, std::function<void()> done) {
  const PopoverTab tab = tab_.get();
  // done still runs, so an awaiting coroutine resumes.
  if (tab == PopoverTab::now || !DatabaseStatus::hasSamples(status)) {
    if (done) {
      done();
    }
    return;
  }
  const Date now = environment_.now();
  const Date dayStart =
      dateFromUnixSeconds(static_cast<double>(environment_.calendar.startOfLocalDay(wholeSeconds(now))));
  // A summary without a last sample time counts as 0.
  std::string key = loadKey(status->summary->lastSampleAt.value_or(0), dayStart);
  // A failed load records no key, so the next call reads again.
  if (loadedKey(tab) == key) {
    if (done) {
      done();
    }
    return;
  }
  loadTab(tab, now, dayStart, std::move(key), std::move(done));
}

AsyncTask PopoverHistoryModel::loadTab(PopoverTab tab, Date now, Date dayStart, std::string key,
                                       std::function<void()> done) {
  // If the model is destroyed while the read is awaited, the coroutine stops without touching
  // state and without calling done.
  const QPointer<PopoverHistoryModel> self(this);
  ReadResult<PopoverHistoryData> result = co_await fetching(tab, now, dayStart);
  if (!self) {
    co_return;
  }
  if (result.hasValue()) {
    // The tab that was read, even if the user chose another one meanwhile.
    (tab == PopoverTab::battery ? battery_ : today_).set(std::move(result).value());
    loadedKeys_[tab] = std::move(key);
    error_.set(std::nullopt);
  } else {
    // On failure the tab keeps its earlier data and only the error changes.
    error_.set(StoreMessages::message(result.error()));
  }
  if (done) {
    done();
  }
}
