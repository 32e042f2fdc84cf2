#include "ui/features/week/WeekModel.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <utility>

#include <QPointer>

#include "ui/foundations/services/StateMessages.h"
#include "base/CLocale.h"
#include "core/storage/StoreError.h"
#include "ui/foundations/text/LocalCalendar.h"
#include "ui/foundations/services/ReadAhead.h"
#include "ui/foundations/services/StoreMessages.h"
#include "ui/foundations/services/Task.h"

namespace {

constexpr int64_t weekSeconds = 604'800;
constexpr int64_t daysPerWeek = 7;

// The days of the week that starts at `weekStart` as of `nowSeconds`: each
// day's start, with the period its report covers (up to the end of the day or
// now) for the days begun by then.
struct DayRead {
  Date start;
  std::optional<StoreReads::Window> period;
};

std::vector<DayRead> dayReads(Date weekStart, int64_t nowSeconds, const TimeZone& zone) {
  std::vector<DayRead> days;
  days.reserve(daysPerWeek);
  for (int64_t offset = 0; offset < daysPerWeek; ++offset) {
    const Date dayStart = LocalCalendar::addingDays(weekStart, offset, zone);
    const Date dayEnd = LocalCalendar::addingDays(dayStart, 1, zone);
    const int64_t since = wholeUnixSeconds(dayStart);
    const int64_t until = std::min(wholeUnixSeconds(dayEnd), nowSeconds);
    days.push_back(DayRead{dayStart, since < until ? std::optional(StoreReads::Window{since, until}) : std::nullopt});
  }
  return days;
}

// The Monday that starts the week of `now` (whatever the locale).
Date mondayOf(Date now, const TimeZone& zone) {
  const Date today = LocalCalendar::startOfDay(now, zone);
  // 0 on Monday, 6 on Sunday.
  const int64_t sinceMonday = (zone.localDateTime(wholeUnixSeconds(now)).weekday + 6) % daysPerWeek;
  return LocalCalendar::addingDays(today, -sinceMonday, zone);
}

// Today's weekday of last week, up to this moment one week ago: what this
// week so far is compared with.
std::optional<DayRead> sameTimeLastWeek(Date now, const TimeZone& zone) {
  const int64_t nowSeconds = wholeUnixSeconds(now);
  // 0 on Monday, 6 on Sunday.
  const int64_t sinceMonday = (zone.localDateTime(nowSeconds).weekday + 6) % daysPerWeek;
  const Date lastWeekStart = LocalCalendar::addingDays(mondayOf(now, zone), -daysPerWeek, zone);
  const std::vector<DayRead> sameTime = dayReads(lastWeekStart, nowSeconds - weekSeconds, zone);
  if (static_cast<size_t>(sinceMonday) >= sameTime.size()) {
    return std::nullopt;
  }
  return sameTime[static_cast<size_t>(sinceMonday)];
}

// A usage report asked for now and taken later.
using ReportRead = std::unique_ptr<ReadAhead<UsageReport>>;

ReportRead askReport(StoreReads& store, const StoreReads::Window& period) {
  return std::make_unique<ReadAhead<UsageReport>>([&](ReadReply<UsageReport> reply) {
    store.readReport(period.since, period.until, WeekModel::reportLimit, std::move(reply));
  });
}

// Asks for the report of `period` now and for that of `then`, the start of
// the same day, once the first answered: the second finds the whole hours the
// first kept instead of reading them beside it.
std::pair<ReportRead, ReportRead> askReportThen(const std::shared_ptr<StoreReads>& store,
                                                const StoreReads::Window& period, const StoreReads::Window& then) {
  ReadReply<UsageReport> thenReply;
  ReportRead second =
      std::make_unique<ReadAhead<UsageReport>>([&](ReadReply<UsageReport> reply) { thenReply = std::move(reply); });
  ReportRead first = std::make_unique<ReadAhead<UsageReport>>([&](ReadReply<UsageReport> reply) {
    store->readReport(
        period.since, period.until, WeekModel::reportLimit,
        [store, then, reply = std::move(reply), thenReply = std::move(thenReply)](ReadResult<UsageReport> result) {
          reply(std::move(result));
          store->readReport(then.since, then.until, WeekModel::reportLimit, thenReply);
        });
  });
  return {std::move(first), std::move(second)};
}

// The days of the week that starts at `weekStart` as of `nowSeconds`, each
// begun by then with its report asked for.
struct WeekReads {
  std::vector<DayRead> days;
  // One per day; none for a day not begun.
  std::vector<ReportRead> reports;
};

// Asks for the days' reports; when `then` holds the start of one of the
// days, its report is asked for once that day's answered, into `thenRead`.
WeekReads askDays(const std::shared_ptr<StoreReads>& store, Date weekStart, int64_t nowSeconds, const TimeZone& zone,
                  const std::optional<DayRead>& then = std::nullopt, ReportRead* thenRead = nullptr) {
  WeekReads reads{dayReads(weekStart, nowSeconds, zone), {}};
  for (const DayRead& day : reads.days) {
    if (!day.period) {
      reads.reports.push_back(nullptr);
    } else if (then && then->period && then->start == day.start && thenRead) {
      auto [first, second] = askReportThen(store, *day.period, *then->period);
      reads.reports.push_back(std::move(first));
      *thenRead = std::move(second);
    } else {
      reads.reports.push_back(askReport(*store, *day.period));
    }
  }
  return reads;
}

// The days from their reports, in order: those not begun with nothing
// recorded. The first failing read ends it.
Task takeDays(WeekReads* reads, std::vector<WeekDayData>* days, std::exception_ptr* failure) {
  for (size_t index = 0; index < reads->days.size(); ++index) {
    const Date start = reads->days[index].start;
    if (!reads->reports[index]) {
      days->push_back(WeekDayData{start, std::nullopt, 0});
      continue;
    }
    ReadResult<UsageReport> report = co_await reads->reports[index]->result();
    if (!report.hasValue()) {
      *failure = report.error();
      co_return;
    }
    days->push_back(WeekDayData::fromReport(start, report.value()));
  }
}

// The findings report over (since, until], asked for now, with until kept
// after since: in the first second of a Monday, or in the hour after a
// spring-forward week, the period would otherwise be empty or reversed and
// the read refused.
std::unique_ptr<ReadAhead<FindingsReport>> askFindings(StoreReads& store, const TimeZone& zone, int64_t since,
                                                       int64_t until) {
  return std::make_unique<ReadAhead<FindingsReport>>([&](ReadReply<FindingsReport> reply) {
    store.readFindings(since, std::max(until, since + 1), zone, std::move(reply));
  });
}

// The number of findings of a findings read.
Task countFindings(ReadAhead<FindingsReport>* read, int* count, std::exception_ptr* failure) {
  ReadResult<FindingsReport> report = co_await read->result();
  if (!report.hasValue()) {
    *failure = report.error();
    co_return;
  }
  const size_t found = report.value().findings.size();
  *count = static_cast<int>(std::min<size_t>(found, std::numeric_limits<int>::max()));
}

// This week (Monday first, whatever the locale) and the week before as of
// `now`. The reads do not depend on each other: all are asked at once, so
// that they run side by side on the store's threads, the findings (the
// longest) first, each after the findings reads asked before it; their
// answers are taken in order. Holds only the store, so
// it outlives the model if need be; the first failing read ends it.
Task readWeek(std::shared_ptr<StoreReads> store, TimeZone zone, Date now, std::optional<WeekData>* result,
              std::exception_ptr* failure) {
  const int64_t nowSeconds = wholeUnixSeconds(now);
  // 0 on Monday, 6 on Sunday.
  const int64_t sinceMonday = (zone.localDateTime(nowSeconds).weekday + 6) % daysPerWeek;
  WeekData data;
  data.start = mondayOf(now, zone);
  data.daysElapsed = static_cast<int>(sinceMonday + 1);
  const Date lastWeekStart = LocalCalendar::addingDays(data.start, -daysPerWeek, zone);

  const auto thisWeekFindings = askFindings(*store, zone, wholeUnixSeconds(data.start), nowSeconds);
  const auto lastWeekFindings = askFindings(*store, zone, wholeUnixSeconds(lastWeekStart), nowSeconds - weekSeconds);
  WeekReads thisWeek = askDays(store, data.start, nowSeconds, zone);
  // Today's weekday of last week up to this moment one week ago is read
  // after that whole day.
  const std::optional<DayRead> sameTime = sameTimeLastWeek(now, zone);
  ReportRead sameTimeReport;
  WeekReads lastWeek = askDays(store, lastWeekStart, nowSeconds, zone, sameTime, &sameTimeReport);
  if (!sameTimeReport && sameTime && sameTime->period) {
    sameTimeReport = askReport(*store, *sameTime->period);
  }

  co_await takeDays(&thisWeek, &data.thisWeek, failure);
  if (*failure) {
    co_return;
  }
  co_await takeDays(&lastWeek, &data.lastWeek, failure);
  if (*failure) {
    co_return;
  }
  if (sameTime) {
    data.lastWeekSameTime = WeekDayData{sameTime->start, std::nullopt, 0, false};
    if (sameTimeReport) {
      ReadResult<UsageReport> report = co_await sameTimeReport->result();
      if (!report.hasValue()) {
        *failure = report.error();
        co_return;
      }
      data.lastWeekSameTime = WeekDayData::fromReport(sameTime->start, report.value());
    }
  }
  co_await countFindings(thisWeekFindings.get(), &data.findingsThisWeek, failure);
  if (*failure) {
    co_return;
  }
  co_await countFindings(lastWeekFindings.get(), &data.findingsLastWeek, failure);
  if (*failure) {
    co_return;
  }
  *result = std::move(data);
}

}  // namespace

