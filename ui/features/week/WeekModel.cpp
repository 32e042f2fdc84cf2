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

// Where a report of a load goes: a day of this week or last week, or today's
// weekday of last week up to this moment one week ago.
struct ReportSlot {
  enum class Week { thisWeek, lastWeek, sameTime };
  Week week = Week::thisWeek;
  size_t day = 0;
};

// The days of both weeks as of `now`, and today's weekday of last week up to
// this moment one week ago, with the periods of the reports of those begun by
// then in the order a load asks for them: this week's days, then last week's,
// the same time of last week right after its whole day, whose hours it reads
// again.
struct WeekReads {
  std::vector<DayRead> thisWeek;
  std::vector<DayRead> lastWeek;
  std::optional<DayRead> sameTime;
  std::vector<StoreReads::Window> periods;
  // One per period.
  std::vector<ReportSlot> places;
};

WeekReads weekReads(Date now, const TimeZone& zone) {
  const Date thisWeekStart = mondayOf(now, zone);
  const int64_t nowSeconds = wholeUnixSeconds(now);
  WeekReads reads{dayReads(thisWeekStart, nowSeconds, zone),
                  dayReads(LocalCalendar::addingDays(thisWeekStart, -daysPerWeek, zone), nowSeconds, zone),
                  sameTimeLastWeek(now, zone),
                  {},
                  {}};
  const auto add = [&reads](const StoreReads::Window& period, ReportSlot slot) {
    reads.periods.push_back(period);
    reads.places.push_back(slot);
  };
  const bool sameTimeRead = reads.sameTime && reads.sameTime->period;
  bool sameTimeTaken = false;
  for (const auto week : {ReportSlot::Week::thisWeek, ReportSlot::Week::lastWeek}) {
    const std::vector<DayRead>& days = week == ReportSlot::Week::thisWeek ? reads.thisWeek : reads.lastWeek;
    for (size_t day = 0; day < days.size(); ++day) {
      if (!days[day].period) {
        continue;
      }
      add(*days[day].period, ReportSlot{week, day});
      if (sameTimeRead && week == ReportSlot::Week::lastWeek && reads.sameTime->start == days[day].start) {
        add(*reads.sameTime->period, ReportSlot{ReportSlot::Week::sameTime, 0});
        sameTimeTaken = true;
      }
    }
  }
  if (sameTimeRead && !sameTimeTaken) {
    add(*reads.sameTime->period, ReportSlot{ReportSlot::Week::sameTime, 0});
  }
  return reads;
}

// The days of a week before their reports: none recorded.
std::vector<WeekDayData> unrecorded(const std::vector<DayRead>& days) {
  std::vector<WeekDayData> data;
  data.reserve(days.size());
  for (const DayRead& day : days) {
    data.push_back(WeekDayData{day.start, std::nullopt, 0});
  }
  return data;
}

// The period (since, until] of a findings count, with until kept after
// since: in the first second of a Monday, or in the hour after a
// spring-forward week, the period would otherwise be empty or reversed and
// the read refused.
StoreReads::Window findingsPeriod(int64_t since, int64_t until) { return {since, std::max(until, since + 1)}; }

// A count as the Week shows it.
int shownCount(int64_t count) { return static_cast<int>(std::min<int64_t>(count, std::numeric_limits<int>::max())); }

// This week (Monday first, whatever the locale) and the week before as of
// `now`: the findings counts of both weeks and the day reports of both in
// one read, which the store answers in one pass over their rows (the
// findings data's load feeds the process rows to the day reports' usage
// hours) and in the findings reads' turn, ahead of the findings of the last
// 7 days that the app asks next, which the data kept by this read hold.
// Holds only the store, so it outlives the model if need be.
Task readWeek(std::shared_ptr<StoreReads> store, TimeZone zone, Date now, std::optional<WeekData>* result,
              std::exception_ptr* failure) {
  const int64_t nowSeconds = wholeUnixSeconds(now);
  // 0 on Monday, 6 on Sunday.
  const int64_t sinceMonday = (zone.localDateTime(nowSeconds).weekday + 6) % daysPerWeek;
  WeekData data;
  data.start = mondayOf(now, zone);
  data.daysElapsed = static_cast<int>(sinceMonday + 1);
  const Date lastWeekStart = LocalCalendar::addingDays(data.start, -daysPerWeek, zone);
  const WeekReads reads = weekReads(now, zone);

  std::vector<StoreReads::Window> counted;
  counted.push_back(findingsPeriod(wholeUnixSeconds(data.start), nowSeconds));
  counted.push_back(findingsPeriod(wholeUnixSeconds(lastWeekStart), nowSeconds - weekSeconds));
  ReadResult<StoreReads::WeekFigures> read =
      co_await store->weekFigures(std::move(counted), reads.periods, WeekModel::reportLimit, zone);
  if (!read.hasValue()) {
    *failure = read.error();
    co_return;
  }
  data.thisWeek = unrecorded(reads.thisWeek);
  data.lastWeek = unrecorded(reads.lastWeek);
  if (reads.sameTime) {
    data.lastWeekSameTime = WeekDayData{reads.sameTime->start, std::nullopt, 0, false};
  }
  const std::vector<UsageReport>& dayReports = read.value().reports;
  for (size_t index = 0; index < reads.places.size(); ++index) {
    const ReportSlot slot = reads.places[index];
    switch (slot.week) {
      case ReportSlot::Week::thisWeek:
        data.thisWeek[slot.day] = WeekDayData::fromReport(reads.thisWeek[slot.day].start, dayReports[index]);
        break;
      case ReportSlot::Week::lastWeek:
        data.lastWeek[slot.day] = WeekDayData::fromReport(reads.lastWeek[slot.day].start, dayReports[index]);
        break;
      case ReportSlot::Week::sameTime:
        data.lastWeekSameTime = WeekDayData::fromReport(reads.sameTime->start, dayReports[index]);
        break;
    }
  }
  data.findingsThisWeek = shownCount(read.value().counts.at(0));
  data.findingsLastWeek = shownCount(read.value().counts.at(1));
  *result = std::move(data);
}

}  // namespace

std::vector<StoreReads::Window> WeekModel::reportPeriods(Date now, const TimeZone& zone) {
  return weekReads(now, zone).periods;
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
