/*
 * Runs the Timeline section's state on the main thread. Each observed value emits its own signal
 * when it really changes. Changing the window, the chosen scope or the automatic scope forgets the
 * load key, and forgets the running load so callers can't join it. load turns the window, scope,
 * day and newest sample into a key: it skips a key already loaded and joins a running load of the
 * same key. Otherwise loadData marks itself as the newest with a token, cancels the previous
 * load's unbegun reads, reads a day window (loadDay) or an hour span (readSpan), and applies the
 * result only if it is still current. Moments are read separately and checked against their own
 * generation and the current selection.
 */
#include "ui/features/timeline/DayTimelineModel.h"

#include <algorithm>
#include <utility>

#include <QPointer>

#include "ui/foundations/environment/MachineBoot.h"
#include "ui/foundations/program/DebugLog.h"
#include "ui/foundations/services/StateMessages.h"
#include "base/CLocale.h"
#include "core/storage/StoreError.h"
#include "ui/foundations/text/LocalCalendar.h"
#include "ui/foundations/services/ReadAhead.h"
#include "ui/foundations/services/StoreMessages.h"
#include "ui/features/timeline/TimelinePresentation.h"
#include "ui/foundations/services/UserDefaults.h"

namespace {

// The span stored in the defaults, when they name one.
std::optional<TimelineSpan> storedSpan(const UserDefaults* defaults) {
  // Without defaults, or with text that names no span, the caller falls back to a day window.
  if (!defaults) {
    return std::nullopt;
  }
  const std::optional<std::string> text = defaults->stringValue(DayTimelineModel::spanKey);
  return text ? parseTimelineSpan(*text) : std::nullopt;
}

using ReadPeriod = DayTimelineModel::ReadPeriod;

// An hour, six-hour or twelve-hour window: the stretch of the span ending at
// the window's end, read as its timeline, report and findings. Holds only the
// store.
Task readSpan(std::shared_ptr<StoreReads> store, TimeZone zone, TimelineWindow window, Date since, Date until,
              std::optional<DayTimelineData>* result, std::exception_ptr* failure) {
  DebugLog::log([&] {
    return "timeline: reading " + std::string(toString(window.span)) + " to " +
           (window.pinnedEnd ? DayTimelineModel::secondsText(*window.pinnedEnd) : std::string("now"));
  });
  const ReadPeriod period = DayTimelineModel::readPeriod(since, until);
  // The three are read at once; a failure is the first failing one's, in
  // this order.
  ReadAhead<Timeline> timelineRead([&](ReadReply<Timeline> reply) {
    store->readTimeline(period.since, period.until, TimelineSpans::bucketSeconds(window.span), zone, std::move(reply));
  });
  ReadAhead<UsageReport> reportRead([&](ReadReply<UsageReport> reply) {
    store->readReport(period.since, period.until, DayTimelineModel::reportLimit, std::move(reply));
  });
  ReadAhead<FindingsReport> findingsRead(
      [&](ReadReply<FindingsReport> reply) { store->readFindings(period.since, period.until, zone, std::move(reply)); });
  ReadResult<Timeline> timeline = co_await timelineRead.result();
  if (!timeline.hasValue()) {
    *failure = timeline.error();
    co_return;
  }
  ReadResult<UsageReport> report = co_await reportRead.result();
  if (!report.hasValue()) {
    *failure = report.error();
    co_return;
  }
  ReadResult<FindingsReport> findings = co_await findingsRead.result();
  if (!findings.hasValue()) {
    *failure = findings.error();
    co_return;
  }
  DayTimelineData data;
  // The day is the local day containing since: a 12-hour window ending at 10:00 starts at 22:00
  // the day before, so its day is that earlier day.
  data.day = LocalCalendar::startOfDay(since, zone);
  data.scope = TimelineScope::wholeDay;
  data.since = since;
  data.until = until;
  data.points = TimelineContent::make(timeline.value()).points;
  data.report = std::move(report).value();
  data.findings = std::move(findings).value().findings;
  data.span = window.span;
  data.endsNow = window.isLatest();
  *result = std::move(data);
}

}  // namespace