std::vector<StoreReads::Window> WeekModel::reportPeriods(Date now, const TimeZone& zone) {
  const Date thisWeek = mondayOf(now, zone);
  const int64_t nowSeconds = wholeUnixSeconds(now);
  const std::optional<DayRead> sameTime = sameTimeLastWeek(now, zone);
  bool sameTimeTaken = false;
  std::vector<StoreReads::Window> periods;
  for (const Date start : {thisWeek, LocalCalendar::addingDays(thisWeek, -daysPerWeek, zone)}) {
    for (const DayRead& day : dayReads(start, nowSeconds, zone)) {
      if (!day.period) {
        continue;
      }
      periods.push_back(*day.period);
      if (sameTime && sameTime->period && start != thisWeek && sameTime->start == day.start) {
        periods.push_back(*sameTime->period);
        sameTimeTaken = true;
      }
    }
  }
  if (sameTime && sameTime->period && !sameTimeTaken) {
    periods.push_back(*sameTime->period);
  }
  return periods;
}

WeekModel::WeekModel(std::shared_ptr<StoreReads> store, AppEnvironment environment, QObject* parent)
    : QObject(parent),
      data_([this] { emit dataChanged(); }),
      error_([this] { emit errorChanged(); }),
      store_(std::move(store)),
      environment_(std::move(environment)) {}

