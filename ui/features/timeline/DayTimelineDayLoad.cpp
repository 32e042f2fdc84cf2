// The day window's load: the whole local day, or the time on battery since
// the Mac was unplugged, chosen by the user or, while they have not, by the
// load itself once per day.
#include <algorithm>
#include <chrono>
#include <utility>

#include <QPointer>

#include "ui/foundations/program/DebugLog.h"
#include "ui/foundations/services/ReadAhead.h"
#include "ui/foundations/content/BatterySession.h"
#include "ui/features/timeline/DayTimelineModel.h"
#include "ui/foundations/text/LocalCalendar.h"

namespace {

using namespace std::chrono_literals;

constexpr int64_t dayBucketSeconds = 300;
constexpr int64_t sessionBucketSeconds = 60;
// The session read reaches this far beyond both ends of the session.
constexpr auto sessionMargin = 300s;
// A shorter session is read in finer buckets also for the whole day, to
// find where it really starts and ends.
constexpr auto shortSession = 1200s;
// A finished stretch on battery shorter than this is no session of the day.
constexpr auto leastSession = 600s;

std::string scopeWord(std::optional<TimelineScope> chosen, std::optional<TimelineScope> remembered) {
  if (chosen) {
    return std::string(toString(*chosen));
  }
  return "automatic " + (remembered ? std::string(toString(*remembered)) : std::string("new"));
}

// The latest session of the points; one of a day that is not the latest
// window has ended, whatever its points say.
std::optional<BatterySession> latestSession(const std::vector<TimelinePoint>& points, Date until, bool endsNow) {
  std::optional<BatterySession> session = BatterySession::latest(points, until);
  if (session && !endsNow) {
    session->ongoing = false;
  }
  return session;
}

}  // namespace

Task DayTimelineModel::loadDay(int64_t token, std::shared_ptr<StoreReads> store, Date day, Date until, bool endsNow,
                               Loaded* loaded) {
  const QPointer<DayTimelineModel> self(this);
  const TimeZone zone = environment_.timeZone();
  const std::optional<TimelineScope> chosen = chosenScope_.get();
  const std::optional<TimelineScope> remembered =
      automatic_ && automatic_->day == day ? std::optional(automatic_->scope) : std::nullopt;
  DebugLog::log([&] { return "timeline: reading " + secondsText(day) + ", " + scopeWord(chosen, remembered); });

  const ReadPeriod dayPeriod = readPeriod(day, until);
  // The whole day's report and findings are read with its timeline when the
  // day is known to show the whole day (chosen, or chosen by the load earlier
  // today); they are dropped if it shows a session after all. Otherwise they
  // wait for the timeline, which tells which period they cover: the first
  // load of a day on battery would read the whole day's findings for nothing,
  // beside the session's.
  ReadAhead<Timeline> dayTimelineRead([&](ReadReply<Timeline> reply) {
    store->readTimeline(dayPeriod.since, dayPeriod.until, dayBucketSeconds, zone, std::move(reply));
  });
  std::optional<ReadAhead<UsageReport>> dayReport;
  std::optional<ReadAhead<FindingsReport>> dayFindings;
  if ((chosen || remembered) && chosen.value_or(remembered.value_or(TimelineScope::wholeDay)) == TimelineScope::wholeDay) {
    dayReport.emplace([&](ReadReply<UsageReport> reply) {
      store->readReport(dayPeriod.since, dayPeriod.until, reportLimit, std::move(reply));
    });
    dayFindings.emplace([&](ReadReply<FindingsReport> reply) {
      store->readFindings(dayPeriod.since, dayPeriod.until, zone, std::move(reply));
    });
  }
  ReadResult<Timeline> dayTimeline = co_await dayTimelineRead.result();
  if (!self) {
    co_return;
  }
  if (!dayTimeline.hasValue()) {
    loaded->failure = dayTimeline.error();
    co_return;
  }
  std::vector<TimelinePoint> dayPoints = TimelineContent::make(dayTimeline.value()).points;
  std::optional<BatterySession> session = latestSession(dayPoints, until, endsNow);
  const bool ongoingSession = session && session->ongoing;
  const TimelineScope preliminary =
      chosen.value_or(remembered.value_or(ongoingSession ? TimelineScope::sinceUnplugged : TimelineScope::wholeDay));

  // The session's own points, finer than the day's when it was read again.
  std::vector<TimelinePoint> sessionPoints;
  if (session &&
      (preliminary == TimelineScope::sinceUnplugged || session->end - session->start < shortSession)) {
    const ReadPeriod sessionPeriod =
        readPeriod(std::max(session->start - sessionMargin, day), std::min(session->end + sessionMargin, until));
    ReadResult<Timeline> sessionTimeline =
        co_await store->timeline(sessionPeriod.since, sessionPeriod.until, sessionBucketSeconds, zone);
    if (!self) {
      co_return;
    }
    if (!sessionTimeline.hasValue()) {
      loaded->failure = sessionTimeline.error();
      co_return;
    }
    sessionPoints = TimelineContent::make(sessionTimeline.value()).points;
    if (std::optional<BatterySession> finer = latestSession(sessionPoints, until, endsNow)) {
      session = finer;
    }
  } else {
    sessionPoints = dayPoints;
  }

  // A short finished stretch on battery does not count as the day's session.
  if (session && !session->ongoing && session->end - session->start < leastSession) {
    session.reset();
  }
  const TimelineScope automaticScope =
      remembered.value_or(session && session->ongoing ? TimelineScope::sinceUnplugged : TimelineScope::wholeDay);
  const TimelineScope shown = session ? chosen.value_or(automaticScope) : TimelineScope::wholeDay;

  DayTimelineData data;
  data.day = day;
  data.scope = shown;
  data.span = TimelineSpan::day;
  data.endsNow = endsNow;
  data.bootTime = bootTime_ ? bootTime_() : std::nullopt;
  data.session = session;
  if (shown == TimelineScope::wholeDay) {
    data.since = day;
    data.until = until;
    data.points = std::move(dayPoints);
  } else {
    data.since = session->start;
    data.until = session->ongoing ? until : session->end;
    for (TimelinePoint& point : sessionPoints) {
      if (point.start >= data.since && point.start < data.until) {
        data.points.push_back(std::move(point));
      }
    }
  }

  // At local midnight since and until are the same second: the read covers
  // one second instead of being refused.
  const ReadPeriod period = readPeriod(data.since, data.until);
  if (period != dayPeriod || !dayReport) {
    // A session's period: both read at once.
    dayReport.emplace([&](ReadReply<UsageReport> reply) {
      store->readReport(period.since, period.until, reportLimit, std::move(reply));
    });
    dayFindings.emplace([&](ReadReply<FindingsReport> reply) {
      store->readFindings(period.since, period.until, zone, std::move(reply));
    });
  }
  ReadResult<UsageReport> report = co_await dayReport->result();
  if (!self) {
    co_return;
  }
  ReadResult<FindingsReport> findings = co_await dayFindings->result();
  if (!self) {
    co_return;
  }
  if (!report.hasValue()) {
    loaded->failure = report.error();
    co_return;
  }
  if (!findings.hasValue()) {
    loaded->failure = findings.error();
    co_return;
  }
  if (!load_.isCurrent(token)) {
    co_return;
  }
  if (!chosen) {
    automatic_ = AutomaticScope{day, automaticScope};
  }
  data.report = std::move(report).value();
  data.findings = std::move(findings).value().findings;
  loaded->data = std::move(data);
}