// Each observed value gets a callback that emits its own signal. The window starts at the stored
// span, or a day, with no pinned end.
DayTimelineModel::DayTimelineModel(std::shared_ptr<StoreReads> store, AppEnvironment environment,
                                   UserDefaults* defaults, QObject* parent)
    : QObject(parent),
      window_([this] { emit windowChanged(); },
              TimelineWindow{storedSpan(defaults).value_or(TimelineSpan::day), std::nullopt}),
      chosenScope_([this] { emit chosenScopeChanged(); }),
      data_([this] { emit dataChanged(); }),
      load_([this] { emit isLoadingChanged(); }, [this] { emit errorChanged(); }),
      selection_([this] { emit selectionChanged(); }),
      moment_([this] { emit momentChanged(); }),
      store_(std::move(store)),
      environment_(std::move(environment)),
      bootTime_(machineBoot),
      defaults_(defaults) {}

void DayTimelineModel::attachDefaults(UserDefaults& defaults) {
  defaults_ = &defaults;
  // When the stored span matches the current window, setWindow returns at once and nothing is
  // forgotten or rewritten.
  if (const std::optional<TimelineSpan> span = storedSpan(defaults_)) {
    setWindow(TimelineWindow{*span, std::nullopt});
  }
}

void DayTimelineModel::observe(QObject* context, std::function<void()> changed) {
  for (const auto signal : {&DayTimelineModel::windowChanged, &DayTimelineModel::chosenScopeChanged,
                            &DayTimelineModel::dataChanged, &DayTimelineModel::errorChanged,
                            &DayTimelineModel::isLoadingChanged, &DayTimelineModel::selectionChanged,
                            &DayTimelineModel::momentChanged}) {
    // Each of the seven signals is connected with `context` as receiver, so Qt drops the
    // connections when `context` is destroyed.
    connect(this, signal, context, changed);
  }
}

// MARK: observed fields and their effects

void DayTimelineModel::setWindow(TimelineWindow window) {
  // The old span is read before the set, because the span test below compares against it.
  const TimelineSpan oldSpan = window_.get().span;
  // An unchanged window changes nothing: the load, its reads and the selection all stay.
  if (!window_.set(window)) {
    return;
  }
  forgetLoad();
  // The window left is not read on.
  dropUnbegunReads();
  // Clearing the selection also clears the moment through setSelection.
  setSelection(std::nullopt);
  // Only a change of span is written; steps and showLatest keep the span, so they write nothing.
  if (window.span != oldSpan && defaults_) {
    defaults_->setString(spanKey, std::string(toString(window.span)));
  }
}

void DayTimelineModel::setChosenScope(std::optional<TimelineScope> scope) {
  if (chosenScope_.set(scope)) {
    forgetLoad();
  }
}

void DayTimelineModel::setSelection(std::optional<Date> selection) {
  if (selection_.set(selection)) {
    // The moment is dropped only when the selection really changed.
    moment_.set(std::nullopt);
  }
}

// MARK: conveniences

bool DayTimelineModel::canGoBack() const { return window_.get().canGoBack(environment_.now(), environment_.calendar); }

Date DayTimelineModel::day() const { return window_.get().dayStart(environment_.now(), environment_.calendar); }

bool DayTimelineModel::isToday() const { return LocalCalendar::sameDay(day(), environment_.now(), environment_.calendar); }

std::optional<TimelineScope> DayTimelineModel::scope() const {
  return data_.get() ? std::optional(data_.get()->scope) : std::nullopt;
}

// MARK: window actions

void DayTimelineModel::step(int64_t steps) {
  // stepped gives none for a move that isn't allowed, and the window then stays as it is.
  if (std::optional<TimelineWindow> candidate =
          window_.get().stepped(steps, environment_.now(), environment_.calendar)) {
    setWindow(*candidate);
  }
}