void WeekModel::observe(QObject* context, std::function<void()> changed) {
  for (const auto signal : {&WeekModel::dataChanged, &WeekModel::errorChanged}) {
    connect(this, signal, context, changed);
  }
}

void WeekModel::load(const std::optional<DatabaseStatus>& status, std::function<void()> done) {
  if (!DatabaseStatus::hasSamples(status)) {
    if (done) {
      done();
    }
    return;
  }
  const Date now = environment_.now();
  const Date today = LocalCalendar::startOfDay(now, environment_.calendar);
  std::string key =
      shortestDecimal(unixSeconds(today)) + "|" + CLocale::decimal(status->summary->lastSampleAt.value_or(0));
  if (loadedKey_ == key) {
    if (done) {
      done();
    }
    return;
  }
  if (const auto running = running_.find(key); running != running_.end()) {
    running->second.push_back(std::move(done));
    return;
  }
  loadWeek(now, std::move(key), std::move(done));
}

AsyncTask WeekModel::loadWeek(Date now, std::string key, std::function<void()> done) {
  const QPointer<WeekModel> self(this);
  running_[key].push_back(std::move(done));
  std::optional<WeekData> data;
  std::exception_ptr failure;
  co_await readWeek(store_, environment_.timeZone(), now, &data, &failure);
  if (!self) {
    co_return;
  }
  const std::vector<std::function<void()>> finished = std::move(running_.extract(key).mapped());
  if (data) {
    data_.set(std::move(*data));
    error_.set(std::nullopt);
    loadedKey_ = std::move(key);
  } else {
    error_.set(StoreMessages::message(failure));
  }
  for (const std::function<void()>& waiter : finished) {
    if (waiter) {
      waiter();
    }
  }
}

std::optional<StateMessage> WeekModel::notice(const std::optional<DatabaseStatus>& status, bool settingsStarts) const {
  return StateMessages::databaseOrFailure(status, settingsStarts, "Cannot read the week", error_.get());
}