void DayTimelineModel::showLatest() { setWindow(TimelineWindow{window_.get().span, std::nullopt}); }

void DayTimelineModel::changeSpan(TimelineSpan span) {
  setWindow(window_.get().changingSpan(span, environment_.now(), environment_.calendar));
}

void DayTimelineModel::forgetAutomaticScope() {
  // Only a scope the load chose itself is forgotten; with a user choice, or no automatic scope,
  // the next load would choose nothing new.
  if (chosenScope_.get() || !automatic_) {
    return;
  }
  automatic_.reset();
  forgetLoad();
}

void DayTimelineModel::forgetLoad() {
  load_.forgetLoadedKey();
  running_.forget();
}

void DayTimelineModel::dropUnbegunReads() {
  // Reads already begun carry on. The reset makes a second call do nothing.
  if (wanted_) {
    wanted_->cancel();
    wanted_.reset();
  }
}

std::optional<StateMessage> DayTimelineModel::notice(const std::optional<DatabaseStatus>& status,
                                                     bool settingsStarts) const {
  // The database's own notice comes first; only without one does a failed load's error show.
  return StateMessages::databaseOrFailure(status, settingsStarts, "Cannot read the timeline", load_.error());
}

// MARK: loading

std::string DayTimelineModel::secondsText(Date date) { return shortestDecimal(unixSeconds(date)); }

DayTimelineModel::ReadPeriod DayTimelineModel::readPeriod(Date since, Date until) {
  const int64_t start = wholeUnixSeconds(since);
  // An empty or inverted period is stretched to one second: since = until = 1794528000 reads
  // 1794528000 to 1794528001.
  return ReadPeriod{start, std::max(wholeUnixSeconds(until), start + 1)};
}

std::string DayTimelineModel::loadKey(const TimelineWindow& window, std::optional<TimelineScope> chosenScope,
                                      Date dayStart, int64_t lastSampleAt) {
  // A latest window's key holds the day start and the newest sample, so a new sample or a new day
  // reads again. A pinned window's key depends only on its end.
  const std::string end = window.pinnedEnd
                              ? secondsText(*window.pinnedEnd)
                              : "latest " + secondsText(dayStart) + " " + CLocale::decimal(lastSampleAt);
  const std::string scope = chosenScope ? std::string(toString(*chosenScope)) : "automatic";
  return std::string(toString(window.span)) + "|" + end + "|" + scope;
}

void DayTimelineModel::load(const std::optional<DatabaseStatus>& status, std::function<void()> done) {
  // With no samples there is nothing to read: data, error and key stay as they are, and `done`
  // still runs.
  if (!DatabaseStatus::hasSamples(status)) {
    DebugLog::timelineWaiting();
    if (done) {
      done();
    }
    return;
  }
  // With no last sample the key uses 0.
  std::string key = loadKey(window_.get(), chosenScope_.get(), day(), status->summary->lastSampleAt.value_or(0));
  if (load_.hasLoaded(key)) {
    if (done) {
      done();
    }
    return;
  }
  // The same question while its load runs (the section, its screen and a
  // new status all ask at once) waits for that load's answer.
  running_.run(key, [this, key] { return loadData(key); }, std::move(done));
}

Task DayTimelineModel::loadData(std::string key) {
  const QPointer<DayTimelineModel> self(this);
  // The token marks this load as the newest; isCurrent later tells whether a newer one started
  // since.
  const int64_t token = load_.start();
  const Date now = environment_.now();
  const TimelineWindow window = window_.get();
  const TimeZone zone = environment_.timeZone();
  // An older load's result would be dropped: its reads give way to this one's.
  dropUnbegunReads();
  const CancellationToken wanted;
  wanted_ = wanted;
  // The store is wrapped so that reads not yet begun when `wanted` is cancelled read nothing.
  const std::shared_ptr<StoreReads> store = StoreReads::whileWanted(store_, wanted);

  // The period that a selection must lie in to stay.
  Date since;
  Date until;
  Loaded loaded;
  if (TimelineSpans::isDay(window.span)) {
    since = window.dayStart(now, zone);
    // Today ends at now, e.g. 15:00; a past day ends at the next local midnight.
    until = std::min(now, LocalCalendar::addingDays(since, 1, zone));
    co_await loadDay(token, store, since, until, window.isLatest(), &loaded);
  } else {
    until = std::min(now, window.pinnedEnd.value_or(now));
    // A 6-hour window pinned at 10:00 reads 04:00 to 10:00; a pinned end later than now is cut to
    // now.
    since = LocalCalendar::addingSeconds(until, -TimelineSpans::seconds(window.span));
    co_await readSpan(store, zone, window, since, until, &loaded.data, &loaded.failure);
  }
  // With the model gone there is nothing to apply.
  if (!self) {
    co_return;
  }
  if (!load_.isCurrent(token)) {
    // Overtaken: the newer load settles the flag and the error.
  } else if (wanted.isCancelled()) {
    // Its window was left before the next load began: that load settles
    // the error, and nothing of this one counts as loaded.
    load_.finish();
    co_return;
  } else if (loaded.failure) {
    load_.fail(loaded.failure);
    DebugLog::timeline(*load_.error());
  } else if (loaded.data) {
    data_.set(std::move(*loaded.data));
    load_.clearError();
    // A selection outside the new data's since and until (both ends kept) is dropped together with
    // its moment.
    if (const std::optional<Date> selected = selection_.get(); selected && (*selected < since || *selected > until)) {
      setSelection(std::nullopt);
    }
    load_.finish();
  } else {
    load_.finish();
  }
  // While an error stands the key isn't marked, so asking again with the same key reads again.
  if (!load_.error()) {
    load_.markLoaded(std::move(key));
  }
}

void DayTimelineModel::loadMoment(std::function<void()> done) {
  const std::optional<Date> selected = selection_.get();
  const std::optional<DayTimelineData>& data = data_.get();
  // With no selection, no data or no nearby point, the old moment is cleared and `done` runs at
  // once.
  std::optional<TimelinePoint> point =
      selected && data ? TimelinePresentation::nearestPoint(*selected, *data) : std::nullopt;
  if (!point) {
    moment_.set(std::nullopt);
    if (done) {
      done();
    }
    return;
  }
  // A point running past the data's end is read up to that end; one that
  // starts after it gets a moment of no length.
  const Date end = std::max(point->start, std::min(data->until, point->end));
  const QPointer<DayTimelineModel> self(this);
  // `done` runs only while the model still exists.
  TaskRunning::run(readMoment(*selected, std::move(*point), end), [self, done = std::move(done)] {
    if (self && done) {
      done();
    }
  });
}

Task DayTimelineModel::readMoment(Date selection, TimelinePoint point, Date end) {
  const QPointer<DayTimelineModel> self(this);
  const std::shared_ptr<StoreReads> store = store_;
  // Taking the next generation makes every earlier moment read stale.
  const int64_t token = momentGeneration_.next();
  const ReadPeriod period = readPeriod(point.start, end);
  ReadResult<UsageReport> report = co_await store->report(period.since, period.until, reportLimit);
  // The result is dropped if the model is gone, a newer moment read started, or the selection
  // moved while the report was read.
  if (!self || !momentGeneration_.isCurrent(token) || selection_.get() != selection) {
    co_return;
  }
  TimelineMomentData moment{selection, point.start, end, std::move(point), std::nullopt, std::nullopt};
  if (report.hasValue()) {
    moment.report = std::move(report).value();
  } else {
    // A failed read becomes the moment's own message and leaves the model's load error untouched.
    moment.error = StoreMessages::message(report.error());
  }
  moment_.set(std::move(moment));
}
